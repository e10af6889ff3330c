#pragma once
// Helpers of the BLE discovery tests: camera advertisements as the maker's cameras send them, a
// BLE scanner on the fixture's own central, a recorder of what a network scanner reports, and a
// way to let the expiry notifier's queue and the main queue finish after the manual clock moved.
// Everything runs on the test's thread, which drives the main queue.

#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraAdvertisementInfo.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLENetworkScanner.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScannerDelegate.h"
#include "platform/bluetooth/BLEAdvertisementData.h"
#include "tests/ZelvoSDK/Utilities/BLE/ZVBLETestSupport.h"

namespace blediscovery_test {

using platform::Bytes;

// Manufacturer data of scheme `scheme` with these flags, model and capability.
inline Bytes manufacturerData(uint8_t scheme, uint8_t flags, uint8_t model, uint8_t capability) {
  return {ZVBLECameraAdvertisementInfo::kCompanyIdentifier & 0xFF, ZVBLECameraAdvertisementInfo::kCompanyIdentifier >> 8,
          scheme, flags, model, capability};
}

// An advertisement of the camera control service with this name and data.
inline platform::BLEAdvertisementData cameraAdvertisement(std::optional<std::string> name, std::optional<Bytes> manufacturer,
                                                          std::optional<Bytes> service = std::nullopt) {
  platform::BLEAdvertisementData advertisement;
  advertisement.localName = std::move(name);
  advertisement.manufacturerData = std::move(manufacturer);
  advertisement.serviceUUIDs = {zvble_test::kControlService};
  if (service) advertisement.serviceData.emplace_back(zvble_test::kControlService, *service);
  return advertisement;
}

// Scheme-1 service data: MAC part 0A1B2C3D, then the serial digits' two bytes.
inline Bytes serviceData(uint8_t serialHigh, uint8_t serialLow) { return {0x0A, 0x1B, 0x2C, 0x3D, serialHigh, serialLow}; }

class ScanRecorder final : public ZVNetworkScannerDelegate {
 public:
  void scannerDidAddScanResult(const std::shared_ptr<ZVNetworkScanner>&, const std::shared_ptr<ZVScanResult>& r) override {
    added.push_back(r);
  }
  void scannerDidRemoveScanResult(const std::shared_ptr<ZVNetworkScanner>&,
                                  const std::shared_ptr<ZVScanResult>& r) override {
    removed.push_back(r);
  }
  std::vector<std::shared_ptr<ZVScanResult>> added;
  std::vector<std::shared_ptr<ZVScanResult>> removed;
};

class BLEDiscoveryTest : public zvble_test::ZVBLETest {
 protected:
  void SetUp() override {
    zvble_test::ZVBLETest::SetUp();
    scanner_ = ZVBLENetworkScanner::create(central_);
    recorder_ = std::make_shared<ScanRecorder>();
    scanner_->setDelegate(recorder_);
  }
  void TearDown() override {
    scanner_->stop();
    settle();
  }

  // The camera advertises once more, now with `advertisement`.
  void advertise(const std::shared_ptr<platform::BLESimulatedPeripheral>& peripheral,
                 platform::BLEAdvertisementData advertisement) {
    settle();  // a scan just asked for starts on the central's queue first
    peripheral->setName(advertisement.localName);
    peripheral->setAdvertisement(std::move(advertisement));
    peripheral->advertise();
    settle();
  }
  // Moves the manual clock on and lets the expiry notifier and the main queue finish.
  void elapse(platform::Clock::Duration delta) {
    // Results enqueued so far have their timer set before the clock moves.
    if (const auto& notifier = scanner_->scanResultExpirationNotifier()) notifier->queue()->sync([] {});
    bed_.clock()->advance(delta);
    for (int round = 0; round < 3; ++round) {
      if (const auto& notifier = scanner_->scanResultExpirationNotifier()) notifier->queue()->sync([] {});
      settle();
    }
  }

  std::shared_ptr<ZVBLENetworkScanner> scanner_;
  std::shared_ptr<ScanRecorder> recorder_;
};

}  // namespace blediscovery_test
