// The media offload status command: the registration over BLE, what reaches the camera's media
// offload delegate and what is dropped.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "ZelvoSDK/classes/Camera/Status/Commands/ZVMediaOffloadStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Camera/ZVCameraMediaOffloadDelegate.h"
#include "ZelvoSDK/classes/Models/Values/ZVMediaOffloadState.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "ZelvoSDK/proto/vorp_notify_qvtstatus.pb.h"
#include "tests/ZelvoSDK/Camera/Status/Commands/StatusRegistrationTestSupport.h"

using platform::Bytes;
using platform::Value;

namespace {

// Keeps each delivered state in order and fails the test if a delivery comes off the main thread.
class OffloadDelegate final : public ZVCameraMediaOffloadDelegate {
 public:
  void cameraDidMediaOffloadStateChange(const std::shared_ptr<ZVCamera>&, const Value& state) override {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    std::lock_guard lock(mutex_);
    states_.push_back(state);
  }
  // Returns a copy made under the lock. A pointer that find gives into it is valid only within the
  // same full expression, which is why the tests dereference it on the spot.
  std::vector<Value> states() const {
    std::lock_guard lock(mutex_);
    return states_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Value> states_;
};

VORP_NotifyQVTStatus hubState(int state) {
  VORP_NotifyQVTStatus status;
  status.set_qvta_state(static_cast<VORP_EnumQVTAState>(state));
  return status;
}

class MediaOffloadStatusCommandTest : public statustest::StatusRegistrationTest {
 protected:
  void SetUp() override {
    statustest::StatusRegistrationTest::SetUp();
    camera->setMediaOffloadDelegate(delegate);
    // Sends whatever answer holds at that moment, to the register and the unregister query alike.
    answerQuery = [this](platform::BLESimulatedPeripheral& peripheral) { notify(peripheral, 0xFE, answer); };
  }

  std::shared_ptr<ZVCamera> camera = ZVCamera::create(ZVCameraDescriptor::create());
  std::shared_ptr<OffloadDelegate> delegate = std::make_shared<OffloadDelegate>();
  std::shared_ptr<ZVMediaOffloadStatusCommand> command = ZVMediaOffloadStatusCommand::create(camera);
  VORP_NotifyQVTStatus answer = hubState(5);
};

TEST_F(MediaOffloadStatusCommandTest, TheAnswerAndEveryNotificationReachTheDelegate) {
  command->registerBLEStatusUpdater(updater);
  runUntil([&] { return delegate->states().size() == 1; });
  // Field 1 (tag 0x08) repeated with the values 1 to 7, one pair for each state asked for.
  EXPECT_EQ(queries(), std::vector<Bytes>{(Bytes{0xF5, 0x7E, 0x08, 0x01, 0x08, 0x02, 0x08, 0x03, 0x08, 0x04, 0x08, 0x05,
                                                 0x08, 0x06, 0x08, 0x07})});
  // Camera state 127 must reach the delegate as 9, while the 5 from the answer arrives unchanged,
  // so the numbers are mapped and not just passed on.
  notify(0xFF, hubState(127));
  runUntil([&] { return delegate->states().size() == 2; });
  EXPECT_EQ(*delegate->states()[0].find(ZVMediaOffloadCameraHubStateKey), Value(uint64_t{5}));
  EXPECT_EQ(*delegate->states()[1].find(ZVMediaOffloadCameraHubStateKey), Value(uint64_t{9}));

  // The answer to the unregister query is still delivered and makes the third state. The test
  // waits for it so that the count of 3 below can only grow through the late notification.
  command->unregisterBLEStatusUpdater(updater);
  runUntil([&] { return delegate->states().size() == 3; });
  // Index 2 is the first byte after the two id bytes: 0x10 is the tag of field 2, where
  // registering used 0x08 for field 1.
  EXPECT_EQ(queries()[1][2], 0x10) << "the unregister list";
  notify(0xFF, hubState(1));
  settle();
  EXPECT_EQ(delegate->states().size(), 3u) << "no longer listening";
}

TEST_F(MediaOffloadStatusCommandTest, OnlyBusyOrUnreadableStatesAndNoDelegateDeliverNothing) {
  // A message with the busy flag but no state has nothing to deliver.
  VORP_NotifyQVTStatus busy;
  busy.set_qvt_busy(true);
  command->triggerDelegateWithData(ZVProtoBuf::data(busy));
  // 0x0A opens a length-delimited field and 0x05 promises five bytes, but none follow, so parsing
  // fails.
  command->triggerDelegateWithData(Bytes{0x0A, 0x05});
  settle();
  EXPECT_TRUE(delegate->states().empty());

  // With the delegate cleared, a state that would otherwise be delivered must be dropped without a
  // crash.
  camera->setMediaOffloadDelegate({});
  command->triggerDelegateWithData(ZVProtoBuf::data(hubState(2)));
  settle();
  EXPECT_TRUE(delegate->states().empty());

  camera->setMediaOffloadDelegate(delegate);
  command->triggerDelegateWithData(ZVProtoBuf::data(hubState(2)));
  // The reset comes before settle, while the delivery is still pending. The delivery must not keep
  // the command alive or use it once it is gone.
  command.reset();
  settle();
  EXPECT_TRUE(delegate->states().empty()) << "a command that is gone delivers nothing more";
}

}  // namespace
