#pragma once
// Hears the outcome of Bluetooth-classic pairing (notification action 0x06, NotifPairBtc):
// success, SDK error 3 "Pairing timed out." or SDK error 6 "Pairing cancelled.".

#include <memory>

#include "ZelvoSDK/classes/Camera/Status/Commands/ZVBTCStatusCommandBase.h"

class ZVPairBTCStatusCommand final : public ZVBTCStatusCommandBase {
 public:
  static constexpr uint64_t kActionId = 0x06;

  static std::shared_ptr<ZVPairBTCStatusCommand> create();
  std::string_view identifier() const override;

 private:
  ZVPairBTCStatusCommand();
};
