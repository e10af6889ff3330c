#pragma once
// Sends the commands that start and stop the camera's stream. Each completion takes an error, or
// none on success, and may run on any queue.

#include <functional>

#include "platform/foundation/Error.h"

class ZVLTPServerCommandProcessor {
 public:
  using Completion = std::function<void(const platform::ErrorPtr& error)>;

  virtual ~ZVLTPServerCommandProcessor() = default;
  virtual void executeStartCommandWithCompletion(Completion completion) = 0;
  virtual void executeStopCommandWithCompletion(Completion completion) = 0;
};
