#pragma once
// The camera HTTP client over a URL session with the default settings. Any thread.

#include <memory>

#include "app/CameraHTTPClient.h"
#include "platform/net/URLSession.h"

class URLSessionCameraHTTPClient final : public CameraHTTPClient {
 public:
  URLSessionCameraHTTPClient();
  void get(const std::string& url, Completion completion) override;

 private:
  std::shared_ptr<platform::URLSession> session_;
};
