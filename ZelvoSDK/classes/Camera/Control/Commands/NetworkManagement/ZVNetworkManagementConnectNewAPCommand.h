#pragma once
// Joins the camera to a new Wi-Fi network with its password, for the purpose the intent names (an
// EnumNetworkOwner value). Completes with the association state once the camera notifies a
// started or successful provisioning. BLE only; an empty SSID or password is refused with SDK
// error 10. The password is a secret: never logged, never in a description.

#include <cstdint>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVNetworkManagementConnectNewAPCommand : public ZVDescribedCommand {
 public:
  static constexpr double kTimeout = 30;

  ZVNetworkManagementConnectNewAPCommand(std::string ssid, std::string password, uint64_t connectionIntent)
      : ssid_(std::move(ssid)), password_(std::move(password)), connectionIntent_(connectionIntent) {}

  const std::string& ssid() const { return ssid_; }
  const std::string& password() const { return password_; }
  uint64_t connectionIntent() const { return connectionIntent_; }
  const ZVCommandDescription& description() const override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  std::string ssid_;
  std::string password_;
  uint64_t connectionIntent_;
};
