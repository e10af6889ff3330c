/*
 * Connects a legacy link to a camera simulator on loopback and checks which requests that takes.
 * Connecting first fetches a password from "/morvek/sd" and then powers on through "/morvek/PW"
 * with it; the link is ready only once both have succeeded. Each test scripts the simulator's
 * answers before it calls connect() and reads the request log afterwards. Replies take real time
 * while timeouts follow the test's clock, so connect() has to move both along.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVLegacyConnectable.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Camera/Status/ZVLegacyStatusUpdater.h"
#include "tests/ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"
#include "tools/CameraHTTPSimulator.h"

namespace {

using test_support::SimulatedResponse;

class LegacyConnectableTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    simulator.setLegacyPassword(ZVLegacyCommandSender::defaultPassword());
    auto session = ZVHTTPCameraClient::defaultSessionConfiguration();
    // The clock must be in the session before create() takes it; timeouts then expire only as the
    // test advances it. Both ports are the simulator's, so command and status traffic end up in
    // one log.
    session.timeoutClock = clock;
    connectable = ZVLegacyConnectable::create("D6:32:60:0A:BC:0D", "127.0.0.1", simulator.port(), simulator.port(), session);
  }
  // Connects, running the main queue (and the clock, for the password command's resends).
  platform::ErrorPtr connect() {
    // A null error means success, so a separate flag is needed to tell a finished connect from one
    // still running.
    bool done = false;
    platform::ErrorPtr result;
    connectable->connectWithCompletionBlock([&](platform::ErrorPtr error) {
      done = true;
      result = std::move(error);
    });
    // Each resend waits a second on the test's clock; the replies take real (loopback) time.
    for (int i = 0; i < 40 && !platform::DispatchQueue::runMainUntil([&] { return done; }, std::chrono::milliseconds(100));
         ++i) {
      clock->advance(std::chrono::seconds(1));
    }
    // The loop gives up after 40 turns of 100 ms, about 4 seconds of real time and 40 seconds on
    // the test's clock.
    EXPECT_TRUE(done);
    return result;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> list;
    for (const auto& r : simulator.requests()) list.push_back(r.path + " t=" + r.queryValue("t").value_or(""));
    return list;
  }

  test_support::CameraHTTPSimulator simulator;
  std::shared_ptr<ZVLegacyConnectable> connectable;
};

TEST_F(LegacyConnectableTest, ConnectingFetchesThePasswordPowersOnAndThenNeedsNoTraffic) {
  simulator.route("/morvek/sd", [](const test_support::SimulatedRequest&) {
    // The reply is a zero byte, the length 6 and then the six characters of the password, which
    // must turn up below as "secret".
    return SimulatedResponse::bytes({0, 6, 's', 'e', 'c', 'r', 'e', 't'});
  });
  simulator.route("/morvek/PW", [](const test_support::SimulatedRequest& request) {
    // The camera now takes only the accessory's own password.
    return request.queryValue("t") == "secret" ? SimulatedResponse::bytes({0}) : SimulatedResponse::empty(403);
  });
  EXPECT_FALSE(connect());
  EXPECT_TRUE(connectable->isReady());
  const auto sent = paths();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].rfind("/morvek/sd", 0), 0u);
  EXPECT_EQ(sent[1], "/morvek/PW t=secret");
  // The fetched password must reach both senders, or status requests would go on using the old
  // one.
  EXPECT_EQ(std::static_pointer_cast<ZVLegacyCommandSender>(connectable->commandSender())->password(), "secret");
  EXPECT_EQ(connectable->statusCommandSender()->password(), "secret");
  // A link that is already ready completes without sending anything: the count stays at the two
  // requests of the first connect.
  EXPECT_FALSE(connect());
  EXPECT_EQ(simulator.requestCount(), 2u);
  auto updater = connectable->statusUpdater();
  ASSERT_TRUE(updater);
  EXPECT_EQ(connectable->statusUpdater(), updater);
  EXPECT_EQ(std::static_pointer_cast<ZVLegacyStatusUpdater>(updater)->commandSender(), connectable->statusCommandSender());
}

TEST_F(LegacyConnectableTest, AFailedPasswordFetchLeavesItNotReadyAndAFailedPowerOnKeepsItSo) {
  simulator.respond("/morvek/sd", SimulatedResponse::empty(500));
  EXPECT_TRUE(connect());
  EXPECT_FALSE(connectable->isReady());
  // The fetch now succeeds with the one-character password "p", so the second connect gets as far
  // as power-on and fails there instead.
  simulator.respond("/morvek/sd", SimulatedResponse::bytes({0, 1, 'p'}));
  simulator.respond("/morvek/PW", SimulatedResponse::empty(500));
  EXPECT_TRUE(connect());
  EXPECT_FALSE(connectable->isReady());
}

TEST_F(LegacyConnectableTest, WithoutAddressThereIsNoSenderAndConnectSaysSo) {
  auto empty = ZVLegacyConnectable::create("D6:32:60:0A:BC:0D", "", 80, 8080);
  EXPECT_FALSE(empty->commandSender());
  EXPECT_FALSE(empty->statusCommandSender());
  EXPECT_FALSE(empty->statusUpdater());
  EXPECT_EQ(empty->identifier(), "D6:32:60:0A:BC:0D");
  EXPECT_NE(empty->description().find("identifier: D6:32:60:0A:BC:0D, properties: (null)>"), std::string::npos);
  // connect() works on the fixture's member, so the link without an address has to replace it
  // first.
  connectable = empty;
  const auto error = connect();
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), 4);
}

}  // namespace
