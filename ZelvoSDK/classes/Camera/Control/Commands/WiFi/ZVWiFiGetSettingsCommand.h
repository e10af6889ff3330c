#pragma once
// Reads the camera's own access point: its SSID, its password where the transport can read it,
// and whether the camera still uses the factory credentials. Completes with a
// ZVCameraWiFiSettings in the response's object slot.
// - Legacy protocol: the init exchange gives the SSID, the accessory password command the
//   password; both go through the sender's processCommand().
// - HTTP control API: the init exchange alone; no password, and the camera info says whether the
//   credentials are the factory ones.
// - BLE: one read of the access point's SSID and password characteristics.
// Over the legacy protocol and BLE the credentials are the factory ones when the password is the
// legacy protocol's factory access password. The password is a secret: never logged.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVCameraWiFiSettings;

class ZVWiFiGetSettingsCommand : public ZVDescribedCommand {
 public:
  const ZVCommandDescription& description() const override;

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completionBlock) override;

  // The settings of a response of this command; null for any other data.
  static std::shared_ptr<const ZVCameraWiFiSettings> settingsOfResponse(const ZVCommandResponsePtr& response);
  // A password that is there and equals the legacy protocol's factory access password.
  static bool isDefaultPassword(const std::optional<std::string>& password);
};
