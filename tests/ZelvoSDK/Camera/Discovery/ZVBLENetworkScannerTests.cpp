/*
 * Feeds simulated advertisements to the BLE network scanner and checks which cameras it reports,
 * under which identity, and when it drops them. A test starts the scanner, advertises a
 * peripheral, moves the simulated clock and compares what the recorder collected with the
 * scanner's own result table. The two differ on purpose: a lapsed camera is reported as removed
 * but stays in the table until the next start. Later tests cover the timed scan, which reports to
 * blocks, and the shared scanner, which runs for as long as observers are registered.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEScanResult.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVMultiBLENetworkScanner.h"
#include "ZelvoSDK/classes/Models/Values/ZVMobileOffloadStatus.h"
#include "tests/ZelvoSDK/Camera/Discovery/BLEDiscoveryTestSupport.h"

namespace blediscovery_test {
namespace {

using namespace std::chrono_literals;

class ZVBLENetworkScannerTest : public BLEDiscoveryTest {};

TEST_F(ZVBLENetworkScannerTest, ScansForTheCameraServicesWithDuplicatesAllowed) {
  scanner_->start();
  // The simulation has to run before the radio's scan requests can be read.
  settle();
  ASSERT_TRUE(scanner_->isScanning());
  const auto requests = bed_.radio()->scanRequests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(scanner_->serviceUUIDs(), ZVBLENetworkScanner::defaultServiceUUIDs());
  EXPECT_EQ(ZVBLENetworkScanner::defaultServiceUUIDs().size(), 2u);
}

// One advertisement and the identity expected from it. When identifier is empty the test returns
// early, so the model and displayName of that row are not looked at.
struct IdentityCase {
  const char* name;
  std::optional<std::string> peripheralName;
  std::optional<Bytes> manufacturer;
  std::optional<Bytes> service;
  std::optional<std::string> identifier;  // none: dropped
  uint64_t model;
  std::optional<std::string> displayName;
};

class IdentityTable : public ZVBLENetworkScannerTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTable, FormsTheCameraIdentity) {
  const IdentityCase& c = GetParam();
  scanner_->start();
  advertise(camera_, cameraAdvertisement(c.peripheralName, c.manufacturer, c.service));
  // A camera without an identity must leave no trace, neither a report to the delegate nor an
  // entry in the table.
  if (!c.identifier) {
    EXPECT_TRUE(recorder_->added.empty());
    EXPECT_TRUE(scanner_->scanResults().empty());
    return;
  }
  ASSERT_EQ(recorder_->added.size(), 1u);
  const auto& result = recorder_->added[0];
  EXPECT_EQ(result->identifier(), *c.identifier);
  EXPECT_EQ(result->model(), c.model);
  EXPECT_EQ(result->displayName(), c.displayName);
  EXPECT_EQ(result->networkType(), ZVNetworkTypeBLE);
  // An advertisement gives no firmware version, so the field must be empty and not hold some
  // default.
  EXPECT_FALSE(result->version().has_value());
}

// In SerialRule, model 21 and serial part 1234 join into "211234", and the 9999 in the name plays
// no part. SerialMissing shows that a camera from model 19 on does not fall back to its name but
// is dropped. The display name comes from the model table where the model is known there (21 and
// 17); for models 20, 5 and 0 the advertised name is kept.
INSTANTIATE_TEST_SUITE_P(
    Rules, IdentityTable,
    ::testing::Values(
        // From model 19 on: model number and the serial part; the model table names it.
        IdentityCase{"SerialRule", "VEXA 9999", manufacturerData(1, 0x01, 21, 0x01), serviceData(0x12, 0x34), "211234",
                     21, "VEXA5 Cubrae"},
        IdentityCase{"SerialRuleUnknownModel", "Cam X", manufacturerData(1, 0x01, 20, 0x01), serviceData(0x12, 0x34),
                     "201234", 20, "Cam X"},
        IdentityCase{"SerialMissing", "VEXA 9999", manufacturerData(1, 0x01, 21, 0x01), std::nullopt, std::nullopt, 0,
                     std::nullopt},
        // Below model 19 the name's second word is the identifier.
        IdentityCase{"TwoWordName", "VEXA 4821", manufacturerData(1, 0x01, 5, 0x01), std::nullopt, "4821", 5,
                     "VEXA 4821"},
        IdentityCase{"KnownOlderModel", "Camera 4821", manufacturerData(1, 0x01, 17, 0x01), std::nullopt, "4821", 17,
                     "VEXA+"},
        IdentityCase{"OneWordName", "VEXA4821", manufacturerData(1, 0x01, 5, 0x01), std::nullopt, std::nullopt, 0,
                     std::nullopt},
        IdentityCase{"ThreeWordName", "VEXA 48 21", manufacturerData(1, 0x01, 5, 0x01), std::nullopt, std::nullopt, 0,
                     std::nullopt},
        // Two spaces make an empty middle word: three parts.
        IdentityCase{"DoubleSpace", "VEXA  4821", manufacturerData(1, 0x01, 5, 0x01), std::nullopt, std::nullopt, 0,
                     std::nullopt},
        // No manufacturer data: the name rule, with every flag off.
        IdentityCase{"NoManufacturerData", "VEXA 4821", std::nullopt, std::nullopt, "4821", 0, "VEXA 4821"},
        // Malformed short data never crashes and gives what the name says.
        IdentityCase{"OneByteManufacturerData", "VEXA 4821", Bytes{0x07}, std::nullopt, "4821", 0, "VEXA 4821"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ZVBLENetworkScannerTest, AttributesCarryTheFlagsAndTheOffloadStatusOfSerialIdentifiedCameras) {
  Bytes manufacturer = manufacturerData(2, 0x05, 21, 0x21);
  // Fixing the length at 13 first puts the appended byte at index 13, however long the helper's
  // data is. With that byte at 0x01 the camera counts as ready for mobile offload.
  manufacturer.resize(13, 0);
  manufacturer.push_back(0x01);
  scanner_->start();
  advertise(camera_, cameraAdvertisement("VEXA 9999", manufacturer, Bytes{0x0A, 0x1B, 0x2C, 0x3D, 'a', 'b', '1', '2'}));
  ASSERT_EQ(recorder_->added.size(), 1u);
  const auto attributes = recorder_->added[0]->extraAttributes();
  // The last four service bytes are the characters a, b, 1 and 2. They are upper-cased and put
  // after the model number 21, which gives "21AB12"; the four bytes before them do not show up in
  // the identifier.
  EXPECT_EQ(recorder_->added[0]->identifier(), "21AB12");
  EXPECT_EQ(*attributes.find(kZVCameraScanResultAttribute_CameraPoweredOn), platform::Value(true));
  EXPECT_EQ(*attributes.find(kZVCameraScanResultAttribute_WiFiPoweredOn), platform::Value(false));
  EXPECT_EQ(*attributes.find(kZVCameraScanResultAttribute_PairingModeEnabled), platform::Value(true));
  const auto* status = attributes.find(kZVCameraScanResultAttribute_MobileOffloadStatus);
  // Both pointers are checked with ASSERT because the next step dereferences them.
  ASSERT_NE(status, nullptr);
  ASSERT_NE(status->objectAs<ZVMobileOffloadStatus>(), nullptr);
  EXPECT_TRUE(status->objectAs<ZVMobileOffloadStatus>()->isMobileOffloadReady());
}

TEST_F(ZVBLENetworkScannerTest, ReAdvertisedCameraIsReportedEachTimeAndRemovedAboutFiveSecondsAfterItsLast) {
  scanner_->start();
  // Advertisements go out at 0, 1, 2 and 3 s and the loop ends at 4 s. Each one starts the wait
  // again, so no removal may happen in between.
  for (int second = 0; second < 4; ++second) {
    advertise(camera_, cameraAdvertisement("VEXA 4821", manufacturerData(1, 0x01, 5, 0x01)));
    elapse(1s);
  }
  EXPECT_EQ(recorder_->added.size(), 4u);
  EXPECT_TRUE(recorder_->removed.empty());
  // The last advertisement came 1 s ago: it lapses 5 s after it.
  elapse(3900ms);
  // Now 4.9 s after the last advertisement; the next step takes it to 5.1 s, just past the limit.
  EXPECT_TRUE(recorder_->removed.empty());
  elapse(200ms);
  ASSERT_EQ(recorder_->removed.size(), 1u);
  // The removal must hand over the same object as the latest add, not one from an earlier
  // advertisement.
  EXPECT_EQ(recorder_->removed[0], recorder_->added.back());
  // The table keeps the lapsed result.
  EXPECT_EQ(scanner_->scanResults().size(), 1u);
  // A camera that has lapsed is not reported as removed a second time.
  elapse(10s);
  EXPECT_EQ(recorder_->removed.size(), 1u);
}

// Stopping drops the pending removals, so 10 s later nothing is reported although the 5 s limit
// has long passed. The table outlives stop and is emptied by the next start.
TEST_F(ZVBLENetworkScannerTest, StopWithWaitingResultsReportsNothingAndStartEmptiesTheTable) {
  scanner_->start();
  advertise(camera_, cameraAdvertisement("VEXA 4821", manufacturerData(1, 0x01, 5, 0x01)));
  ASSERT_EQ(recorder_->added.size(), 1u);
  scanner_->stop();
  settle();
  bed_.clock()->advance(10s);
  settle();
  EXPECT_TRUE(recorder_->removed.empty());
  EXPECT_EQ(scanner_->scanResults().size(), 1u);
  scanner_->start();
  EXPECT_TRUE(scanner_->scanResults().empty());
}

// The table has one entry per peripheral, while the wait for removal is kept per camera
// identifier. The twin has another peripheral identifier but the same name, so both resolve to
// camera "4821".
TEST_F(ZVBLENetworkScannerTest, OneEntryPerPeripheralButOneWaitingResultPerCamera) {
  auto twin = bed_.addPeripheral("99999999-2222-3333-4444-555555555555", "VEXA 4821");
  scanner_->start();
  advertise(camera_, cameraAdvertisement("VEXA 4821", manufacturerData(1, 0x01, 5, 0x01)));
  advertise(camera_, cameraAdvertisement("VEXA 4821", manufacturerData(1, 0x01, 5, 0x01)));
  EXPECT_EQ(scanner_->scanResults().size(), 1u);
  elapse(1s);
  advertise(twin, cameraAdvertisement("VEXA 4821", manufacturerData(1, 0x01, 5, 0x01)));
  EXPECT_EQ(scanner_->scanResults().size(), 2u);
  // This reaches 5.5 s. The first camera's result would have lapsed at 5 s, but the twin's,
  // advertised at 1 s, is due at 6 s.
  elapse(4500ms);
  EXPECT_TRUE(recorder_->removed.empty());  // the twin's newer result replaced the first
  elapse(1s);
  ASSERT_EQ(recorder_->removed.size(), 1u);
  EXPECT_EQ(recorder_->removed[0]->connectable()->identifier(), twin->identifier());
}

// During a timed scan the results go to the update block and not to the delegate, so the recorder
// stays empty. The nine advertisements bring nine updates by 9 s, and the tenth second ends the
// scan.
TEST_F(ZVBLENetworkScannerTest, TimedScanFeedsTheUpdateBlockAndCompletesOnceAtItsEnd) {
  int updates = 0;
  int completions = 0;
  scanner_->scanWithTimeout(
      10, [&](const auto&, const auto&) { ++updates; }, [&](const auto&) { ++completions; });
  for (int second = 0; second < 9; ++second) {
    advertise(camera_, cameraAdvertisement("VEXA 4821", manufacturerData(1, 0x01, 5, 0x01)));
    elapse(1s);
  }
  EXPECT_EQ(updates, 9);
  EXPECT_EQ(completions, 0);
  EXPECT_TRUE(recorder_->added.empty());
  elapse(1s);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(scanner_->isScanning());
  EXPECT_TRUE(recorder_->removed.empty());
  // Further time must not run the completion again.
  elapse(10s);
  EXPECT_EQ(completions, 1);
}

// isScanning says that a scan was asked for, not that the radio is able to deliver results. The
// power-off has to settle before start.
TEST_F(ZVBLENetworkScannerTest, BluetoothOffLeavesTheScannerScanningWithoutResults) {
  bed_.radio()->setState(platform::BLEManagerStatePoweredOff);
  settle();
  scanner_->start();
  settle();
  EXPECT_TRUE(scanner_->isScanning());
  EXPECT_TRUE(recorder_->added.empty());
}

class Observer final : public ZVMultiBLENetworkScannerObserver {
 public:
  void scannerDidAddScanResult(const std::shared_ptr<ZVBLESharedScanner>& s,
                               const std::shared_ptr<ZVBLEScannedPeripheral>&) override {
    ++added;
    scanner = s;
  }
  void scannerDidRemoveScanResult(const std::shared_ptr<ZVBLESharedScanner>&,
                                  const std::shared_ptr<ZVBLEScannedPeripheral>&) override {
    ++removed;
  }
  int added = 0;
  int removed = 0;
  // An owning pointer: once called, the observer keeps the shared scanner alive until this is
  // reset or the observer is destroyed.
  std::shared_ptr<ZVBLESharedScanner> scanner;
};

// The first registration starts the scan and removing the last observer stops it; a later
// registration starts it again. Registering the same observer twice counts once, so it also gets
// one call per advertisement.
TEST_F(ZVBLENetworkScannerTest, SharedScannerRunsWhileObserversAreRegistered) {
  auto multi = ZVMultiBLENetworkScanner::create(scanner_);
  auto first = std::make_shared<Observer>();
  auto second = std::make_shared<Observer>();
  multi->registerObserver(first);
  multi->registerObserver(first);
  EXPECT_EQ(multi->observerCount(), 1u);
  EXPECT_TRUE(multi->isScanning());
  multi->registerObserver(second);
  advertise(camera_, cameraAdvertisement("VEXA 4821", manufacturerData(1, 0x01, 5, 0x01)));
  EXPECT_EQ(first->added, 1);
  EXPECT_EQ(second->added, 1);
  // Observers are handed the shared scanner itself, not the network scanner it wraps.
  EXPECT_EQ(first->scanner, multi);
  // Six seconds exceed the 5 s limit, so the removal is passed on to the observers as well.
  elapse(6s);
  EXPECT_EQ(first->removed, 1);
  multi->unregisterObserver(first);
  EXPECT_TRUE(multi->isScanning());
  multi->unregisterObserver(second);
  EXPECT_FALSE(multi->isScanning());
  multi->registerObserver(second);
  EXPECT_TRUE(multi->isScanning());
  first->scanner.reset();
  multi->unregisterObserver(second);
}

}  // namespace
}  // namespace blediscovery_test
