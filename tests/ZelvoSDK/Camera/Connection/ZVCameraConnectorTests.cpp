/*
 * Checks how a connector turns a connection request into exactly one outcome: a camera, or an
 * error in the SDK's domain that usually carries the cause underneath. A test scripts one or more
 * fake links, hands them to the connector in a request and runs the main queue until the recording
 * delegate has been told. The fakes count connects, disconnects, finishes and commands, so a test
 * can also tell which steps were taken or left out. Link attempts are answered on a global queue
 * and commands on the main queue, so the connector has to bring its steps together itself. The
 * last test uses no fakes and connects to the HTTP simulator over loopback.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraConnector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Init/ZVInitCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/DispatchQueue.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "tests/ZelvoSDK/Camera/CameraTestSupport.h"
#include "tests/ZelvoSDK/Camera/ConnectedCameraSupport.h"
#include "tests/ZelvoSDK/Camera/HTTP/HTTPTestSupport.h"
#include "tests/ZelvoSDK/Camera/Status/StatusTestDoubles.h"

namespace {

using platform::Value;

// What a fake camera answers to the init command unless a test replaces it. The model number 21 is
// the value the tests later read back from the connected camera; a description without it is
// refused.
const char* kDescription = R"({"schema_version":5,
  "info":{"model_number":21,"model_name":"SIMCAM","firmware_version":"ZV21.01.01.10.00","serial_number":"C3461324698765"},
  "modes":[],"commands":[],"settings":[],"filters":[],"display_hints":[]})";

// The domain differs from the SDK's own, so a test can tell the scripted cause from the error the
// connector wraps around it. The code says which attempt failed.
platform::ErrorPtr linkError(int64_t code) { return platform::Error::make("test.link", code); }

// A command sender that answers the init command as scripted (the description by default) and
// every other command with success, later on the main queue; it records what it was sent.
class FakeCommandSender final : public ZVCommandSender {
 public:
  explicit FakeCommandSender(ZVNetworkType type) : type_(type) {}
  ZVNetworkType networkType() const override { return type_; }
  bool canProcessCommandWithIdentifier(std::string_view) const override { return true; }
  bool canProcessInternalCommandWithIdentifier(std::string_view) const override { return true; }
  void cancelPendingOperations() override {}
  // The identifier is recorded before the answer is queued, so whoever sees the answer also finds
  // the command in the count.
  void processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completion) override {
    const std::string identifier(command->identifier());
    sent.push_back(identifier);
    ZVCommandResponsePtr response = ZVCommandResponse::commandResponseWithData(Value::dictionary({}), nullptr);
    // Each init uses up one scripted failure, and once none are left the description is answered.
    // With five failures queued, the sixth init succeeds.
    if (identifier == kZVCameraCommand_Init) {
      platform::ErrorPtr error;
      if (!initFailures.empty()) {
        error = initFailures.front();
        initFailures.pop_front();
      }
      // The description is parsed at every successful init, so a test may change it after making
      // the link. It must be valid JSON, as the parsed result is dereferenced unchecked.
      response = ZVCommandResponse::commandResponseWithData(error ? Value() : *Value::fromJSON(description), error);
    } else if (auto found = errors.find(identifier); found != errors.end()) {
      // Unlike an init failure, this error is not used up: the command fails each time it is sent.
      // An entry for the init command would have no effect, since that branch is taken first.
      response = ZVCommandResponse::commandResponseWithData({}, found->second);
    }
    // The block holds copies of the completion and the response and nothing of the sender, so it
    // may run after the sender is gone.
    platform::DispatchQueue::main()->async([completion, response] {
      if (completion) completion(response);
    });
  }
  size_t count(std::string_view identifier) const { return std::count(sent.begin(), sent.end(), identifier); }

  std::vector<std::string> sent;
  std::deque<platform::ErrorPtr> initFailures;
  std::map<std::string, platform::ErrorPtr> errors;
  std::string description = kDescription;

 private:
  ZVNetworkType type_;
};

// A link whose connect outcomes the test scripts: one error (or success) per attempt, the last
// repeating; or held until the test releases them.
class FakeConnectable final : public ZVConnectable {
 public:
  // The sender and the updater get the link's own network type, so all three report the same one.
  explicit FakeConnectable(ZVNetworkType type, platform::Value properties = {})
      : type_(type),
        properties_(std::move(properties)),
        sender(std::make_shared<FakeCommandSender>(type)),
        updater(std::make_shared<status_test::FakeStatusUpdater>(type)) {}

  std::string identifier() const override { return "fake"; }
  ZVNetworkType networkType() const override { return type_; }
  platform::Value properties() const override { return properties_; }
  std::shared_ptr<ZVCommandSender> commandSender() override { return sender; }
  std::shared_ptr<ZVStatusUpdater> statusUpdater() override { return updater; }
  // Holding goes before the scripted outcomes: a held attempt is counted but uses up no outcome
  // and stays unanswered until the test releases it.
  void connectWithCompletionBlock(ZVConnectableCompletionBlock completion) override {
    ++connects;
    if (hold) {
      held.push_back(completion);
      return;
    }
    platform::ErrorPtr error;
    // With nothing scripted the attempt succeeds. The last entry is never removed: a single error
    // fails every attempt, while errors 1 to 5 followed by null fail five times and succeed from
    // the sixth on.
    if (!outcomes.empty()) {
      error = outcomes.front();
      if (outcomes.size() > 1) outcomes.pop_front();
    }
    // Answering off the main thread makes the delegate's main thread checks meaningful, because
    // the connector must get back there by itself.
    platform::DispatchQueue::global()->async([completion, error] { completion(error); });
  }
  void disconnectWithCompletionBlock(ZVConnectableCompletionBlock completion) override {
    ++disconnects;
    if (completion) completion(nullptr);
  }
  void pairWithCompletionBlock(ZVConnectableCompletionBlock completion) override { completion(nullptr); }
  void finish() override { ++finishes; }
  // Answers the first held connect, letting go of it (it holds this link).
  void release(platform::ErrorPtr error = nullptr) {
    // There must be a held connect, as the list is not checked for being empty. The entry is taken
    // out before the call, so a connect made from inside the completion can append to the list
    // without upsetting the removal.
    auto completion = std::move(held.front());
    held.erase(held.begin());
    completion(std::move(error));
  }
  std::string description() const override { return "<FakeConnectable>"; }

  std::deque<platform::ErrorPtr> outcomes;
  bool hold = false;
  std::vector<ZVConnectableCompletionBlock> held;
  // Atomic, so that the test can read a count while a call on another thread raises it.
  std::atomic<int> connects{0}, disconnects{0}, finishes{0};

 private:
  ZVNetworkType type_;
  platform::Value properties_;

 public:
  // Public, so a test scripts and inspects the very objects that the connector gets from the link.
  const std::shared_ptr<FakeCommandSender> sender;
  const std::shared_ptr<status_test::FakeStatusUpdater> updater;
};

// Keeps every outcome in order of arrival. Both callbacks also check a rule of the connector: it
// reports on the main thread, and its state is already back to 0 by then.
class RecordingConnectorDelegate : public ZVCameraConnectorDelegate {
 public:
  void connectorDidConnectToCamera(const std::shared_ptr<ZVCameraConnector>& connector,
                                   const std::shared_ptr<ZVCamera>& camera) override {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    EXPECT_EQ(connector->connectionState(), 0);
    cameras.push_back(camera);
  }
  void connectorDidFailToConnectWithError(const std::shared_ptr<ZVCameraConnector>& connector,
                                          const platform::ErrorPtr& error) override {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    EXPECT_EQ(connector->connectionState(), 0);
    errors.push_back(error);
  }
  // Counts over the whole test and is never reset, so after a second request a test waits for 2.
  size_t outcomes() const { return cameras.size() + errors.size(); }
  std::vector<std::shared_ptr<ZVCamera>> cameras;
  std::vector<platform::ErrorPtr> errors;
};

class ConnectorTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    HTTPTest::SetUp();
    connector = ZVCameraConnector::create();
    connector->setDelegate(delegate);
  }
  void TearDown() override {
    // Runs the blocks still queued while the connector, the delegate and the base fixture's parts
    // are all in place.
    platform::DispatchQueue::drainMain();
    HTTPTest::TearDown();
  }
  // The link reports the WiFi network type, so a request limited to BLE leaves it out.
  std::shared_ptr<FakeConnectable> ethernet() {
    auto link = std::make_shared<FakeConnectable>(ZVNetworkTypeWiFi);
    scriptSnapshot(*link);
    return link;
  }
  static void scriptSnapshot(FakeConnectable& link) {
    for (auto identifier : {kZVCameraCommand_Status}) {
      // A camera that is on, as a status poll reports it.
      link.updater->script(identifier, {nullptr, Value::dictionary({{"status", Value::dictionary({{std::string(kZVCameraCustomStatus_PoweredOn), true}})},
                                                                    {"settings", Value::dictionary({})}})});
    }
  }
  static std::shared_ptr<ZVConnectionRequest> request(std::vector<std::shared_ptr<FakeConnectable>> links) {
    ZVConnectionRequest::Connectables list(links.begin(), links.end());
    return ZVConnectionRequest::create("218765", list);
  }
  // The count is the total since the test began, not the number of new outcomes. More outcomes
  // than asked for also end the wait, so tests check the exact numbers afterwards.
  bool waitForOutcome(size_t count = 1) {
    return waitMain([&] { return delegate->outcomes() >= count; });
  }
  // The result owns nothing, so the outer error has to outlive its use. Null means either no error
  // or an error without a cause.
  static const platform::Error* underlying(const platform::ErrorPtr& error) {
    return error ? error->underlyingError().get() : nullptr;
  }

  cameratest::StatusCommandClasses statusCommands;
  std::shared_ptr<RecordingConnectorDelegate> delegate = std::make_shared<RecordingConnectorDelegate>();
  std::shared_ptr<ZVCameraConnector> connector;
};

TEST_F(ConnectorTest, AnEthernetCameraThatAnswersIsConnectedWithItsClockSetAndPollingStarted) {
  auto link = ethernet();
  connector->connect(request({link}));
  // The state changes before connect returns, while the outcome needs the main queue to run.
  EXPECT_EQ(connector->connectionState(), 1);
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(delegate->cameras.size(), 1u);
  EXPECT_TRUE(delegate->errors.empty());
  EXPECT_EQ(link->connects, 1);
  EXPECT_EQ(link->sender->count(kZVCameraCommand_Init), 1u);
  // The clock is set close to a whole second: the command waits on the clock for it.
  for (int i = 0; i < 5 && link->sender->count(kZVCameraCommand_SetDateAndTimeId) == 0; ++i) {
    // The main queue is drained after each second so that a wait that has ended can send its
    // command. The loop stops at the first one sent and gives up after five seconds.
    clock->advance(std::chrono::seconds(1));
    platform::DispatchQueue::drainMain();
  }
  EXPECT_EQ(link->sender->count(kZVCameraCommand_SetDateAndTimeId), 1u);
  EXPECT_TRUE(connector->shouldSetAnalyticsClientInfo());  // the test program is not the maker's
  EXPECT_EQ(link->sender->count(kZVCameraCommand_AnalyticsSetClientInfo), 1u);
  const auto events = link->updater->takeEvents();
  // Looks for an event that starts with "register", whatever follows it: the sign that status
  // polling was set up.
  EXPECT_NE(std::find_if(events.begin(), events.end(), [](const std::string& e) { return e.rfind("register", 0) == 0; }),
            events.end());
  EXPECT_EQ(delegate->cameras[0]->model(), 21u);
  EXPECT_EQ(connector->cameraPropertyValidators().size(), 3u);
  EXPECT_EQ(connector->connectionState(), 0);
}

// Six connects are the first attempt and five retries. Both rounds share one delegate, so the
// second waits for a total of two outcomes: the camera of the first round and its own error.
TEST_F(ConnectorTest, LinksThatFailFiveTimesThenOpenGiveACameraAndASixthFailureGivesCode11) {
  for (bool sixth : {false, true}) {
    auto link = ethernet();
    for (int i = 1; i <= 5; ++i) link->outcomes.push_back(linkError(i));
    link->outcomes.push_back(sixth ? linkError(6) : nullptr);
    connector->connect(request({link}));
    ASSERT_TRUE(waitForOutcome(sixth ? 2 : 1));
    EXPECT_EQ(link->connects, 6);
  }
  ASSERT_EQ(delegate->cameras.size(), 1u);
  ASSERT_EQ(delegate->errors.size(), 1u);
  const auto& error = delegate->errors[0];
  EXPECT_EQ(error->domain(), ZVSDKErrorDomain);
  EXPECT_EQ(error->code(), ZVSDKErrorCodeConnectionRequestError);
  ASSERT_TRUE(underlying(error));
  EXPECT_EQ(underlying(error)->code(), 6);  // the last attempt's first error
}

// One open link is enough: the failed one is not tried again. As it never opened, it is neither
// disconnected nor sent the init command.
TEST_F(ConnectorTest, OfTwoLinksTheOneThatOpensIsUsedWithoutRetry) {
  auto good = ethernet();
  auto bad = std::make_shared<FakeConnectable>(ZVNetworkTypeBLE, Value::dictionary({{std::string(ZVConnectablePropertyKey_BLECommandAndControlSupport), true}}));
  bad->outcomes.push_back(linkError(1));
  connector->connect(request({bad, good}));
  ASSERT_TRUE(waitForOutcome());
  EXPECT_EQ(delegate->cameras.size(), 1u);
  EXPECT_EQ(bad->connects, 1);
  EXPECT_EQ(good->connects, 1);
  EXPECT_EQ(bad->disconnects, 0);
  EXPECT_EQ(bad->sender->count(kZVCameraCommand_Init), 0u);
}

// The link does open, but it lacks the property for control over BLE. The connector therefore
// sends the command that enables WiFi, closes the link and reports code 12 without a cause, never
// asking for the description.
TEST_F(ConnectorTest, ABLEOnlyCameraWithoutBLEControlNeedsTheNetworkChangedAndSaysSoWithCode12) {
  auto link = std::make_shared<FakeConnectable>(ZVNetworkTypeBLE);
  connector->connect(request({link}));
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->domain(), ZVSDKErrorDomain);
  EXPECT_EQ(delegate->errors[0]->code(), ZVSDKErrorCodeRequestRequiresNetworkInterfaceChange);
  EXPECT_FALSE(underlying(delegate->errors[0]));
  EXPECT_EQ(link->disconnects, 1);
  EXPECT_EQ(link->sender->count(kZVCameraCommand_WiFiEnable), 1u);
  EXPECT_EQ(link->sender->count(kZVCameraCommand_Init), 0u);
}

// Code 12 is only given once the WiFi command has succeeded; here its error 44 becomes the cause
// instead.
TEST_F(ConnectorTest, ABLEOnlyCameraWhoseAccessPointCommandFailsGetsCode11OverThatError) {
  auto link = std::make_shared<FakeConnectable>(ZVNetworkTypeBLE);
  link->sender->errors[std::string(kZVCameraCommand_WiFiEnable)] = linkError(44);
  connector->connect(request({link}));
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->code(), ZVSDKErrorCodeConnectionRequestError);
  ASSERT_TRUE(underlying(delegate->errors[0]));
  EXPECT_EQ(underlying(delegate->errors[0])->code(), 44);
}

// The link's error has the same number as the SDK's code 12 but another domain. A connector that
// compared only the number would pass it on as its own.
TEST_F(ConnectorTest, AnErrorOfAnotherDomainWithCode12IsWrappedAsCode11) {
  auto link = ethernet();
  link->outcomes.push_back(linkError(ZVSDKErrorCodeRequestRequiresNetworkInterfaceChange));
  connector->connect(request({link}));
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->code(), ZVSDKErrorCodeConnectionRequestError);
  EXPECT_EQ(underlying(delegate->errors[0])->domain(), "test.link");
}

// Init has the same budget as the links: one try and five retries. In the second half the codes
// run from 201 to 206, and the cause reported is the last, 206.
TEST_F(ConnectorTest, InitFailingFiveTimesThenSucceedingGivesACameraSixFailuresGiveCode11) {
  auto link = ethernet();
  for (int i = 1; i <= 5; ++i) link->sender->initFailures.push_back(linkError(100 + i));
  connector->connect(request({link}));
  ASSERT_TRUE(waitForOutcome());
  EXPECT_EQ(delegate->cameras.size(), 1u);
  EXPECT_EQ(link->sender->count(kZVCameraCommand_Init), 6u);

  auto failing = ethernet();
  for (int i = 1; i <= 6; ++i) failing->sender->initFailures.push_back(linkError(200 + i));
  connector->connect(request({failing}));
  ASSERT_TRUE(waitForOutcome(2));
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->code(), ZVSDKErrorCodeConnectionRequestError);
  EXPECT_EQ(underlying(delegate->errors[0])->code(), 206);
  EXPECT_EQ(failing->disconnects, 1);  // links are closed before a failed creation is reported
}

// The only link is filtered out and never opened. Having no link to open does not end the request
// by itself; it fails at the init command.
TEST_F(ConnectorTest, ARequestWithoutLinksOfItsNetworksEndsInCode11AfterTheInitRetries) {
  auto link = ethernet();
  auto r = request({link});
  r->setRequestedNetworks({ZVNetworkTypeBLE});
  connector->connect(r);
  ASSERT_TRUE(waitForOutcome());
  EXPECT_EQ(link->connects, 0);
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->code(), ZVSDKErrorCodeConnectionRequestError);
  EXPECT_EQ(underlying(delegate->errors[0])->code(), ZVSDKErrorCodeUnsupported);  // no sender for the init command
}

// The init command itself succeeds here, so what fails is the check of the camera made from its
// answer. The link is closed again.
TEST_F(ConnectorTest, AnInvalidCameraIsRefusedWithCode9Underneath) {
  auto link = ethernet();
  link->sender->description = R"({"schema_version":5,"info":{"serial_number":"C3461324698765"},
    "modes":[],"commands":[],"settings":[],"filters":[],"display_hints":[]})";  // model 0
  connector->connect(request({link}));
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(underlying(delegate->errors[0])->code(), ZVSDKErrorCodeInvalidData);
  EXPECT_EQ(link->disconnects, 1);
}

// The second request gets no error of its own. The extra drain lets a stray second outcome arrive
// before the count is checked.
TEST_F(ConnectorTest, ASecondConnectWhileOneRunsIsDropped) {
  auto first = ethernet();
  auto second = ethernet();
  connector->connect(request({first}));
  connector->connect(request({second}));
  ASSERT_TRUE(waitForOutcome());
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->outcomes(), 1u);
  EXPECT_EQ(second->connects, 0);
}

// Cancels both before and after a request: the first must not spoil the connect that follows, and
// the second must not finish a link whose camera was already delivered.
TEST_F(ConnectorTest, CancelWhileIdleDoesNothing) {
  auto link = ethernet();
  connector->cancel();
  connector->connect(request({link}));
  ASSERT_TRUE(waitForOutcome());
  connector->cancel();
  EXPECT_EQ(link->finishes, 0);
}

// The cancel comes before the main queue has run, so the failed attempt cannot have led to a retry
// yet. Finishing the link and going back to state 0 happen within the cancel call; the error is
// delivered afterwards.
TEST_F(ConnectorTest, CancelBeforeARetryEndsTheRequestWithCode11OverCode6) {
  auto link = ethernet();
  link->outcomes.push_back(linkError(1));
  connector->connect(request({link}));
  connector->cancel();
  EXPECT_EQ(link->finishes, 1);
  EXPECT_EQ(connector->connectionState(), 0);
  ASSERT_TRUE(waitForOutcome());
  ASSERT_EQ(delegate->errors.size(), 1u);
  EXPECT_EQ(delegate->errors[0]->code(), ZVSDKErrorCodeConnectionRequestError);
  EXPECT_EQ(underlying(delegate->errors[0])->code(), ZVSDKErrorCodeCancelled);
  EXPECT_EQ(link->connects, 1);  // no retry after the cancel
}

// Differs from the failed attempt above: a link that opens too late is closed, and the delegate
// hears nothing.
TEST_F(ConnectorTest, ALinkThatOpensAfterCancelIsClosedAgainWithoutACallback) {
  auto link = ethernet();
  link->hold = true;
  connector->connect(request({link}));
  connector->cancel();
  link->release();
  ASSERT_TRUE(waitMain([&] { return link->disconnects == 1; }));
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->outcomes(), 0u);
  EXPECT_EQ(link->sender->count(kZVCameraCommand_Init), 0u);
}

TEST_F(ConnectorTest, AfterCancelAndANewConnectTheOldRequestNeverActsAsTheNewOne) {
  auto old = ethernet();
  old->hold = true;
  connector->connect(request({old}));
  connector->cancel();
  auto fresh = ethernet();
  fresh->hold = true;
  connector->connect(request({fresh}));
  // The old link opens while the new request runs: its steps must not go on as the new one's.
  old->release();
  // Gives the old request every chance to go on, both with steps already queued and with steps
  // waiting up to a second on the clock, before checking that it did nothing.
  platform::DispatchQueue::drainMain();
  clock->advance(std::chrono::seconds(1));
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->outcomes(), 0u);
  EXPECT_EQ(old->sender->count(kZVCameraCommand_Init), 0u);
  // Still 1, because this state now belongs to the new request and the old link's answer must not
  // end it.
  EXPECT_EQ(connector->connectionState(), 1);
  fresh->release();
  ASSERT_TRUE(waitForOutcome());
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(delegate->cameras.size(), 1u);
  EXPECT_TRUE(delegate->errors.empty());
  EXPECT_EQ(fresh->sender->count(kZVCameraCommand_Init), 1u);
}

// Of the four cases only the plain BLE link needs the change. Support for control over BLE removes
// the need, and so does a WiFi link next to the plain one.
TEST_F(ConnectorTest, ABLEOnlyRequestIsWhereTheNetworkMustChange) {
  auto controllable = std::make_shared<FakeConnectable>(
      ZVNetworkTypeBLE, Value::dictionary({{std::string(ZVConnectablePropertyKey_BLECommandAndControlSupport), true}}));
  auto plain = std::make_shared<FakeConnectable>(ZVNetworkTypeBLE);
  EXPECT_FALSE(ZVCameraConnector::isNetworkChangeRequiredForConnectionRequest(*request({controllable})));
  EXPECT_TRUE(ZVCameraConnector::isNetworkChangeRequiredForConnectionRequest(*request({plain})));
  EXPECT_FALSE(ZVCameraConnector::isNetworkChangeRequiredForConnectionRequest(*request({plain, ethernet()})));
  EXPECT_FALSE(ZVCameraConnector::isNetworkChangeRequiredForConnectionRequest(*request({ethernet()})));
}

}  // namespace

namespace {

// The road a user's camera takes, over loopback: the scanner asks the simulated camera for its
// info, the connector fetches its description and reads its status, and the camera is made.
class LoopbackConnectionTest : public http_test::HTTPTest {};

TEST_F(LoopbackConnectionTest, TheScannerFindsTheSimulatedCameraAndTheConnectorConnectsIt) {
  test_support::CameraHTTPSimulator simulator;
  auto session = ZVHTTPCameraClient::defaultSessionConfiguration();
  // Request timeouts follow the test's clock, which this test never advances, so real time spent
  // on a slow run does not count against them.
  session.timeoutClock = clock;
  const auto camera = cameratest::connectedCamera(simulator, session);
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->model(), 21u);
  std::vector<std::string> paths;
  for (const auto& request : simulator.requests()) paths.push_back(request.path);
  // This way of connecting leaves the simulator's request log uncleared, so it begins with the
  // scanner's info request, followed by the connector's fetch of the description. The status
  // request only has to appear somewhere.
  ASSERT_GE(paths.size(), 2u);
  EXPECT_EQ(paths[0], "/zv/zvControl/info");
  EXPECT_EQ(paths[1], "/zv/zvControl");
  EXPECT_NE(std::find(paths.begin(), paths.end(), "/zv/zvControl/status"), paths.end());
  const auto host = simulator.requests().front().header("Host");
  EXPECT_EQ(host, "127.0.0.1:" + std::to_string(simulator.port()));
}

}  // namespace
