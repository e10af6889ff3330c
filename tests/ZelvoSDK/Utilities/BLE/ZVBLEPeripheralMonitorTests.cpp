/*
 * Drives one or two monitors against a fake scanner that the tests feed by hand, and moves the
 * fixture's manual clock to see when a watch reports a sighting and when it gives up. Scan results
 * go straight into the scanner, so nothing here depends on a radio's timing. The fixture collects
 * sightings and time-outs in shared members, which the tests read after each step of the clock.
 * Bounds are probed from both sides: one millisecond short of the time-out nothing may happen, and
 * the next millisecond must fire it.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheralMonitor.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ZelvoSDK/Camera/Discovery/FakeMultiBLENetworkScanner.h"
#include "ZVBLETestSupport.h"

using namespace platform;
using namespace zvble_test;
using namespace std::chrono_literals;

namespace {

class ZVBLEPeripheralMonitorTest : public ZVBLETest {
 protected:
  void SetUp() override {
    // Must run first: it creates the central that device() looks peripherals up in. The sensor
    // also has to be on the test bed before its lookup below.
    ZVBLETest::SetUp();
    bed_.addPeripheral(kSensorId, "Sensor");
    camera = FakeMultiBLENetworkScanner::resultFor(device(kCameraId));
    sensor = FakeMultiBLENetworkScanner::resultFor(device(kSensorId));
  }

  // Watches the camera for `timeout` seconds, counting sightings and time-outs.
  void search(const std::shared_ptr<ZVBLEPeripheralMonitor>& m, double timeout) {
    m->searchForPeripheralWithIdentifier(
        kCameraId, timeout,
        [this](const std::shared_ptr<ZVBLEPeripheralMonitor>&, const std::shared_ptr<ZVBLEPeripheral>& p) {
          sightings.push_back(p->name());
        },
        [this](const std::shared_ptr<ZVBLEPeripheralMonitor>&) { ++timeouts; });
  }

  // Declared before the monitor, whose initializer already uses it.
  std::shared_ptr<FakeMultiBLENetworkScanner> scanner = std::make_shared<FakeMultiBLENetworkScanner>();
  std::shared_ptr<ZVBLEPeripheralMonitor> monitor = ZVBLEPeripheralMonitor::create(scanner);
  std::shared_ptr<ZVBLEScanResult> camera, sensor;
  std::vector<std::string> sightings;
  int timeouts = 0;
};

// Six sightings 1.5 s apart cover 9 s, far beyond the 2 s limit, so each one must restart the
// countdown. After the last, the full 2 s run again: silent at 1999 ms, fired at 2000 ms.
TEST_F(ZVBLEPeripheralMonitorTest, APeripheralThatKeepsAdvertisingNeverTimesOut) {
  search(monitor, 2.0);
  EXPECT_TRUE(scanner->isScanning());
  for (int i = 0; i < 6; ++i) {
    advance(1500ms);
    scanner->addResult(camera);
    scanner->addResult(sensor);  // other peripherals change nothing
  }
  EXPECT_EQ(sightings.size(), 6u);
  EXPECT_EQ(sightings.front(), "Camera");
  EXPECT_EQ(timeouts, 0);

  advance(1999ms);
  EXPECT_EQ(timeouts, 0);
  advance(1ms);
  EXPECT_EQ(timeouts, 1);
}

TEST_F(ZVBLEPeripheralMonitorTest, ASearchWithoutSightingsTimesOutOnceAndLeavesTheScanner) {
  search(monitor, 3.0);
  std::weak_ptr<ZVBLEPeripheralMonitor> weak = monitor;
  monitor.reset();  // the running timer keeps it
  scanner->addResult(sensor);
  advance(2999ms);
  EXPECT_EQ(timeouts, 0);
  advance(1ms);
  EXPECT_EQ(timeouts, 1);
  EXPECT_EQ(scanner->observerCount(), 0u);
  EXPECT_FALSE(scanner->isScanning());
  advance(10s);
  EXPECT_EQ(timeouts, 1);
  EXPECT_TRUE(weak.expired());  // released once idle
}

TEST_F(ZVBLEPeripheralMonitorTest, StopEndsTheWatchAndTheScanOnlyWithTheLastObserver) {
  auto other = ZVBLEPeripheralMonitor::create(scanner);
  // Null callbacks are accepted. The 60 s limit outlasts the 5 s step below, so this watch keeps
  // the scan alive until its own stop.
  other->searchForPeripheralWithIdentifier(kSensorId, 60, nullptr, nullptr);
  search(monitor, 2.0);
  monitor->stop();
  EXPECT_TRUE(scanner->isScanning());
  scanner->addResult(camera);
  advance(5s);
  EXPECT_TRUE(sightings.empty());
  EXPECT_EQ(timeouts, 0);
  other->stop();
  EXPECT_FALSE(scanner->isScanning());
}

// The camera's removal at 1.5 s moves the deadline from 2 s to 3.5 s. The check at 3 s lies
// between the two, and the last 500 ms reach the new one.
TEST_F(ZVBLEPeripheralMonitorTest, ARemovalRestartsTheCountdownWithoutAnUpdate) {
  search(monitor, 2.0);
  advance(1500ms);
  scanner->removeResult(sensor);
  scanner->removeResult(camera);
  advance(1500ms);
  EXPECT_EQ(timeouts, 0);
  EXPECT_TRUE(sightings.empty());
  advance(500ms);
  EXPECT_EQ(timeouts, 1);
}

TEST_F(ZVBLEPeripheralMonitorTest, ASecondSearchReplacesTheIdentifierTheCallbacksAndTheTimer) {
  search(monitor, 2.0);
  advance(1s);
  int sensorSightings = 0, sensorTimeouts = 0;
  monitor->searchForPeripheralWithIdentifier(
      kSensorId, 5.0, [&](const auto&, const auto&) { ++sensorSightings; }, [&](const auto&) { ++sensorTimeouts; });
  EXPECT_EQ(scanner->scansStarted(), 1);  // registered once
  scanner->addResult(camera);
  scanner->addResult(sensor);
  // This step ends at 5.999 s and passes 2 s, where the first search would have expired had its
  // timer survived.
  advance(4999ms);
  EXPECT_TRUE(sightings.empty());
  EXPECT_EQ(sensorSightings, 1);
  EXPECT_EQ(timeouts + sensorTimeouts, 0);
  advance(1ms);
  EXPECT_EQ(timeouts, 0);
  EXPECT_EQ(sensorTimeouts, 1);
}

TEST_F(ZVBLEPeripheralMonitorTest, StoppingInsideASightingDoesNotDeadlockOrSkipOtherObservers) {
  monitor->searchForPeripheralWithIdentifier(
      kCameraId, 2.0,
      [&](const std::shared_ptr<ZVBLEPeripheralMonitor>& m, const auto&) {
        sightings.push_back("first");
        m->stop();  // unregisters while the scanner is reporting, under its lock
      },
      [&](const auto&) { ++timeouts; });
  auto other = ZVBLEPeripheralMonitor::create(scanner);
  int otherSightings = 0;
  other->searchForPeripheralWithIdentifier(kCameraId, 2.0, [&](const auto&, const auto&) { ++otherSightings; }, nullptr);

  scanner->addResult(camera);
  scanner->addResult(camera);
  EXPECT_EQ(sightings.size(), 1u);
  EXPECT_EQ(otherSightings, 2);
  EXPECT_EQ(scanner->observerCount(), 1u);
  advance(10s);
  EXPECT_EQ(timeouts, 0);
  EXPECT_FALSE(scanner->isScanning());  // the other one timed out meanwhile
}

TEST_F(ZVBLEPeripheralMonitorTest, TheTimeoutCallbackMayStartANewSearch) {
  int rounds = 0;
  // Each copy handed to the monitor refers back to this local by reference, so it has to outlive
  // the last time-out. The third round starts no search, and the 5 s step shows that no fourth
  // follows.
  std::function<void(const std::shared_ptr<ZVBLEPeripheralMonitor>&)> again = [&](const auto& m) {
    if (++rounds < 3) m->searchForPeripheralWithIdentifier(kCameraId, 1.0, nullptr, again);
  };
  monitor->searchForPeripheralWithIdentifier(kCameraId, 1.0, nullptr, again);
  advance(1s);
  advance(1s);
  advance(1s);
  advance(5s);
  EXPECT_EQ(rounds, 3);
  EXPECT_FALSE(scanner->isScanning());
}

}  // namespace
