// The live-stream status command: the registration over BLE with its state, error and bit-rate
// list, the notifications that reach the camera's store, and the snapshot.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ZelvoSDK/classes/Camera/Status/Commands/ZVLiveStreamStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/proto/vorp_notify_live_stream_status.pb.h"
#include "tests/ZelvoSDK/Camera/Status/Commands/StatusRegistrationTestSupport.h"

using platform::Bytes;
using platform::Value;

namespace {

// The state comes in as a raw number and is cast, so tests can write the value the camera sends;
// the bit rate is set even when it is 0.
VORP_NotifyLiveStreamStatus liveStatus(int state, int32_t bitRate) {
  VORP_NotifyLiveStreamStatus status;
  status.set_live_stream_status(static_cast<VORP_EnumLiveStreamStatus>(state));
  status.set_live_stream_bitrate(bitRate);
  return status;
}

class LiveStreamStatusCommandTest : public statustest::StatusRegistrationTest {
 protected:
  void SetUp() override {
    statustest::StatusRegistrationTest::SetUp();
    // Reads answering at each query, so a test can silence the camera between two calls. The query
    // that unregisters is answered here as well.
    answerQuery = [this](platform::BLESimulatedPeripheral& peripheral) {
      if (answering) notify(peripheral, 0xF4, liveStatus(3, 0));
    };
  }
  std::optional<Value> stored(std::string_view key) const { return camera->valueForSettingsKey(key); }

  std::shared_ptr<ZVCamera> camera = ZVCamera::create(ZVCameraDescriptor::create());
  std::shared_ptr<ZVLiveStreamStatusCommand> command = ZVLiveStreamStatusCommand::create(camera);
  bool answering = true;
};

TEST_F(LiveStreamStatusCommandTest, TheAnswerAndEveryNotificationReachTheStore) {
  command->registerBLEStatusUpdater(updater);
  runUntil([&] { return stored(kZVCameraCustomStatus_LiveStreamStatus).has_value(); });
  // After the two id bytes come protobuf pairs: 0x08 is field 1 as a varint, so the list registers
  // 1, 2 and 4.
  EXPECT_EQ(queries(), std::vector<Bytes>{(Bytes{0xF5, 0x74, 0x08, 0x01, 0x08, 0x02, 0x08, 0x04})});
  EXPECT_EQ(*stored(kZVCameraCustomStatus_LiveStreamStatus), Value(uint64_t{4})) << "camera state 3 is streaming";

  notify(0xF5, liveStatus(6, 2500));
  runUntil([&] { return stored(kZVCameraCustomStatus_LiveStreamBitRate) == Value(2500); });
  EXPECT_EQ(*stored(kZVCameraCustomStatus_LiveStreamStatus), Value(uint64_t{6}));

  command->unregisterBLEStatusUpdater(updater);
  runUntil([&] { return queries().size() == 2; });
  // The same list under field 2 (tag 0x10) unregisters.
  EXPECT_EQ(queries()[1], (Bytes{0xF5, 0x74, 0x10, 0x01, 0x10, 0x02, 0x10, 0x04}));
  // The unregister query was itself answered with bit rate 0, so a stored 2500 shows that neither
  // that answer nor this 10 was taken.
  notify(0xF5, liveStatus(1, 10));
  settle();
  EXPECT_EQ(*stored(kZVCameraCustomStatus_LiveStreamBitRate), Value(2500)) << "no longer listening";
}

TEST_F(LiveStreamStatusCommandTest, TheSnapshotIsTheAnswerAndAMissingAnswerIsAFailure) {
  for (bool answers : {true, false}) {
    answering = answers;
    Value status;
    platform::ErrorPtr error;
    // Starts as the opposite of the expected result, so the check passes only if the call's result
    // was written.
    bool ok = !answers;
    std::atomic<bool> done{false};
    const size_t before = queries().size();
    // The call returns once it is answered or gives up, so it needs its own thread while this one
    // runs runUntil and advanceSeconds.
    std::thread snapshot([&] {
      ok = command->executeWithBLEStatusUpdater(updater, &status, &error);
      done = true;
    });
    // Queries pile up over both rounds, hence the count from before. Waiting for the write first
    // makes the six seconds fall within the wait for an answer.
    runUntil([&] { return queries().size() == before + 1; });
    if (!answers) advanceSeconds(6);
    runUntil([&] { return done.load(); });
    snapshot.join();
    EXPECT_EQ(ok, answers);
    EXPECT_EQ(error == nullptr, answers);
    EXPECT_EQ(status.find("status") != nullptr, answers);
  }
}

}  // namespace
