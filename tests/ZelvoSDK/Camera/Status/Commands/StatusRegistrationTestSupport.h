#pragma once
// What the tests of the status commands that register over BLE share: the simulated camera with
// a BLE status updater on its peripheral, answering each query as the test says, notifying on
// the query-response characteristic, and the queries it was written.

#include <google/protobuf/message.h>

#include <functional>
#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "tests/ZelvoSDK/Camera/BLE/BLECameraTestSupport.h"

namespace statustest {

class StatusRegistrationTest : public bletest::BLECameraTest {
 protected:
  void SetUp() override {
    bletest::BLECameraTest::SetUp();
    updater = ZVBLEStatusUpdater::create(peripheral_);
    std::weak_ptr<platform::BLESimulatedPeripheral> weak = camera_;
    camera_->setWriteHandler([this, weak](const platform::BluetoothUUID& uuid, const platform::Bytes&) {
      auto peripheral = weak.lock();
      if (peripheral && uuid == ZVBLECommandSender::queryUUID() && answerQuery) answerQuery(*peripheral);
    });
  }
  void TearDown() override {
    platform::DispatchQueue::drainMain();
    bletest::BLECameraTest::TearDown();
  }

  // A message under a response or notification id of the query feature, framed.
  static void notify(platform::BLESimulatedPeripheral& peripheral, uint8_t id,
                     const google::protobuf::Message& message) {
    platform::Bytes payload{0xF5, id};
    const platform::Bytes encoded = ZVProtoBuf::data(message);
    payload.insert(payload.end(), encoded.begin(), encoded.end());
    for (auto& packet : bletest::framed(payload)) peripheral.notify(ZVBLECommandSender::queryResponseUUID(), packet);
  }
  void notify(uint8_t id, const google::protobuf::Message& message) { notify(*camera_, id, message); }

  // The payloads written to the query characteristic, in order.
  std::vector<platform::Bytes> queries() const {
    std::vector<platform::Bytes> payloads;
    for (const auto& value : camera_->writtenValues(ZVBLECommandSender::queryUUID())) {
      payloads.emplace_back(value.begin() + 1, value.end());
    }
    return payloads;
  }

  // Called for every query written; none leaves queries unanswered.
  std::function<void(platform::BLESimulatedPeripheral& camera)> answerQuery;
  std::shared_ptr<ZVBLEStatusUpdater> updater;
};

}  // namespace statustest
