#pragma once
// One page of the camera's whitelist of paired sensors. Immutable: any thread.

#include "ZelvoSDK/classes/Models/Values/ZVBLESensorListPage.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLEPairedSensor.h"

class ZVBLESensorWhitelistResponse final : public ZVBLESensorListPage<ZVBLEPairedSensor> {
 public:
  using ZVBLESensorListPage::ZVBLESensorListPage;

  std::string description() const { return describe("ZVBLESensorWhitelistResponse"); }
};
