#pragma once
// Sets the association state of an app user on the camera (associated or not), over BLE only (a
// settings request with a generic reply). Without a user identifier nothing is sent: SDK error 10.

#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCrossClientSetAssociatedStateCommand : public ZVDescribedCommand {
 public:
  ZVCrossClientSetAssociatedStateCommand() = default;
  ZVCrossClientSetAssociatedStateCommand(bool associate, std::optional<std::string> identifier)
      : associate_(associate), identifier_(std::move(identifier)) {}

  bool associate() const { return associate_; }
  // The user identifier, not the command's identifier.
  const std::optional<std::string>& userIdentifier() const { return identifier_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  bool associate_ = false;
  std::optional<std::string> identifier_;
};
