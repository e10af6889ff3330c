#pragma once
// Joins the camera to a Wi-Fi network it already knows, for the purpose the intent names (an
// EnumNetworkOwner value). Completes with the association state once the camera notifies a
// started or successful provisioning. BLE only; an empty SSID is refused with SDK error 10.

#include <cstdint>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVNetworkManagementConnectAPCommand : public ZVDescribedCommand {
 public:
  static constexpr double kTimeout = 30;

  ZVNetworkManagementConnectAPCommand(std::string ssid, uint64_t connectionIntent)
      : ssid_(std::move(ssid)), connectionIntent_(connectionIntent) {}

  const std::string& ssid() const { return ssid_; }
  uint64_t connectionIntent() const { return connectionIntent_; }
  const ZVCommandDescription& description() const override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

 protected:
  ZVRequestArguments bleArguments() const override;

 private:
  std::string ssid_;
  uint64_t connectionIntent_;
};
