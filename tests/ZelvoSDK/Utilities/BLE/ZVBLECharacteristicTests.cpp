/*
 * Checks how observers of one characteristic share a single notification switch on the peripheral.
 * The fixture connects the camera and holds each switch answer, so a test can add or remove
 * observers while a request is under way and then release it with success or an error. The ordered
 * list of "on" and "off" requests shows what the platform was asked, and the completions show what
 * the observers were told. An observer is identified by an object that the test must keep alive.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLECharacteristic.h"

#include <gtest/gtest.h>

#include "ZVBLETestSupport.h"

using namespace platform;
using namespace zvble_test;

namespace {

const std::string kBluetooth(kBluetoothErrorDomain);

// The camera connected, with the switch-on and switch-off answers of its response characteristic
// held until the test releases them.
class NotificationSwitchingTest : public ZVBLETest {
 protected:
  // The order matters: the base fixture builds the camera, the camera is then connected, and only
  // after that are switch answers held.
  void SetUp() override {
    ZVBLETest::SetUp();
    camera = connectedCamera();
    camera_->setDefaultReply(BLESimulatedOperation::SetNotify, BLESimulatedReply::hold());
  }

  // Returns the object that identifies the observer. The caller has to keep it, since releasing it
  // ends the observation. Without updates a block that does nothing is passed, because observing
  // with a null update block is refused.
  std::shared_ptr<int> observe(Completion& completion, Updates* updates = nullptr) {
    auto observer = std::make_shared<int>();
    camera->observeNotificationForCharacteristicUUID(
        kResponse, kControlService, observer,
        updates ? updates->block() : [](std::optional<Bytes>, ErrorPtr) {}, completion.block());
    return observer;
  }
  void remove(const std::shared_ptr<int>& observer) {
    camera->removeObserverForCharacteristicUUID(kResponse, kControlService, observer);
  }
  // One observer came and left: notifications were switched on, and the switch-off is held.
  void switchOnThenLeave() {
    Completion first;
    auto observer = observe(first);
    settle();
    camera_->release(BLESimulatedOperation::SetNotify);
    remove(observer);
    // Now "on" and "off" have both been requested and the second is still unanswered, as holding
    // is the default reply.
    settle();
  }
  // The switch requests the platform got, "on" or "off", in order.
  std::vector<std::string> switches() const {
    std::vector<std::string> out;
    for (const auto& r : camera_->requests()) {
      // Discovery and other operations are skipped, so expectations stay valid whatever else the
      // connection needed.
      if (r.operation == BLESimulatedOperation::SetNotify) out.push_back(r.enable ? "on" : "off");
    }
    return out;
  }

  std::shared_ptr<ZVBLEPeripheralDevice> camera;
};

using Switches = std::vector<std::string>;

TEST_F(NotificationSwitchingTest, ObserversAddedWhileSwitchingOnShareOneRequestAndAllHearOfIt) {
  Completion a, b, c;
  auto oa = observe(a), ob = observe(b), oc = observe(c);
  settle();
  EXPECT_EQ(switches(), Switches{"on"});
  // The request has gone out but is unanswered, so none of the three may have been told yet.
  EXPECT_EQ(a.calls + b.calls + c.calls, 0);

  camera_->release(BLESimulatedOperation::SetNotify);
  settle();
  for (const Completion* done : {&a, &b, &c}) {
    EXPECT_EQ(done->calls, 1);
    EXPECT_FALSE(done->error);
  }

  // Once on, a new observer hears of it at once, with no request.
  Completion d;
  auto od = observe(d);
  settle();
  EXPECT_EQ(d.calls, 1);
  EXPECT_EQ(switches(), Switches{"on"});
}

TEST_F(NotificationSwitchingTest, TheLastObserverLeavingSwitchesOff) {
  // Replaces the fixture's held answers, as this test looks only at the count of observers and not
  // at timing.
  camera_->setDefaultReply(BLESimulatedOperation::SetNotify, BLESimulatedReply::succeed());
  Completion a, b;
  auto oa = observe(a), ob = observe(b);
  settle();
  remove(oa);
  settle();
  // One observer is left, so no "off" may be sent yet.
  EXPECT_EQ(switches(), Switches{"on"});
  remove(ob);
  settle();
  EXPECT_EQ(switches(), (Switches{"on", "off"}));
  EXPECT_FALSE(camera_->isNotifying(kResponse));
}

TEST_F(NotificationSwitchingTest, AnObserverArrivingDuringASwitchOffWaitsForItThenSwitchesOnAgain) {
  switchOnThenLeave();
  EXPECT_EQ(switches(), (Switches{"on", "off"}));

  Completion b;
  auto ob = observe(b);
  settle();
  EXPECT_EQ(switches(), (Switches{"on", "off"}));  // deferred behind the switch-off
  camera_->release(BLESimulatedOperation::SetNotify);
  settle();
  EXPECT_EQ(switches(), (Switches{"on", "off", "on"}));
  // The second "on" is held in its turn. The answer to the switch-off must not be taken for the
  // one this observer waits for.
  EXPECT_EQ(b.calls, 0);
  camera_->release(BLESimulatedOperation::SetNotify);
  settle();
  EXPECT_EQ(b.calls, 1);
  EXPECT_FALSE(b.error);
  EXPECT_TRUE(camera_->isNotifying(kResponse));
}

TEST_F(NotificationSwitchingTest, AFailedSwitchOnReachesEveryWaitingObserverAndTheNextOneAsksAgain) {
  Completion a, b;
  auto oa = observe(a), ob = observe(b);
  settle();
  // A single failed answer completes both waiting observers, each with the platform's own error.
  camera_->release(BLESimulatedOperation::SetNotify, bluetoothError(kBluetoothErrorUnknown));
  settle();
  EXPECT_EQ(describe(a.error), kBluetooth + " 0");
  EXPECT_EQ(describe(b.error), kBluetooth + " 0");

  Completion c;
  auto oc = observe(c);
  settle();
  // The second "on" shows that the failure left the switch off and no request pending. Otherwise
  // this observer would be told of success at once or wait forever.
  EXPECT_EQ(switches(), (Switches{"on", "on"}));
  camera_->release(BLESimulatedOperation::SetNotify);
  settle();
  EXPECT_EQ(c.calls, 1);
  EXPECT_FALSE(c.error);
  EXPECT_EQ(a.calls, 1);  // completions run once
}

struct FailedSwitchOffCase {
  const char* name;
  bool observerWaitsForTheAnswer;  // added before the switch-off's error comes back
};

void PrintTo(const FailedSwitchOffCase& c, std::ostream* os) { *os << c.name; }

class FailedSwitchOffTest : public NotificationSwitchingTest,
                            public ::testing::WithParamInterface<FailedSwitchOffCase> {};

// When a switch-off fails, the peripheral is still notifying. An observer that waited for the
// answer and one that comes later must therefore both succeed without another "on".
TEST_P(FailedSwitchOffTest, LeavesNotificationsOnAndLaterObserversAreServed) {
  switchOnThenLeave();

  Completion b;
  Updates updates;
  // Declared outside the branches, because the observer must live until the notification below.
  // For a given case just one of the two observe() calls runs.
  std::shared_ptr<int> ob;
  if (GetParam().observerWaitsForTheAnswer) ob = observe(b, &updates);
  settle();
  camera_->release(BLESimulatedOperation::SetNotify, bluetoothError(kBluetoothErrorUnknown));
  settle();
  if (!GetParam().observerWaitsForTheAnswer) ob = observe(b, &updates);
  settle();

  EXPECT_EQ(b.calls, 1);
  EXPECT_FALSE(b.error);
  EXPECT_EQ(switches(), (Switches{"on", "off"}));  // still on: nothing more to ask
  // A completion without error could still hide a dead subscription, so a real value is sent
  // through.
  camera_->notify(kResponse, bytesFromString("x"));
  settle();
  EXPECT_EQ(updates.values.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Timing, FailedSwitchOffTest,
                         ::testing::Values(FailedSwitchOffCase{"ObserverWaiting", true},
                                           FailedSwitchOffCase{"ObserverAfterwards", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(NotificationSwitchingTest, AReleasedObserverDropsOutSilentlyAndNotificationsStayOn) {
  camera_->setDefaultReply(BLESimulatedOperation::SetNotify, BLESimulatedReply::succeed());
  Completion a;
  Updates updates;
  auto oa = observe(a, &updates);
  settle();
  // Drops the last reference without removing the observer. The entry goes dead, yet no "off" is
  // sent: only an explicit removal switches notifications off.
  oa.reset();
  camera_->notify(kResponse, bytesFromString("x"));
  settle();
  EXPECT_TRUE(updates.values.empty());
  EXPECT_EQ(switches(), Switches{"on"});
  EXPECT_TRUE(camera_->isNotifying(kResponse));
}

}  // namespace
