#pragma once
// Completes a scan result that a scanner could report only in part (BLE results, which need a
// read of the camera's device information).

#include <functional>
#include <memory>

#include "platform/foundation/Error.h"

class ZVScanResult;

class ZVScanResultResolver {
 public:
  using Completion = std::function<void(std::shared_ptr<ZVScanResult> result, platform::ErrorPtr error)>;

  virtual ~ZVScanResultResolver() = default;
  // `timeout` in seconds.
  virtual void resolveWithTimeout(double timeout, Completion completionBlock) = 0;
};
