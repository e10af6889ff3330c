#pragma once
// Reads the association state of an app user on the camera, over BLE only: completes with the
// state as a number (0 not associated, 1 associated, 2 associated with another user). Without a
// user identifier nothing is sent: SDK error 10.

#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCrossClientGetAssociatedStateCommand : public ZVDescribedCommand {
 public:
  ZVCrossClientGetAssociatedStateCommand() = default;
  explicit ZVCrossClientGetAssociatedStateCommand(std::optional<std::string> identifier)
      : identifier_(std::move(identifier)) {}

  // The user identifier, not the command's identifier.
  const std::optional<std::string>& userIdentifier() const { return identifier_; }
  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  std::optional<std::string> identifier_;
};
