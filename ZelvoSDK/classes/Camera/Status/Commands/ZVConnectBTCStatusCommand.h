#pragma once
// Hears the outcome of a Bluetooth-classic connection (notification action 0x08,
// NotifConnectBtc): success, SDK error 11 "BTC Connection Failed." or SDK error 18 "Cannot
// connect BTC, device not paired".

#include <memory>

#include "ZelvoSDK/classes/Camera/Status/Commands/ZVBTCStatusCommandBase.h"

class ZVConnectBTCStatusCommand final : public ZVBTCStatusCommandBase {
 public:
  static constexpr uint64_t kActionId = 0x08;

  static std::shared_ptr<ZVConnectBTCStatusCommand> create();
  std::string_view identifier() const override;

 private:
  ZVConnectBTCStatusCommand();
};
