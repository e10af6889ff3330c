/*
 * Drives the HTTP command sender against a simulated camera on the local machine. The fixture owns
 * the simulator and a client, and wifiSender() joins the two. The access point test changes the
 * fields of a FakeCamera and then posts a status notification, because the sender looks at its
 * camera when it is told that a key has changed. Requests that go out are answered asynchronously,
 * so those tests wait on the main queue until the completion recorders were called and read the
 * responses afterwards. A whole command is followed with RecordingCommand, which counts the
 * operation that was called.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"

#include <gtest/gtest.h>

#include "../Control/CommandTestDoubles.h"
#include "HTTPTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVServerTrustValidatorProvider.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLResponseSerializer.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tools/CameraHTTPSimulator.h"

using test_support::CameraHTTPSimulator;
using test_support::SimulatedResponse;
using zvtest::CompletionRecorder;

namespace {

// Starts with the access point on and the application core active, so a sender attached to it is
// enabled. Changing a field is not noticed by itself: a test has to post the notification
// afterwards.
struct FakeCamera : ZVCameraAccessPointState {
  int64_t power = 1;
  bool linuxActive = true;
  int64_t wifiPowerStatus() const override { return power; }
  bool isLinuxActive() const override { return linuxActive; }
};

// Records which transport's execute operation a sender called, and with which sender.
class RecordingCommand : public ZVCommand {
 public:
  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>&, ZVCommandCompletionBlock) override {
    ++legacy;
  }
  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>&, ZVCommandCompletionBlock) override { ++ble; }
  // Keeps the sender it was given and completes before it returns, which lets a test check the
  // result without waiting on the main queue.
  void executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                         ZVCommandCompletionBlock completion) override {
    ++control;
    receivedSender = sender;
    if (completion) completion(ZVCommandResponse::commandResponseWithData(platform::Value(1), nullptr));
  }
  std::string_view identifier() const override { return kZVCameraCommand_Webcam; }
  int legacy = 0, ble = 0, control = 0;
  std::shared_ptr<ZVControlCommandSender> receivedSender;
};

// Posts the notification with the camera as its object and the changed keys as a set. It carries
// no values, so a listener has to read the new state from the camera, and the camera's fields must
// be set before this is called.
void postStatusChange(const std::shared_ptr<const void>& camera, std::initializer_list<std::string_view> keys) {
  platform::Value::Set changed;
  for (auto key : keys) changed.insert(platform::Value(key));
  platform::NotificationCenter::defaultCenter().post(
      std::string(kZVCameraStatusChangedNotification), camera,
      platform::Value::dictionary({{platform::Value(kZVKeyValueChangeNewKey), platform::Value(changed)}}));
}

class ZVControlCommandSenderTest : public http_test::HTTPTest {
 protected:
  // Points at the simulator's own port on the local machine, so requests built on the sender's
  // base URL reach the canned replies.
  std::shared_ptr<ZVControlCommandSender> wifiSender() {
    return ZVControlCommandSender::commandSenderForWiFiWithHTTPClient(client, "127.0.0.1", camera.port(), "0441690abc0d");
  }
  // The client is released first, while the manual clock and the log are still in place. The base
  // class then drains the main queue and takes both down.
  void TearDown() override {
    client.reset();
    http_test::HTTPTest::TearDown();
  }
  // The test framework builds a new fixture for each test, so canned replies and request counts do
  // not carry over from one test to the next.
  CameraHTTPSimulator camera;
  std::shared_ptr<ZVHTTPCameraClient> client = ZVHTTPCameraClient::create();
};

}  // namespace

TEST_F(ZVControlCommandSenderTest, BaseURLs) {
  struct Case {
    const char* address;
    std::optional<int64_t> port;
    const char* base;    // null: none
    const char* secure;  // null: none
  };
  // The two URLs fail separately. A port of -1 or none at all takes away the plain base URL but
  // not the secure one, which does not use that port. An empty or malformed address takes away
  // both.
  const Case cases[] = {
      {"192.168.1.51", 80, "http://192.168.1.51:80", "https://192.168.1.51"},
      {"172.20.110.51", 8080, "http://172.20.110.51:8080", "https://172.20.110.51"},
      {"", 80, nullptr, nullptr},
      {"192.168.1.51", -1, nullptr, "https://192.168.1.51"},
      {"192.168.1.51", std::nullopt, nullptr, "https://192.168.1.51"},
      {"bad host/../x", 80, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    // The Ethernet variant is enough here, as no request is sent and no camera is attached.
    auto sender = ZVControlCommandSender::commandSenderForEthernetWithHTTPClient(client, c.address, c.port, "");
    auto base = sender->baseURL();
    auto secure = sender->secureBaseURL();
    EXPECT_EQ(base ? base->absoluteString() : "none", c.base ? c.base : "none");
    EXPECT_EQ(secure ? secure->absoluteString() : "none", c.secure ? c.secure : "none");
  }
}

TEST_F(ZVControlCommandSenderTest, RequestTemplate) {
  auto sender = wifiSender();
  auto request = sender->requestWithURL(platform::URL::fromString("http://h:80/zv/zvWebcam/STARTLTP?res=12"));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->httpMethod(), "GET");
  EXPECT_EQ(request->timeoutInterval(), 5.0);
  EXPECT_EQ(request->cachePolicy(), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  EXPECT_TRUE(request->httpShouldUsePipelining());
  EXPECT_TRUE(request->allHTTPHeaderFields().empty());
  // An unformed URL gives no request. The sending methods accept that missing request and refuse
  // it, as the test of unformed requests shows.
  EXPECT_FALSE(sender->requestWithURL(std::nullopt));
  EXPECT_EQ(ZVServerTrustValidatorProvider::serverTrustValidatorWithHost("192.168.1.51", 443), nullptr);
}

TEST_F(ZVControlCommandSenderTest, WiFiVariantFollowsItsOwnCamerasAccessPoint) {
  auto sender = wifiSender();
  auto ethernet = ZVControlCommandSender::commandSenderForEthernetWithHTTPClient(client, "127.0.0.1", 80, "");
  auto ours = std::make_shared<FakeCamera>();
  auto other = std::make_shared<FakeCamera>();
  sender->setCamera(ours);
  // Both senders follow the same camera, so the Ethernet one serves as the control: whatever
  // switches off the WiFi sender must leave it on.
  ethernet->setCamera(ours);
  EXPECT_TRUE(sender->isEnabled());
  EXPECT_TRUE(sender->canProcessCommandWithIdentifier(kZVCameraCommand_Webcam));
  // Refused although the sender is enabled, so the answer depends on the identifier as well as on
  // the flag.
  EXPECT_FALSE(sender->canProcessCommandWithIdentifier(kZVCameraCommand_WiFiEnable));
  EXPECT_TRUE(sender->canProcessInternalCommandWithIdentifier(kZVCameraCommand_Init));

  // Another camera losing its access point changes nothing here.
  other->power = 0;
  postStatusChange(other, {kZVCameraStatus_WirelessApState});
  EXPECT_TRUE(sender->isEnabled());

  // The field is changed before the post, because the sender reads the state while it handles the
  // notification. Once it is disabled, it refuses internal commands too.
  ours->power = 0;
  postStatusChange(ours, {kZVCameraStatus_WirelessApState});
  EXPECT_FALSE(sender->isEnabled());
  EXPECT_FALSE(sender->canProcessCommandWithIdentifier(kZVCameraCommand_Webcam));
  EXPECT_FALSE(sender->canProcessInternalCommandWithIdentifier(kZVCameraCommand_Init));
  EXPECT_TRUE(ethernet->isEnabled()) << "the Ethernet link does not need the access point";

  // The application core coming back decides, also when both keys changed.
  postStatusChange(ours, {kZVCameraStatus_SystemLinuxCoreActive, kZVCameraStatus_WirelessApState});
  // The access point state is still 0 here. The sender is enabled all the same, because the core's
  // key is among the changed ones and the core is active, so that key outweighs the other.
  EXPECT_TRUE(sender->isEnabled());
  ours->linuxActive = false;
  postStatusChange(ours, {kZVCameraStatus_SystemLinuxCoreActive});
  EXPECT_FALSE(sender->isEnabled());
  // Unrelated keys leave the flag alone.
  ours->linuxActive = true;
  // The core is active again, but the busy key does not make the sender look, so the flag keeps
  // the false from the step before.
  postStatusChange(ours, {kZVCameraStatus_SystemBusy});
  EXPECT_FALSE(sender->isEnabled());

  const auto lines = loggedLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "ZelvoSDK.WiFi.Command.Sender: WiFi AP state change detected. WiFi command sender is disabled"),
            lines.end());
}

TEST_F(ZVControlCommandSenderTest, RepliesBecomeCommandResponses) {
  camera.respond("/zv/zvControl/status", SimulatedResponse::json(R"({"status":{"8":1}})"));
  camera.respond("/zv/zvControl/setting/2/99", SimulatedResponse::json(R"({"error":"bad"})", 404));
  camera.respond("/zv/zvMediaThumbnail", SimulatedResponse::bytes({0xFF, 0xD8}, "image/jpeg"));
  auto sender = wifiSender();
  // Builds on the sender's own base URL, so the test also covers that this URL leads to the
  // simulator.
  auto url = [&](std::string_view path) { return platform::URL::fromString(sender->baseURL()->absoluteString() + std::string(path)); };
  CompletionRecorder json, notFound, data;
  sender->sendRequest(sender->requestWithURL(url("/zv/zvControl/status")), json.block());
  // This form also takes a command identifier, the handle by which a request can be cancelled
  // later.
  sender->sendRequest(sender->requestWithURL(url("/zv/zvControl/setting/2/99")), "setting", notFound.block());
  // The data form hands over the body as raw bytes: the two bytes of the reply are not JSON and
  // must come back unchanged.
  sender->sendDataRequest(sender->requestWithURL(url("/zv/zvMediaThumbnail")), data.block());
  // The three replies may arrive in any order, so the wait ends only when all of them are in, and
  // the checks come after it.
  ASSERT_TRUE(waitMain([&] { return json.calls() && notFound.calls() && data.calls(); }));
  EXPECT_EQ(json.last()->data(), *platform::Value::fromJSON(R"({"status":{"8":1}})"));
  EXPECT_FALSE(json.last()->error());
  // A bad status keeps the serializer's error, and the error document is not passed on.
  ASSERT_TRUE(notFound.last()->error());
  EXPECT_EQ(notFound.last()->error()->domain(), kZVURLResponseSerializerErrorDomain);
  EXPECT_EQ(notFound.last()->error()->code(), ZVURLResponseSerializerErrorBadServerResponse);
  EXPECT_TRUE(notFound.last()->data().isNull());
  EXPECT_EQ(data.last()->data(), platform::Value(platform::Bytes{0xFF, 0xD8}));
}

TEST_F(ZVControlCommandSenderTest, CancelledAndUnformedRequests) {
  // The stalled reply keeps the request under way, so that the cancel below meets a running
  // request and not a finished one.
  camera.respond("/zv/zvMediaList", SimulatedResponse::json("{}").with(SimulatedResponse::Delivery::Stall));
  auto sender = wifiSender();
  CompletionRecorder cancelled, unformed;
  sender->sendRequest(sender->requestWithURL(platform::URL::fromString(camera.baseURL() + "/zv/zvMediaList")),
                      std::string(kZVCameraCommand_MediaList), cancelled.block());
  // Waits until the request has reached the simulator. Cancelled any earlier, it might not have
  // been sent at all.
  ASSERT_TRUE(camera.waitForStalled(1));
  // Two cancels in a row hit the same request, by the general way and by its identifier. The
  // completion is still expected to have been called once.
  sender->cancelPendingOperations();
  sender->cancelRequestWithCommandIdentifier(std::string(kZVCameraCommand_MediaList));
  ASSERT_TRUE(waitMain([&] { return cancelled.calls() == 1; }));
  // The caller sees the SDK's own cancelled code, not the URL loading error that the tasks beneath
  // use for a cancel.
  EXPECT_TRUE(cancelled.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeCancelled));
  // Lets go of the reply that the simulator was still holding.
  camera.releaseStalled();

  // A request that could not be formed is refused at once instead of waiting for ever.
  sender->sendRequest(sender->requestWithURL(std::nullopt), unformed.block());
  // There is no wait before this check, so the completion has to be called inside sendRequest
  // itself.
  EXPECT_EQ(unformed.calls(), 1);
  EXPECT_TRUE(unformed.last()->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidRequest));
}

TEST_F(ZVControlCommandSenderTest, ProcessCommandRunsTheControlForm) {
  auto sender = wifiSender();
  auto command = std::make_shared<RecordingCommand>();
  CompletionRecorder done;
  sender->processCommand(command, done.block());
  EXPECT_EQ(command->control, 1);
  // The sum covers both other transports: a single call to either would make it differ from 0.
  EXPECT_EQ(command->legacy + command->ble, 0);
  EXPECT_EQ(command->receivedSender, sender);
  EXPECT_EQ(done.calls(), 1);
  EXPECT_EQ(sender->networkType(), ZVNetworkTypeWiFi);
}
