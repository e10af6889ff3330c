#pragma once
// A fixture for the BLE camera protocol on the simulated radio: a connected camera with the
// control service's command pair (the link layer's test camera), request builders, a recorder of
// operation completions, and helpers that run the main queue until something happened.
// Everything runs on the test's thread, which drives the main queue.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestOperationManager.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraCommandRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Camera/BLE/BLETestHelpers.h"
#include "tests/ZelvoSDK/Utilities/BLE/ZVBLETestSupport.h"

namespace bletest {

using platform::Bytes;

// The framed packets of one payload, as a camera would notify them.
inline std::vector<Bytes> framed(const Bytes& payload) {
  ZVBLECameraRequestSerializer serializer;
  const Bytes stream = serializer.encodeData(payload);
  std::vector<Bytes> packets;
  for (size_t offset = 0; offset < stream.size(); offset += 20) {
    packets.emplace_back(stream.begin() + offset, stream.begin() + std::min(stream.size(), offset + 20));
  }
  return packets;
}

// The completions of one operation.
struct OperationResult {
  int successes = 0;
  int failures = 0;
  platform::Value value;
  platform::ErrorPtr error;
  // Values written to the command characteristic when the completion ran.
  size_t writesAtCompletion = 0;

  int calls() const { return successes + failures; }
};

class BLECameraTest : public zvble_test::ZVBLETest {
 public:
  ZVBLECameraRequest commandTarget() const {
    return ZVBLECameraRequest(peripheral_, {zvble_test::kCommand}, zvble_test::kResponse, zvble_test::kControlService);
  }

  // A plain command with its parameters, answered under the same id.
  std::shared_ptr<ZVBLECameraMutableRequest> command(uint8_t id, std::vector<Bytes> parameters = {}) const {
    ZVBLECameraCommandRequestSerializer serializer;
    return serializer.mutableRequestWithCameraRequest(commandTarget(), 0, id, id, parameters);
  }

 protected:
  void SetUp() override {
    zvble_test::ZVBLETest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // The link layer's test camera has the command pair; the settings and query pairs, the
    // network-management service and the access point's service complete it.
    const uint32_t properties = ble_test::CharacteristicSpec::kReadWriteNotify;
    camera_->addCharacteristic(zvble_test::kControlService, ZVBLECommandSender::settingsUUID(), properties);
    camera_->addCharacteristic(zvble_test::kControlService, ZVBLECommandSender::settingsResponseUUID(), properties);
    camera_->addCharacteristic(zvble_test::kControlService, ZVBLECommandSender::queryUUID(), properties);
    camera_->addCharacteristic(zvble_test::kControlService, ZVBLECommandSender::queryResponseUUID(), properties);
    camera_->addService(ZVBLECommandSender::networkManagementServiceUUID());
    camera_->addCharacteristic(ZVBLECommandSender::networkManagementServiceUUID(),
                               ZVBLECommandSender::networkManagementUUID(), properties);
    camera_->addCharacteristic(ZVBLECommandSender::networkManagementServiceUUID(),
                               ZVBLECommandSender::networkManagementResponseUUID(), properties);
    // The access point's service: name and password, power switch and state, and pairing.
    camera_->addService(ZVBLECommandSender::accessPointServiceUUID());
    for (const auto& uuid : {ZVBLECommandSender::accessPointSSIDUUID(), ZVBLECommandSender::accessPointPasswordUUID(),
                             ZVBLECommandSender::accessPointPowerUUID(), ZVBLECommandSender::accessPointStateUUID()}) {
      camera_->addCharacteristic(ZVBLECommandSender::accessPointServiceUUID(), uuid, properties);
    }
    // Reading it is the pairing, which this camera accepts.
    camera_->addCharacteristic(ZVBLECommandSender::accessPointServiceUUID(), ZVBLECommandSender::pairingUUID(),
                               platform::BLECharacteristicPropertyRead, platform::bytesFromString("1"));
    peripheral_ = connectedCamera();
    manager_ = ZVBLERequestOperationManager::manager();
    manager_->operationQueue()->setMaxConcurrentOperationCount(1);
  }

  void TearDown() override {
    manager_->operationQueue()->cancelAllOperations();
    // A cancelled exchange that waits for an answer ends by its response timer.
    advanceSeconds(60);
  }

  // Kept by the fixture: a completion may still run while the test tears down.
  OperationResult& newResult() { return results_.emplace_back(); }

  ZVBLERequestOperationManager::SuccessBlock onSuccess(OperationResult& result) {
    return [this, &result](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::Value& value) {
      ++result.successes;
      result.value = value;
      result.writesAtCompletion = written().size();
    };
  }
  ZVBLERequestOperationManager::FailureBlock onFailure(OperationResult& result) {
    return [this, &result](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::ErrorPtr& error) {
      ++result.failures;
      result.error = error;
      result.writesAtCompletion = written().size();
    };
  }
  std::shared_ptr<ZVBLECameraRequestOperation> writeNotify(ZVBLECameraRequestPtr request, OperationResult& result,
                                                           ZVBLEResponseSerializerPtr serializer = nullptr) {
    if (!serializer) serializer = std::make_shared<ZVBLECameraResponseSerializer>();
    return manager_->WRITE_NOTIFY(std::move(request), std::move(serializer), onSuccess(result), onFailure(result));
  }

  std::vector<Bytes> written() const { return camera_->writtenValues(zvble_test::kCommand); }
  void notify(const Bytes& value) { camera_->notify(zvble_test::kResponse, value); }
  void notifyAll(const std::vector<Bytes>& values) {
    for (const auto& value : values) notify(value);
  }

  // Runs the main queue until the condition holds, then lets what follows settle.
  void runUntil(const std::function<bool()>& condition) {
    EXPECT_TRUE(ble_test::SimulatedBLETestBed::waitFor(condition));
    settle();
  }
  void waitForWrites(size_t count) {
    runUntil([&] { return written().size() >= count; });
  }
  void waitForCompletion(const OperationResult& result) {
    runUntil([&] { return result.calls() > 0; });
  }
  // Moves the manual clock on and runs what fell due.
  void advanceSeconds(double seconds) { advance(platform::secondsToDuration(seconds)); }

  std::shared_ptr<ZVBLEPeripheralDevice> peripheral_;
  std::shared_ptr<ZVBLERequestOperationManager> manager_;
  std::deque<OperationResult> results_;
};

}  // namespace bletest
