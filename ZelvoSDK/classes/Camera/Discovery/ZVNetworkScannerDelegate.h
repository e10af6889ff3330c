/*
 * Callback interface through which a scanner reports results that appear and go away; each call
 * names the reporting scanner, so one delegate can tell several scanners apart.
 */
#pragma once
// Hears what a network scanner finds and loses.

#include <memory>

#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScanner.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVScanResult.h"

class ZVNetworkScannerDelegate {
 public:
  virtual ~ZVNetworkScannerDelegate() = default;

  virtual void scannerDidAddScanResult(const std::shared_ptr<ZVNetworkScanner>& scanner,
                                       const std::shared_ptr<ZVScanResult>& scanResult) = 0;
  virtual void scannerDidRemoveScanResult(const std::shared_ptr<ZVNetworkScanner>& scanner,
                                          const std::shared_ptr<ZVScanResult>& scanResult) = 0;
};
