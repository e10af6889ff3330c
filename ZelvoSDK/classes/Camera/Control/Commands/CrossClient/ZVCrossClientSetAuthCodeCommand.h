#pragma once
// Hands the camera an authorization code of the app account, over BLE only (a settings request
// with a generic reply). Without a code nothing is sent: SDK error 10. The code is a secret: never
// logged, never in an error or a description.

#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCrossClientSetAuthCodeCommand : public ZVDescribedCommand {
 public:
  ZVCrossClientSetAuthCodeCommand() = default;
  explicit ZVCrossClientSetAuthCodeCommand(std::optional<std::string> authCode) : authCode_(std::move(authCode)) {}

  const std::optional<std::string>& authCode() const { return authCode_; }
  const ZVCommandDescription& description() const override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  std::optional<std::string> authCode_;
};
