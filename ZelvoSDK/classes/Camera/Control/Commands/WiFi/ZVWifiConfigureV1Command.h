/*
 * Joins the ZVCommand interface, which has one entry point per transport, to the credentials and
 * flows held by ZVWifiConfigureCommandBase.
 */
#pragma once
// Gives the camera's access point a new SSID and password, checked against
// wifiCredentialConstraints() first, over all three transports.

#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureCommandBase.h"

class ZVWifiConfigureV1Command : public ZVCommand, public ZVWifiConfigureCommandBase {
 public:
  // The constructor checks nothing: credentials that break the constraints still make a command,
  // and the failure arrives through the completion when it runs. The constraints stay fixed, as
  // the base has no setter for them.
  ZVWifiConfigureV1Command(std::string ssid, std::string password)
      : ZVWifiConfigureCommandBase(std::move(ssid), std::move(password), wifiCredentialConstraints()) {}

  std::string_view identifier() const override;

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;
};
