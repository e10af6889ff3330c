#pragma once
// Fetches a document from the camera over its USB network link. The completion runs once, on a
// queue of the client's, with the body of a successful (2xx) reply, and none when the transport
// failed or the camera answered with an error. Any thread.

#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"

class CameraHTTPClient {
 public:
  using Completion = std::function<void(std::optional<platform::Bytes> body)>;
  virtual ~CameraHTTPClient() = default;
  virtual void get(const std::string& url, Completion completion) = 0;
};
