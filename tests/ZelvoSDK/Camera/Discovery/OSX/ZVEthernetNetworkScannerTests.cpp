/*
 * Checks which interface addresses count as a camera link, and then how the scanner asks the
 * cameras behind them and reports the answers. The address rules are tested as plain tables,
 * without any network. The other tests run a scanner on a fake interface list and change notifier,
 * with its connections led to a simulator on loopback. Each sets the addresses, starts the scanner
 * or fires a change, and drives the main queue until the recording delegate holds enough events.
 * Timeouts follow the manual clock.
 */
#include "ZelvoSDK/classes/Camera/Discovery/OSX/ZVEthernetNetworkScanner.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "support/FakeNetworkEnvironment.h"
#include "tests/ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"
#include "tools/CameraHTTPSimulator.h"

namespace {

using test_support::ipv4;
using test_support::SimulatedResponse;
using Candidates = std::vector<std::tuple<std::string, std::string, std::string>>;

// Turns interfaces into (name, local address, remote address) rows that compare with ==. An absent
// list gives no rows, the same as an empty one, so the absent case needs a check of its own.
Candidates table(const std::optional<std::vector<ZVEthernetInterface>>& interfaces) {
  Candidates rows;
  for (const auto& i : interfaces.value_or(std::vector<ZVEthernetInterface>{})) {
    rows.emplace_back(i.name(), i.localAddress(), i.remoteAddress());
  }
  return rows;
}

TEST(ZVEthernetNetworkScannerTest, CandidateInterfacesAreWired172Dot2xAddressesWithTheCameraAt51) {
  struct Case {
    const char* name;
    std::vector<platform::InterfaceAddress> addresses;
    Candidates expected;
  };
  // Wi-Fi is recognised by interface name alone: the wlan0 case has the same address as the wired
  // one and still gives nothing.
  const std::vector<std::string> wifi{"wlan0"};
  const Case cases[] = {
      {"wired", {ipv4("usb0", "172.20.10.5")}, {{"usb0", "172.20.10.5", "172.20.10.51"}}},
      {"wi-fi", {ipv4("wlan0", "172.20.10.5")}, {}},
      {"second octet 2", {ipv4("usb0", "172.2.0.9")}, {{"usb0", "172.2.0.9", "172.2.0.51"}}},
      {"second octet 255", {ipv4("usb0", "172.255.3.4")}, {{"usb0", "172.255.3.4", "172.255.3.51"}}},
      {"172.16", {ipv4("usb0", "172.16.0.2")}, {}},
      {"172.30 (3 first)", {ipv4("usb0", "172.30.1.1")}, {}},
      {"172.31", {ipv4("usb0", "172.31.0.1")}, {}},
      {"private 192.168", {ipv4("usb0", "192.168.1.5")}, {}},
      {"172 not first", {ipv4("usb0", "10.172.20.1")}, {}},
      {"1172", {ipv4("usb0", "1172.20.10.5")}, {}},
      {"IPv6", {{"usb0", AF_INET6, "fe80::172:20", {}, {}, IFF_UP}}, {}},
      {"two on one interface",
       {ipv4("usb0", "172.20.10.5"), ipv4("usb0", "172.21.4.7")},
       {{"usb0", "172.20.10.5", "172.20.10.51"}, {"usb0", "172.21.4.7", "172.21.4.51"}}},
      {"system order kept",
       {ipv4("usb1", "172.28.1.2"), ipv4("lo", "127.0.0.1"), ipv4("usb0", "172.20.10.5")},
       {{"usb1", "172.28.1.2", "172.28.1.51"}, {"usb0", "172.20.10.5", "172.20.10.51"}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table(ZVEthernetNetworkScanner::cameraEthernetInterfaces(c.addresses, wifi)), c.expected) << c.name;
  }
  // A list that could not be read stays absent and does not become an empty list of candidates.
  EXPECT_FALSE(ZVEthernetNetworkScanner::cameraEthernetInterfaces(std::nullopt, wifi));
}

// The loopback rule takes only the loopback address it was given, and only when that is loopback.
TEST(ZVEthernetNetworkScannerTest, TheLoopbackRuleTakesOnlyItsOwnLoopbackAddress) {
  struct Case {
    const char* name;
    // The address handed to the rule, separate from the addresses the host has; the cases vary the
    // two independently.
    const char* ruleAddress;
    std::vector<platform::InterfaceAddress> addresses;
    Candidates expected;
  };
  const Case cases[] = {
      {"its address", "127.0.0.1", {ipv4("lo", "127.0.0.1")}, {{"lo", "127.0.0.1", "127.0.0.1"}}},
      {"another loopback address", "127.0.0.2", {ipv4("lo", "127.0.0.1"), ipv4("lo", "127.0.0.2")},
       {{"lo", "127.0.0.2", "127.0.0.2"}}},
      {"USB links are not taken", "127.0.0.1", {ipv4("usb0", "172.20.10.5"), ipv4("lo", "127.0.0.1")},
       {{"lo", "127.0.0.1", "127.0.0.1"}}},
      {"not loopback", "172.20.10.5", {ipv4("usb0", "172.20.10.5")}, {}},
      {"not an address", "localhost", {ipv4("lo", "127.0.0.1")}, {}},
      {"IPv6 loopback", "::1", {{"lo", AF_INET6, "::1", {}, {}, IFF_UP}}, {}},
      {"Wi-Fi still left out", "127.0.0.1", {ipv4("wlan0", "127.0.0.1")}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(table(ZVEthernetNetworkScanner::cameraEthernetInterfaces(
                  c.addresses, {"wlan0"}, ZVEthernetNetworkScanner::loopbackCameraRule(c.ruleAddress))),
              c.expected)
        << c.name;
  }
}

// Keeps additions and removals in one list, so that tests can check their order as well as their
// number.
class RecordingScannerDelegate : public ZVNetworkScannerDelegate {
 public:
  struct Event {
    bool added;
    std::shared_ptr<ZVEthernetScanResult> result;
    // How many requests the scanner had open at the moment of the callback, which shows whether a
    // request went out before or after the report.
    size_t sendersThen;
  };
  void scannerDidAddScanResult(const std::shared_ptr<ZVNetworkScanner>& scanner,
                               const std::shared_ptr<ZVScanResult>& result) override {
    record(true, scanner, result);
  }
  void scannerDidRemoveScanResult(const std::shared_ptr<ZVNetworkScanner>& scanner,
                                  const std::shared_ptr<ZVScanResult>& result) override {
    record(false, scanner, result);
  }
  std::vector<Event> events;

 private:
  void record(bool added, const std::shared_ptr<ZVNetworkScanner>& scanner, const std::shared_ptr<ZVScanResult>& result) {
    auto ethernet = std::dynamic_pointer_cast<ZVEthernetScanResult>(result);
    // A failed assertion only leaves record(), so a result of the wrong type is marked as a
    // failure and is missing from the events.
    ASSERT_TRUE(ethernet);
    events.push_back({added, ethernet, std::static_pointer_cast<ZVEthernetNetworkScanner>(scanner)->commandSenderCount()});
  }
};

// The scanner against the camera simulator on loopback: the fake host's USB links lead there.
class EthernetScannerTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    auto session = ZVHTTPCameraClient::defaultSessionConfiguration();
    // Request timeouts follow the manual clock, so a stalled reply does not time out unless the
    // test moves the clock.
    session.timeoutClock = clock;
    for (const char* camera : {"172.20.10.51", "172.20.11.51", "172.28.1.51"}) {
      session.connectTo.push_back(std::string(camera) + ":80:127.0.0.1:" + std::to_string(simulator.port()));
    }
    scanner = ZVEthernetNetworkScanner::create({network.interfaces, network.changes, 80, session});
    scanner->setDelegate(delegate);
  }
  void TearDown() override {
    // The scanner stops first, while the simulator and the fakes it uses are still there.
    scanner->stop();
    HTTPTest::TearDown();
  }
  void setAddresses(std::vector<platform::InterfaceAddress> addresses) {
    network.interfaces->setAddresses(std::move(addresses));
  }
  // usb0's camera answers only once released: the scanner starts and its request waits.
  void startWithASlowCamera() {
    setAddresses({ipv4("usb0", "172.20.10.5")});
    simulator.respond("/zv/zvControl/info",
                      SimulatedResponse::json(R"({"info":{"model_number":21,"serial_number":"C3461324698765"}})")
                          .with(SimulatedResponse::Delivery::Stall));
    scanner->start();
    // Returns once the request has reached the simulator, so it is certain to be under way. An
    // assertion here leaves only this helper, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(simulator.waitForStalled(1));
  }
  bool waitForEvents(size_t count) {
    // Satisfied by more events than asked for, so tests that allow no extra event also check the
    // exact size.
    return waitMain([&] { return delegate->events.size() >= count; });
  }
  std::vector<std::string> requestedHosts() {
    std::vector<std::string> hosts;
    for (const auto& r : simulator.requests()) hosts.push_back(r.header("Host").value_or("") + r.path);
    return hosts;
  }

  test_support::FakeNetworkEnvironment network;
  test_support::CameraHTTPSimulator simulator;
  std::shared_ptr<RecordingScannerDelegate> delegate = std::make_shared<RecordingScannerDelegate>();
  std::shared_ptr<ZVEthernetNetworkScanner> scanner;
};

TEST_F(EthernetScannerTest, AnsweringCameraIsReportedWithItsIdentifierAndConnectable) {
  // Both addresses fit the camera pattern, so only the wireless name set below can keep wlan0 from
  // being asked.
  setAddresses({ipv4("usb0", "172.20.10.5"), ipv4("wlan0", "172.20.11.5")});
  network.interfaces->setWirelessInterfaceNames({"wlan0"});
  scanner->start();
  EXPECT_TRUE(scanner->isScanning());
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(requestedHosts(), (std::vector<std::string>{"172.20.10.51/zv/zvControl/info"}));
  const auto& event = delegate->events[0];
  EXPECT_TRUE(event.added);
  EXPECT_EQ(event.result->identifier(), "218765");  // model 21, serial ending 8765
  EXPECT_EQ(event.result->model(), 21u);
  EXPECT_EQ(event.result->networkType(), ZVNetworkTypeWiFi);
  EXPECT_FALSE(event.result->resolver());
  EXPECT_TRUE(event.result->extraAttributes().isDictionary());
  ASSERT_TRUE(event.result->version());
  EXPECT_EQ(event.result->version()->fullVersionStringValue(), "ZV21.01.01.10.00");
  const auto connectable = event.result->ethernetConnectable();
  ASSERT_TRUE(connectable);
  EXPECT_EQ(connectable->localAddress(), "172.20.10.5");
  EXPECT_EQ(connectable->remoteAddress(), "172.20.10.51");
  EXPECT_EQ(connectable->port(), 80);
  EXPECT_EQ(connectable->macAddress(), "0641690ABC0D");  // the info's MAC rule for model 21
  // Results and interfaces are both looked up by interface name.
  EXPECT_EQ(scanner->scanResults().count("usb0"), 1u);
  EXPECT_EQ(scanner->interfaces().count("usb0"), 1u);
}

// With the loopback rule the scanner asks the camera on the loopback address itself, and its
// connectable leads there.
TEST_F(EthernetScannerTest, WithTheLoopbackRuleTheCameraOnLoopbackIsFound) {
  ZVEthernetNetworkScanner::Configuration configuration{network.interfaces, network.changes, simulator.port(),
                                                        std::nullopt};
  configuration.cameraAddressRule = ZVEthernetNetworkScanner::loopbackCameraRule("127.0.0.1");
  scanner = ZVEthernetNetworkScanner::create(configuration);
  scanner->setDelegate(delegate);
  setAddresses({ipv4("usb0", "172.20.10.5"), ipv4("lo", "127.0.0.1")});
  scanner->start();
  ASSERT_TRUE(waitForEvents(1));
  // The Host header carries the port here because it is not 80.
  EXPECT_EQ(requestedHosts(), (std::vector<std::string>{"127.0.0.1:" + std::to_string(simulator.port()) +
                                                        "/zv/zvControl/info"}));
  const auto connectable = delegate->events[0].result->ethernetConnectable();
  ASSERT_TRUE(connectable);
  EXPECT_EQ(connectable->localAddress(), "127.0.0.1");
  EXPECT_EQ(connectable->remoteAddress(), "127.0.0.1");
  EXPECT_EQ(connectable->port(), simulator.port());
}

TEST_F(EthernetScannerTest, AnAddressChangeAsksTheNewAddressFirstThenReportsTheOldResultRemoved) {
  setAddresses({ipv4("usb0", "172.20.10.5")});
  scanner->start();
  ASSERT_TRUE(waitForEvents(1));
  const auto old = delegate->events[0].result;

  // The interface keeps its name and only its address changes, which has to count as a new camera
  // and not as a known one.
  setAddresses({ipv4("usb0", "172.20.11.5")});
  network.changes->fire();
  // Three in all: the first addition, the removal of the old result, and the addition at the new
  // address.
  ASSERT_TRUE(waitForEvents(3));
  // The removal was reported once the new request had gone out (the old one had ended).
  EXPECT_FALSE(delegate->events[1].added);
  EXPECT_EQ(delegate->events[1].result, old);
  EXPECT_EQ(delegate->events[1].sendersThen, 1u);
  EXPECT_TRUE(delegate->events[2].added);
  EXPECT_EQ(delegate->events[2].result->ethernetConnectable()->remoteAddress(), "172.20.11.51");
  EXPECT_EQ(requestedHosts().back(), "172.20.11.51/zv/zvControl/info");
}

TEST_F(EthernetScannerTest, AnUnansweredInterfaceIsAskedAgainOnTheNextChangeOnly) {
  setAddresses({ipv4("usb0", "172.20.10.5")});
  // An error status stands in for a camera that gives no usable answer.
  simulator.respond("/zv/zvControl/info", SimulatedResponse::empty(500));
  scanner->start();
  ASSERT_TRUE(simulator.waitForRequests(1));
  // The failed request's sender is let go once its reply is in.
  ASSERT_TRUE(waitMain([&] { return scanner->commandSenderCount() == 0; }));
  clock->advance(std::chrono::seconds(60));  // no timer asks sooner
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(simulator.requestCount(), 1u);
  // An interface whose request failed is not kept as known, and so the next change asks it again.
  EXPECT_TRUE(scanner->interfaces().empty());

  simulator.route("/zv/zvControl/info", [](const test_support::SimulatedRequest&) {
    return SimulatedResponse::json(R"({"info":{"model_number":7,"serial_number":"C3441120A1B2"}})");
  });
  network.changes->fire(platform::NetworkChange::Kind::Link);
  ASSERT_TRUE(waitForEvents(1));
  // The identifier is the model number in two digits followed by the last four serial characters,
  // so model 7 with ...A1B2 gives "07A1B2".
  EXPECT_EQ(delegate->events[0].result->identifier(), "07A1B2");
  EXPECT_FALSE(delegate->events[0].result->displayName());  // model 7 is not in the table

  // Known and unchanged: left alone.
  network.changes->fire();
  platform::DispatchQueue::drainMain();
  // The failed request and the answered one; the last change added none.
  EXPECT_EQ(simulator.requestCount(), 2u);
  EXPECT_EQ(delegate->events.size(), 1u);
}

TEST_F(EthernetScannerTest, RepliesAfterStopAreIgnoredAndTheTablesKeptUntilTheNextStart) {
  setAddresses({ipv4("usb0", "172.20.10.5"), ipv4("usb1", "172.28.1.2")});
  simulator.route("/zv/zvControl/info", [](const test_support::SimulatedRequest& request) {
    // The camera behind usb1 holds its reply back while usb0's answers, so stop() meets one
    // finished result and one open request.
    if (request.header("Host") == "172.28.1.51") return SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::Stall);
    return SimulatedResponse::json(R"({"info":{"model_number":55,"serial_number":"C3441120A1B2"}})");
  });
  scanner->start();
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_TRUE(simulator.waitForStalled(1));
  // Both waits above are needed first: without them stop() could come before usb0's result or
  // before usb1's request had arrived.
  scanner->stop();
  EXPECT_FALSE(scanner->isScanning());
  EXPECT_FALSE(scanner->isMonitoringNetwork());
  simulator.releaseStalled();
  ASSERT_TRUE(waitMain([&] { return simulator.stalledCount() == 0; }));
  clock->advance(std::chrono::seconds(1));
  platform::DispatchQueue::drainMain();
  network.changes->fire();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->events.size(), 1u);  // no removal on stop, nothing after it
  EXPECT_EQ(scanner->scanResults().size(), 1u);
  // A reply that comes after stop() is not reported, yet it still has to release its sender.
  ASSERT_TRUE(waitMain([&] { return scanner->commandSenderCount() == 0; })) << "both replies ended their requests";
  scanner->start();
  // Read straight after start() without driving the main queue, so both new requests must exist by
  // the time start() returns.
  EXPECT_EQ(scanner->commandSenderCount(), 2u);  // emptied, then both asked again
}

// A camera that takes its time: changes meanwhile send no second request, and its one answer is
// reported once.
TEST_F(EthernetScannerTest, OneRequestPerInterfaceIsUnderWayAndItsAnswerIsReportedOnce) {
  ASSERT_NO_FATAL_FAILURE(startWithASlowCamera());
  network.changes->fire();
  // A second kind of change, since neither kind may start another request while one is open.
  network.changes->fire(platform::NetworkChange::Kind::Link);
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(simulator.requestCount(), 1u);
  EXPECT_EQ(scanner->commandSenderCount(), 1u);

  simulator.releaseStalled();
  ASSERT_TRUE(waitForEvents(1));
  ASSERT_TRUE(waitMain([&] { return scanner->commandSenderCount() == 0; }));
  // The interface is known by now, so this change must leave it alone too; before the answer it
  // was the open request that held a second one back.
  network.changes->fire();
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->events.size(), 1u);
  EXPECT_EQ(simulator.requestCount(), 1u);
}

// The interface goes away while its camera is being asked: the request goes with it, and
// whatever comes back for it reports nothing.
TEST_F(EthernetScannerTest, ARequestForAVanishedInterfaceIsDroppedAndReportsNothing) {
  ASSERT_NO_FATAL_FAILURE(startWithASlowCamera());
  // An empty list that was read successfully, as opposed to the unreadable list in a later test.
  setAddresses({});
  network.changes->fire();
  platform::DispatchQueue::drainMain();
  // The sender is gone before the camera has answered, so the request is dropped by the change and
  // not ended by a reply.
  EXPECT_EQ(scanner->commandSenderCount(), 0u);

  simulator.releaseStalled();
  // The log line proves that the late reply really came in. Without this wait the checks below
  // could pass merely because nothing had arrived yet.
  ASSERT_TRUE(waitMain([&] {
    for (const auto& line : loggedLines()) {
      if (line.find("Camera Info response") != std::string::npos) return true;
    }
    return false;
  }));
  platform::DispatchQueue::drainMain();
  EXPECT_TRUE(delegate->events.empty());
  EXPECT_TRUE(scanner->scanResults().empty());
  EXPECT_TRUE(scanner->interfaces().empty());
}

TEST_F(EthernetScannerTest, VanishedInterfacesAreReportedRemovedAndUnreadableListsRemoveAll) {
  setAddresses({ipv4("usb0", "172.20.10.5"), ipv4("usb1", "172.28.1.2")});
  scanner->start();
  ASSERT_TRUE(waitForEvents(2));
  // usb1 stays in the list unchanged, so exactly one removal is expected, the one for usb0.
  network.interfaces->setAddresses(std::vector<platform::InterfaceAddress>{ipv4("usb1", "172.28.1.2")});
  network.changes->fire();
  ASSERT_TRUE(waitForEvents(3));
  EXPECT_FALSE(delegate->events[2].added);
  EXPECT_EQ(delegate->events[2].result->ethernetConnectable()->localAddress(), "172.20.10.5");
  // Goes past the fixture's helper, which takes only a real list. An unreadable list counts as no
  // interfaces at all, so usb1's result is removed as well.
  network.interfaces->setAddresses(std::nullopt);
  network.changes->fire();
  ASSERT_TRUE(waitForEvents(4));
  EXPECT_FALSE(delegate->events[3].added);
  EXPECT_TRUE(scanner->scanResults().empty());
  EXPECT_TRUE(scanner->interfaces().empty());
}

TEST_F(EthernetScannerTest, AReplyWithoutFourSerialCharactersIsDroppedAndLogged) {
  setAddresses({ipv4("usb0", "172.20.10.5")});
  simulator.route("/zv/zvControl/info", [](const test_support::SimulatedRequest&) {
    // "A1B" has three characters, one short of the four the identifier needs.
    return SimulatedResponse::json(R"({"info":{"model_number":21,"serial_number":"A1B"}})");
  });
  scanner->start();
  // The dropped reply causes no event, so the log line is the only sign that it has been handled.
  ASSERT_TRUE(waitMain([&] {
    for (const auto& line : loggedLines()) {
      if (line.find("without a usable serial number") != std::string::npos) return true;
    }
    return false;
  }));
  EXPECT_TRUE(delegate->events.empty());
  EXPECT_TRUE(scanner->interfaces().empty());
}

TEST_F(EthernetScannerTest, TheReplyIsLoggedWithoutSerialAndMACBelowTrace) {
  setAddresses({ipv4("usb0", "172.20.10.5")});
  // The same camera is asked once at debug level and once at trace level, which gives one logged
  // reply for each.
  ZVSDKLog::setLevel(ZVSDKLogLevelDebug, static_cast<uint64_t>(ZVLOG_ZelvoSDK_Camera_Scanner));
  scanner->start();
  ASSERT_TRUE(waitForEvents(1));
  scanner->stop();
  ZVSDKLog::setLevel(ZVSDKLogLevelTrace, static_cast<uint64_t>(ZVLOG_ZelvoSDK_Camera_Scanner));
  // Starting again empties the tables, so the camera counts as new and is asked and reported once
  // more. stop() reports no removal, hence the second event is this addition.
  scanner->start();
  ASSERT_TRUE(waitForEvents(2));
  std::vector<std::string> replies;
  for (const auto& line : loggedLines()) {
    if (line.find("Camera Info response") != std::string::npos) replies.push_back(line);
  }
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].find("C3461324698765"), std::string::npos);
  EXPECT_EQ(replies[0].find("0441690abc0d"), std::string::npos);
  // The rest of the reply stays readable at debug level; the private values are left out, not the
  // whole line.
  EXPECT_NE(replies[0].find("SIMCAM"), std::string::npos);
  // At trace level the serial number does appear, which also shows that its absence above was no
  // accident of the reply.
  EXPECT_NE(replies[1].find("C3461324698765"), std::string::npos);
}

TEST_F(EthernetScannerTest, StartingTwiceChangesNothingAndReleasingStops) {
  setAddresses({ipv4("usb0", "172.20.10.5")});
  scanner->start();
  scanner->start();
  ASSERT_TRUE(waitForEvents(1));
  EXPECT_EQ(simulator.requestCount(), 1u);
  // The second start() neither asks the camera again nor registers for changes a second time.
  EXPECT_EQ(network.changes->observerCount(), 1u);
  // This has to be the last reference: the observer count falls to zero only if nothing else, such
  // as the notifier, keeps the scanner alive.
  scanner.reset();
  EXPECT_EQ(network.changes->observerCount(), 0u);
  // TearDown calls stop() through this pointer, so a fresh, unstarted scanner takes the released
  // one's place.
  scanner = ZVEthernetNetworkScanner::create({network.interfaces, network.changes, 80, std::nullopt});
}

}  // namespace
