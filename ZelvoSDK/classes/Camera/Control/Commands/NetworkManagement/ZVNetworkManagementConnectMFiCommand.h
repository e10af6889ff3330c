#pragma once
// Joins the camera to a network through the accessory set-up, waiting up to `timeoutSeconds` of
// silence, for the purpose the intent names (an EnumNetworkOwner value). Completes with the
// association state once the camera notifies a started or successful provisioning. BLE only.

#include <cstdint>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"

class ZVNetworkManagementConnectMFiCommand : public ZVDescribedCommand {
 public:
  ZVNetworkManagementConnectMFiCommand(int64_t timeoutSeconds, uint64_t connectionIntent)
      : timeoutSeconds_(timeoutSeconds), connectionIntent_(connectionIntent) {}

  int64_t timeoutSeconds() const { return timeoutSeconds_; }
  uint64_t connectionIntent() const { return connectionIntent_; }
  const ZVCommandDescription& description() const override;
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

  // With a test network the request also asks the camera to join that one (a test request); the
  // test password is a secret like any other.
  void sendRequestWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                       const std::optional<std::string>& testSSID,
                                       const std::optional<std::string>& testPassword,
                                       ZVCommandCompletionBlock completionBlock) const;

 private:
  ZVRequestArguments arguments(const std::optional<std::string>& testSSID,
                               const std::optional<std::string>& testPassword) const;

  int64_t timeoutSeconds_;
  uint64_t connectionIntent_;
};
