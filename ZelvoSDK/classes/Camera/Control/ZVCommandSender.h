#pragma once
// The command processor of one transport (HTTP control API, legacy HTTP or BLE), registered with a
// camera's ZVCommandSenderManager under its network type. The manager asks the two acceptance
// questions from any thread, possibly from inside its own queue: answer from the sender's own
// state without blocking on another queue and without calling back into the manager.

#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandProcessor.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"

class ZVCommandSender : public ZVCommandProcessor {
 public:
  ~ZVCommandSender() override = default;

  virtual ZVNetworkType networkType() const = 0;
  // Whether the sender carries a command the camera advertises (its public support table plus
  // its own link conditions).
  virtual bool canProcessCommandWithIdentifier(std::string_view identifier) const = 0;
  // Whether the sender carries a command the SDK issues on its own (its internal support table).
  virtual bool canProcessInternalCommandWithIdentifier(std::string_view identifier) const = 0;
  virtual void cancelPendingOperations() = 0;

 protected:
  // The start every sender's processCommand shares: true, having failed the completion with
  // "No command", when there is no command to send.
  static bool refuseMissingCommand(const std::shared_ptr<ZVCommand>& command,
                                   const ZVCommandCompletionBlock& completionBlock);
};
