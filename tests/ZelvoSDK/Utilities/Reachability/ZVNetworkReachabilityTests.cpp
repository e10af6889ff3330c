/*
 * Checks reachability, network monitors and the wait for an access point against a fake network.
 * Setting interface addresses changes what the code under test reads, and firing a change tells
 * its observers; the tests then drain the main queue by hand so that delegates and waits get their
 * results. A manual clock drives the timers, so time-outs pass without real waiting.
 */
#include "ZelvoSDK/classes/Utilities/Reachability/ZVNetworkReachability.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/Discovery/ZVIPNetworkMonitor.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkMonitorProvider.h"
#include "ZelvoSDK/classes/Camera/Status/ZVNetworkMonitorDelegate.h"
#include "ZelvoSDK/classes/Utilities/Reachability/ZVWiFiAccessPointReachability.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "support/FakeNetworkEnvironment.h"

namespace {

using test_support::ipv4;

constexpr unsigned kUp = IFF_UP | IFF_RUNNING | IFF_BROADCAST;
// A down interface keeps its address in the list and loses only IFF_UP and IFF_RUNNING, so
// reachability has to read the flags.
constexpr unsigned kDown = IFF_BROADCAST;

class ReachabilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = platform::ManualClock::install();
    network.install();
    setLink(true);
  }
  void TearDown() override {
    // Drained while the manual clock is still current, so deliveries left by one test do not run
    // in the next.
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(platform::Clock::system());
  }
  // The host's end of the USB link to a camera at 172.20.10.51, and loopback.
  void setLink(bool up) {
    network.interfaces->setAddresses(std::vector<platform::InterfaceAddress>{
        ipv4("lo", "127.0.0.1", "255.0.0.0", {}, IFF_UP | IFF_RUNNING | IFF_LOOPBACK),
        ipv4("usb0", "172.20.10.5", "255.255.255.0", "172.20.10.255", up ? kUp : kDown)});
  }
  void linkChanged(bool up) {
    // The addresses change before the notice is fired, so an observer that looks at once sees the
    // new state.
    setLink(up);
    network.changes->fire(platform::NetworkChange::Kind::Link, "usb0");
  }

  std::shared_ptr<platform::ManualClock> clock;
  test_support::FakeNetworkEnvironment network;
};

TEST_F(ReachabilityTest, TargetsAreReachableOverAnInterfaceThatIsUpAndHoldsTheirNetwork) {
  struct Case {
    const char* name;
    std::shared_ptr<ZVNetworkReachability> target;
    int64_t whenUp;
  };
  // The link's mask covers the first three octets, so targets ending in 51 and 9 on its network
  // are reachable and those on other networks are not. A pair also fails when its local address is
  // not held by an interface.
  const Case cases[] = {
      {"pair on the link", ZVNetworkReachability::createWithLocalAddress("172.20.10.5", "172.20.10.51"), 1},
      {"pair from another local address", ZVNetworkReachability::createWithLocalAddress("172.20.11.5", "172.20.10.51"), 0},
      {"pair to another network", ZVNetworkReachability::createWithLocalAddress("172.20.10.5", "172.20.11.51"), 0},
      {"address on the link", ZVNetworkReachability::createWithAddress("172.20.10.51"), 1},
      {"address elsewhere", ZVNetworkReachability::createWithAddress("10.5.5.9"), 0},
      {"host name that is an address", ZVNetworkReachability::createWithHostName("172.20.10.9"), 1},
      {"internet", ZVNetworkReachability::createForInternetConnection(), 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.target->currentReachabilityStatus(), c.whenUp) << c.name;
    EXPECT_FALSE(c.target->connectionRequired()) << c.name;
  }
  setLink(false);
  // The targets made while the link was up are asked again, so the status must be read afresh and
  // not kept from creation.
  for (const auto& c : cases) EXPECT_EQ(c.target->currentReachabilityStatus(), 0) << c.name << " (link down)";
}

TEST_F(ReachabilityTest, UnreadableInterfacesAnswerNotReachable) {
  // nullopt stands for a failed read, as distinct from a list that was read and is empty.
  network.interfaces->setAddresses(std::nullopt);
  auto reachability = ZVNetworkReachability::createWithAddress("172.20.10.51");
  EXPECT_FALSE(reachability->reachabilityFlags());
  EXPECT_EQ(reachability->currentReachabilityStatus(), 0);
  // 0x2 decides the answer: together with 0x4 it gives 1, while 0x4 alone gives 0.
  EXPECT_EQ(ZVNetworkReachability::networkStatusForFlags(0x2 | 0x4), 1);
  EXPECT_EQ(ZVNetworkReachability::networkStatusForFlags(0x4), 0);
}

TEST_F(ReachabilityTest, StartingTwiceWatchesOnce) {
  auto reachability = ZVNetworkReachability::createWithAddress("172.20.10.51");
  EXPECT_TRUE(reachability->startMonitoring());
  EXPECT_TRUE(reachability->startMonitoring());
  EXPECT_EQ(network.changes->observerCount(), 1u);
  reachability->stopMonitoring();
  EXPECT_EQ(network.changes->observerCount(), 0u);
  reachability->startMonitoring();
  reachability.reset();  // going away stops it
  EXPECT_EQ(network.changes->observerCount(), 0u);
}

class RecordingDelegate : public ZVNetworkMonitorDelegate {
 public:
  void networkDidChange(const std::shared_ptr<ZVNetworkMonitor>& monitor, bool reachable) override {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    // Kept only to compare identity; the raw pointer does not keep the monitor alive.
    changes.push_back(monitor.get());
    states.push_back(reachable);
  }
  std::vector<ZVNetworkMonitor*> changes;
  std::vector<bool> states;
};

TEST_F(ReachabilityTest, TheIPMonitorTellsItsDelegateOnTheMainQueueWhenTheLinkGoesAndComes) {
  auto monitor = ZVNetworkMonitorProvider::networkMonitorWithLocalAddress("172.20.10.5", "172.20.10.51");
  ASSERT_TRUE(monitor);
  auto delegate = std::make_shared<RecordingDelegate>();
  monitor->setDelegate(delegate);
  EXPECT_FALSE(monitor->isRunning());
  monitor->start();
  EXPECT_TRUE(monitor->isRunning());

  network.changes->fire();  // a change that leaves the pair as it was
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(delegate->changes.empty());

  linkChanged(false);
  EXPECT_TRUE(delegate->changes.empty());  // delivered on the main queue, not on the source's thread
  // Drained before the link returns, so the loss is delivered on its own and the states come in
  // order, false then true.
  platform::DispatchQueue::drainMain();
  linkChanged(true);
  platform::DispatchQueue::drainMain();
  ASSERT_EQ(delegate->changes.size(), 2u);
  EXPECT_EQ(delegate->changes[0], monitor.get());
  EXPECT_EQ(delegate->states, (std::vector<bool>{false, true}));

  monitor->stop();
  EXPECT_FALSE(monitor->isRunning());
  // After stop() the same change must no longer reach the delegate, so the count stays at two.
  linkChanged(false);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->changes.size(), 2u);
}

TEST_F(ReachabilityTest, AMonitorWithoutDelegateOrWhoseDelegateIsGoneCallsNobody) {
  auto monitor = ZVIPNetworkMonitor::create("172.20.10.5", "172.20.10.51");
  monitor->start();
  linkChanged(false);
  platform::DispatchQueue::drainMain();
  auto delegate = std::make_shared<RecordingDelegate>();
  monitor->setDelegate(delegate);
  // This was the test's only owning reference: the monitor must hold its delegate weakly, or
  // delegate() below would still return it.
  delegate.reset();
  linkChanged(true);
  platform::DispatchQueue::drainMain();  // nothing to call, nothing crashes
  EXPECT_FALSE(monitor->delegate());
}

TEST_F(ReachabilityTest, TheProviderHasNoWiFiMonitorsOnThisHost) {
  EXPECT_FALSE(ZVNetworkMonitorProvider::cameraWiFiMonitor());
  EXPECT_FALSE(ZVNetworkMonitorProvider::cameraWiFiMonitorWithScanInterval(2.0));
  EXPECT_FALSE(ZVNetworkMonitorProvider::WiFiMACAddressMonitor());
}

struct Outcome {
  int calls = 0;
  platform::ErrorPtr error;
  // The block captures this, so the Outcome must stay where it is until the wait has ended.
  ZVWiFiAccessPointReachability::Completion block() {
    return [this](ZVWiFiAccessPointReachability&, platform::ErrorPtr e) {
      ++calls;
      error = std::move(e);
    };
  }
};

TEST_F(ReachabilityTest, AnAccessPointAlreadyReachableCompletesAtOnceAndOnlyOnce) {
  auto wait = ZVWiFiAccessPointReachability::create("172.20.10.51");
  Outcome outcome;
  wait->startMonitoringWithTimeout(5, outcome.block());
  // No drain precedes this check, so the completion has run inside the start call itself.
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(clock->pendingCount(), 0u);  // no timer
  wait->stopMonitoring();
  EXPECT_EQ(outcome.calls, 1);
}

TEST_F(ReachabilityTest, AnAccessPointThatBecomesReachableEndsTheWaitWithoutError) {
  setLink(false);
  auto wait = ZVWiFiAccessPointReachability::create("172.20.10.51");
  Outcome outcome;
  wait->startMonitoringWithTimeout(5, outcome.block());
  EXPECT_EQ(outcome.calls, 0);
  linkChanged(true);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(outcome.calls, 1);
  EXPECT_FALSE(outcome.error);
  // Ten seconds pass the five-second limit, so a timer left behind would make a second call.
  clock->advance(std::chrono::seconds(10));  // the timer went with the wait
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(outcome.calls, 1);
}

TEST_F(ReachabilityTest, AnUnreachableAccessPointEndsWithError3AtItsTimeOutOrWhenTheCallerStops) {
  struct Case {
    double timeout;
    bool endsByItself;  // within the first hour
  };
  for (const Case c : {Case{5, true}, Case{0, false}}) {
    setLink(false);
    auto wait = ZVWiFiAccessPointReachability::create("172.20.10.51");
    Outcome outcome;
    wait->startMonitoringWithTimeout(c.timeout, outcome.block());
    // A time-out of 0 sets no timer and the wait stays open until the caller stops it; 5 sets one.
    EXPECT_EQ(clock->pendingCount(), c.endsByItself ? 1u : 0u) << c.timeout;
    if (c.endsByItself) {
      // One millisecond short of five seconds, where the wait must still be open.
      clock->advance(std::chrono::milliseconds(4999));
      platform::DispatchQueue::drainMain();
      EXPECT_EQ(outcome.calls, 0);
    }
    clock->advance(std::chrono::hours(1));
    platform::DispatchQueue::drainMain();
    EXPECT_EQ(outcome.calls, c.endsByItself ? 1 : 0) << c.timeout;
    // The timed wait has already ended, so this adds no call; for the open one it makes the first
    // call, with the same time-out error.
    wait->stopMonitoring();
    ASSERT_EQ(outcome.calls, 1) << c.timeout;  // once, whoever ends it
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->domain(), ZVSDKErrorDomain);
    EXPECT_EQ(outcome.error->code(), ZVSDKErrorCodeTimeout);
  }
}

}  // namespace
