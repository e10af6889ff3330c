// The standard status command over BLE on the simulated camera: query snapshots, notification
// registration and the notifications themselves, feeding a real camera object.

#include <gtest/gtest.h>

#include <atomic>

#include "ZelvoSDK/classes/Camera/Status/Commands/ZVStandardStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "StatusTestDoubles.h"
#include "tests/ZelvoSDK/Camera/BLE/BLECameraTestSupport.h"

using platform::Bytes;

namespace bletest {
namespace {

// Each test scripts the camera's side in replies, as unframed payloads, and framed() cuts them
// into the packets the peripheral receives. Tests then look at two things: the ids written to the
// query characteristic and the values that reach the camera object.
class StandardStatusBLETest : public BLECameraTest {
 protected:
  // The base SetUp has to run first, since camera_ and peripheral_ come from it. The write handler
  // looks into replies at the time of each write, so a test can fill or change the script after
  // SetUp.
  void SetUp() override {
    BLECameraTest::SetUp();
    camera = ZVCamera::create(status_test::descriptorWithSettings({{"2", "video/resolution"}}));
    command = ZVStandardStatusCommand::create(camera);
    updater = ZVBLEStatusUpdater::create(peripheral_);
    // The camera answers each query with the reply the test scripts for its id.
    ble_test::respondToWrites(camera_, ZVBLECommandSender::queryUUID(), ZVBLECommandSender::queryResponseUUID(),
                    [this](const Bytes& written) -> std::vector<Bytes> {
                      // The query id is read from the second byte, so a shorter write has none and
                      // gets no answer.
                      if (written.size() < 2) return {};
                      const auto found = replies.find(written[1]);
                      // An unscripted id also gets no packets. The registration writes of attach()
                      // go unanswered in this way.
                      return found == replies.end() ? std::vector<Bytes>{} : framed(found->second);
                    });
  }

  // The completion captures locals by reference, so this must not return before it has run. The
  // result is stored before done is set, so a reader that sees done finds the pair complete.
  std::pair<platform::ErrorPtr, platform::Value> snapshot() {
    std::atomic<bool> done{false};
    std::pair<platform::ErrorPtr, platform::Value> result;
    updater->requestSnapshot(command, [&](const platform::ErrorPtr& error, const platform::Value& status) {
      result = {error, status};
      done = true;
    });
    runUntil([&] { return done.load(); });
    return result;
  }
  // The query ids written so far.
  std::vector<uint8_t> queries() const {
    // The list covers the whole test in write order, across a lost link too, so later expectations
    // begin with the ids of earlier steps.
    std::vector<uint8_t> ids;
    for (const auto& value : camera_->writtenValues(ZVBLECommandSender::queryUUID())) {
      if (value.size() >= 2) ids.push_back(value[1]);
    }
    return ids;
  }
  // Returns once the response characteristic notifies and both registration writes are out. The
  // count of two assumes that nothing was queried before.
  void attach() {
    updater->registerStatus(command);
    runUntil([&] { return camera_->isNotifying(ZVBLECommandSender::queryResponseUUID()) && queries().size() >= 2; });
  }
  void push(const Bytes& payload) {
    for (const auto& packet : framed(payload)) camera_->notify(ZVBLECommandSender::queryResponseUUID(), packet);
    settle();
  }

  std::map<uint8_t, Bytes> replies;
  std::shared_ptr<ZVCamera> camera;
  std::shared_ptr<ZVStandardStatusCommand> command;
  std::shared_ptr<ZVBLEStatusUpdater> updater;
};

TEST_F(StandardStatusBLETest, ASnapshotDecodesBothQueriesWithTheTextId) {
  // After the id and a zero result byte come entries of id, length and value. Here 02 01 09 is
  // entry 2 with value 9, which shows up below as setting "2".
  replies[0x12] = {0x12, 0x00, 0x02, 0x01, 0x09, 0x03, 0x01, 0x01};
  // 0x28 is 40, with five bytes of text. 0x46 is 70, with the two bytes 01 2C, high byte first: 1
  // * 256 + 44 = 300.
  replies[0x13] = {0x13, 0x00, 0x28, 0x05, '1', '2', ':', '3', '0', 0x01, 0x01, 0x01, 0x46, 0x02, 0x01, 0x2C};
  const auto [error, status] = snapshot();
  ASSERT_FALSE(error) << platform::describeError(error);
  EXPECT_EQ(queries(), (std::vector<uint8_t>{0x12, 0x13}));
  const platform::Value* entries = status.find("status");
  ASSERT_TRUE(entries);
  EXPECT_EQ(*entries->find("40"), platform::Value("12:30"));
  EXPECT_EQ(entries->find("1")->toInt64(), 1);
  EXPECT_EQ(entries->find("70")->toInt64(), 300);
  EXPECT_EQ(*entries->find(kZVCameraCustomStatus_PoweredOn), platform::Value(true));
  EXPECT_EQ(status.find("settings")->find("2")->toInt64(), 9);
  // The BLE form only returns the snapshot; the manager's caller applies it.
  EXPECT_FALSE(camera->valueForSettingsKey(kZVCameraCustomStatus_PoweredOn));
}

TEST_F(StandardStatusBLETest, AFailedQueryNamesWhatCouldNotBeRetrieved) {
  replies[0x12] = {0x12, 0x01};  // the camera refuses
  auto [error, status] = snapshot();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 2);
  EXPECT_EQ(error->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string(), "Error retrieving settings");
  EXPECT_TRUE(error->underlyingError());
  EXPECT_TRUE(status.isNull());

  // The first query now succeeds with no entries, so the failure has to come from the second one
  // and the message changes from settings to status.
  replies[0x12] = {0x12, 0x00};
  replies[0x13] = {0x13, 0x02};
  std::tie(error, status) = snapshot();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->userInfo().find(kZVSDKErrorDeveloperMessageKey)->string(), "Error retrieving status");
}

TEST_F(StandardStatusBLETest, NotificationsKeepTheCameraCurrent) {
  attach();
  EXPECT_EQ(queries(), (std::vector<uint8_t>{0x53, 0x52}));
  // Entry 2 is the battery level in a 0x93 message and the resolution in the 0x92 message below,
  // so the message id decides which table an entry belongs to.
  push({0x93, 0x00, 0x02, 0x01, 0x03});
  runUntil([&] { return camera->valueForSettingsKey(kZVCameraStatus_SystemInternalBatteryLevel).has_value(); });
  EXPECT_EQ(camera->valueForSettingsKey(kZVCameraStatus_SystemInternalBatteryLevel)->toInt64(), 3);
  EXPECT_EQ(camera->valueForSettingsKey(kZVCameraCustomStatus_PoweredOn), platform::Value(true));

  push({0x92, 0x00, 0x02, 0x01, 0x0C});
  runUntil([&] { return camera->valueForSettingsKey("video/resolution").has_value(); });
  EXPECT_EQ(camera->valueForSettingsKey("video/resolution")->toInt64(), 12);

  // A snapshot answer seen by the observer is not a change.
  push({0x12, 0x00, 0x02, 0x01, 0x01});
  // Both answers carry entry 2 with value 1. Had either been applied, the resolution would no
  // longer be 12 or the battery level no longer 3.
  push({0x13, 0x00, 0x02, 0x01, 0x01});
  EXPECT_EQ(camera->valueForSettingsKey("video/resolution")->toInt64(), 12);
  EXPECT_EQ(camera->valueForSettingsKey(kZVCameraStatus_SystemInternalBatteryLevel)->toInt64(), 3);
}

TEST_F(StandardStatusBLETest, DetachingStopsTheNotifications) {
  attach();
  updater->unregisterStatus(command);
  // Four is the two registrations from attach() plus the two writes that undo them.
  runUntil([&] { return queries().size() == 4; });
  EXPECT_EQ(queries(), (std::vector<uint8_t>{0x53, 0x52, 0x73, 0x72}));
  push({0x93, 0x00, 0x02, 0x01, 0x03});
  EXPECT_FALSE(camera->valueForSettingsKey(kZVCameraStatus_SystemInternalBatteryLevel));
}

TEST_F(StandardStatusBLETest, AReconnectionRegistersAgainAndALostLinkMarksTheCameraOff) {
  attach();
  push({0x93, 0x00, 0x02, 0x01, 0x03});
  runUntil([&] { return camera->isOn(); });

  camera_->disconnect(zvble_test::bluetoothError(7));
  runUntil([&] { return !camera->isOn(); });
  EXPECT_EQ(camera->valueForSettingsKey(kZVCameraCustomStatus_PoweredOn), platform::Value(false));

  peripheral_->connectWithCompletionBlock([](platform::ErrorPtr) {});
  // The log still holds the first registration, so six means two old writes, two that unregister
  // and two that register again.
  runUntil([&] { return queries().size() >= 6; });
  EXPECT_EQ(queries(), (std::vector<uint8_t>{0x53, 0x52, 0x73, 0x72, 0x53, 0x52}));
  runUntil([&] { return camera_->isNotifying(ZVBLECommandSender::queryResponseUUID()); });
  // The level differs from the 3 sent before the loss, so the last check can't pass on a value
  // left over from the first connection.
  push({0x93, 0x00, 0x02, 0x01, 0x04});
  runUntil([&] { return camera->isOn(); });
  EXPECT_EQ(camera->valueForSettingsKey(kZVCameraStatus_SystemInternalBatteryLevel)->toInt64(), 4);
}

}  // namespace
}  // namespace bletest
