#pragma once
// A scanner of one network (USB-Ethernet, BLE): started and stopped by the camera scanner, it
// tells its delegate of each camera it finds and of each that goes away. Each scanner says on
// which thread it runs and calls its delegate.

#include <memory>

class ZVNetworkScannerDelegate;

class ZVNetworkScanner {
 public:
  virtual ~ZVNetworkScanner() = default;

  virtual bool isScanning() const = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  // Held weakly.
  virtual std::shared_ptr<ZVNetworkScannerDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<ZVNetworkScannerDelegate> delegate) = 0;
};
