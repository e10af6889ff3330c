#pragma once
// Gives the camera's access point a new SSID and keeps its password; the SSID is checked against
// wifiSSIDConstraintsV2(), which also allows the apostrophe and the space. Not offered over the
// legacy protocol. Over BLE the current password is read first and written back with the name.

#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureCommandBase.h"

class ZVWifiConfigureV2Command : public ZVCommand, public ZVWifiConfigureCommandBase {
 public:
  explicit ZVWifiConfigureV2Command(std::string ssid)
      : ZVWifiConfigureCommandBase(std::move(ssid), std::string(), wifiSSIDConstraintsV2()) {}

  std::string_view identifier() const override;

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;
};
