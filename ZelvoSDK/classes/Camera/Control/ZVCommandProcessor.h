#pragma once
// Anything that takes a command to the camera: the camera itself, its command-sender manager and
// each transport's sender. A refusal known before a transport is used completes on the caller's
// thread before processCommand returns; otherwise the completion runs on the transport's reply path.

#include <memory>

#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"

class ZVCommandProcessor {
 public:
  virtual ~ZVCommandProcessor() = default;

  // `completionBlock` may be empty: the work is done all the same and nobody is told. When set it
  // runs exactly once, with a response that never holds both data and error.
  virtual void processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completionBlock) = 0;
};
