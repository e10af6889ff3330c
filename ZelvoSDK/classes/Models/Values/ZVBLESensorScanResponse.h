#pragma once
// One page of a camera's sensor scan results. Immutable: any thread.

#include "ZelvoSDK/classes/Models/Values/ZVBLESensorListPage.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLESensorScanResult.h"

class ZVBLESensorScanResponse final : public ZVBLESensorListPage<ZVBLESensorScanResult> {
 public:
  using ZVBLESensorListPage::ZVBLESensorListPage;

  std::string description() const { return describe("ZVBLESensorScanResponse"); }
};
