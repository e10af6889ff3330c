#pragma once
// What the datagram reader asks of the stream's server: bring the camera's stream up and down,
// the local port the stream arrives at, and the camera's address, from which alone datagrams are
// taken. The live-preview server implements it over the camera; the reader knows nothing more of
// the camera. Completions may come on any queue.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

class ZVLTPServerControl {
 public:
  using Completion = std::function<void(const platform::ErrorPtr& error)>;

  virtual ~ZVLTPServerControl() = default;

  virtual void startWithCompletion(Completion completion) = 0;
  virtual void stopWithCompletion(Completion completion) = 0;
  // The UDP port the stream is sent to on this host.
  virtual uint16_t localPort() const = 0;
  // The camera's dotted IPv4 address; none while it is not known (or the camera is gone).
  virtual std::optional<std::string> cameraAddress() const = 0;
};
