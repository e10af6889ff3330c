// Commands through the real HTTP senders and client to the camera simulator on 127.0.0.1: what
// reaches the camera is exactly what the command formed (the password item first, the one-byte
// escapes as written), and replies come back under the commands' rules.

#include <gtest/gtest.h>

#include "../CommandTestDoubles.h"
#include "../../HTTP/HTTPTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVShutterCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Capture/ZVTagPlaybackMomentCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Setting/ZVSettingCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Stream/ZVWebcamCommand.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tools/CameraHTTPSimulator.h"

using test_support::CameraHTTPSimulator;
using test_support::SimulatedResponse;
using zvtest::CompletionRecorder;

namespace {

// Drives real commands through the legacy and control senders, which share one HTTP client, to a
// simulated camera on the loopback address. A test first scripts the simulator's answers by path,
// then hands a command to run(), which blocks until the completion has come. After that it looks
// at both ends: the request the simulator recorded, and the response or error the completion
// received. The simulator belongs to the fixture, so scripts and recorded requests do not carry
// over from one test to the next.
class CommandsOverHTTPTest : public http_test::HTTPTest {
 protected:
  void SetUp() override {
    http_test::HTTPTest::SetUp();
    client = ZVHTTPCameraClient::create();
    // The legacy sender takes two ports, and both are the simulator's one port, so a command
    // reaches it whichever of the two it uses.
    legacy = ZVLegacyCommandSender::create(client, "127.0.0.1", camera.port(), camera.port());
    control = ZVControlCommandSender::create(client, "127.0.0.1", camera.port(), "0441690abc0d");
  }
  void TearDown() override {
    // The references go in the reverse order of SetUp: the senders first, then the client they
    // were created over, and only then the base class tears down.
    legacy.reset();
    control.reset();
    client.reset();
    http_test::HTTPTest::TearDown();
  }

  // The reply crosses a real connection, so the response can be read only after the wait. The
  // recorder lives on this stack frame, and exactly one call is expected of each command.
  ZVCommandResponsePtr run(const std::function<void(ZVCommandCompletionBlock)>& execute) {
    CompletionRecorder done;
    execute(done.block());
    EXPECT_TRUE(waitMain([&] { return done.calls() == 1; }));
    return done.last();
  }
  // Path and query of the latest request. With no request it gives an empty string, so a
  // comparison fails plainly instead of back() being called on an empty list.
  std::string lastTarget() const {
    const auto requests = camera.requests();
    return requests.empty() ? std::string() : requests.back().target;
  }

  // Declared before the client and the senders, so it is destroyed after them. SetUp needs its
  // port.
  CameraHTTPSimulator camera;
  std::shared_ptr<ZVHTTPCameraClient> client;
  std::shared_ptr<ZVLegacyCommandSender> legacy;
  std::shared_ptr<ZVControlCommandSender> control;
};

TEST_F(CommandsOverHTTPTest, LegacyRequestsArriveWithThePasswordFirstAndTheirEscapesUntouched) {
  camera.respond("/morvek/SH", SimulatedResponse::bytes({0x00}));
  camera.respond("/camera/VR", SimulatedResponse::bytes({0x00}));
  auto shutter = std::make_shared<ZVShutterCommand>(true);
  auto response = run([&](ZVCommandCompletionBlock done) { shutter->executeWithLegacyCommandSender(legacy, done); });
  EXPECT_FALSE(response->error()) << response->description();
  // The argument true travels as the single byte 1, written %01. Had the client escaped the URL
  // again, the percent sign would have become %25 and the target would end in p=%2501.
  EXPECT_EQ(lastTarget(), "/morvek/SH?t=zevezozor&p=%01");

  auto setting = ZVSettingCommand::create(std::string("camera/VR"), 255);
  response = run([&](ZVCommandCompletionBlock done) { setting->executeWithLegacyCommandSender(legacy, done); });
  EXPECT_FALSE(response->error()) << response->description();
  // 255 is the largest value one byte holds, and its escape must keep its lower-case digits.
  EXPECT_EQ(lastTarget(), "/camera/VR?t=zevezozor&p=%ff");
}

TEST_F(CommandsOverHTTPTest, ARejectedLegacyRequestNeverLogsThePassword) {
  camera.respond("/morvek/SH", SimulatedResponse::empty(500));
  auto shutter = std::make_shared<ZVShutterCommand>(false);
  auto response = run([&](ZVCommandCompletionBlock done) { shutter->executeWithLegacyCommandSender(legacy, done); });
  EXPECT_TRUE(response->error());
  // The URL of the failed request holds the password, so a log line that quoted it whole would
  // fail here.
  for (const auto& line : loggedLines()) EXPECT_EQ(line.find("zevezozor"), std::string::npos) << line;
}

TEST_F(CommandsOverHTTPTest, WebcamStartAndStopAndAnArrayReply) {
  camera.respond("/zv/zvWebcam/STARTLTP", SimulatedResponse::json(R"({"status":"0"})"));
  // The array is well-formed JSON, so the command refuses it for its kind and not for its syntax.
  camera.respond("/zv/zvWebcam/STOP", SimulatedResponse::json("[1,2]"));
  auto start = ZVWebcamCommand::startLTPStreamCommandWithResolution(12, false);
  auto response = run([&](ZVCommandCompletionBlock done) { start->executeWithZVControlCommandSender(control, done); });
  EXPECT_EQ(lastTarget(), "/zv/zvWebcam/STARTLTP?res=12");
  ASSERT_FALSE(response->error()) << response->description();
  // The status stays the text "0"; it is not turned into a number on the way.
  EXPECT_EQ(response->data(), platform::Value::dictionary({{platform::Value("status"), platform::Value("0")}}));

  auto stop = ZVWebcamCommand::stopStreamCommand();
  response = run([&](ZVCommandCompletionBlock done) { stop->executeWithZVControlCommandSender(control, done); });
  EXPECT_EQ(lastTarget(), "/zv/zvWebcam/STOP");
  ASSERT_TRUE(response->error());
  EXPECT_TRUE(response->error()->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  // The refused value travels inside the error. The pointer is null when the key is absent, hence
  // the assertion before it is used.
  const platform::Value* kept = response->error()->userInfoValue(kZVSDKErrorDeveloperDataKey);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->isArray());
}

TEST_F(CommandsOverHTTPTest, AMediaPathReachesTheCameraAsOneQueryValue) {
  camera.respond("/zv/zvControl/command/storage/tag_moment/playback", SimulatedResponse::json("{}"));
  // The ampersand and the space are the point of this file name: left bare in the query, the
  // ampersand would end p at "100ZELVO/ZELV".
  auto tag = std::make_shared<ZVTagPlaybackMomentCommand>("100ZELVO", "ZELV&0001 .MP4", 1500, true);
  run([&](ZVCommandCompletionBlock done) { tag->executeWithZVControlCommandSender(control, done); });
  const auto requests = camera.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].queryValue("p"), "100ZELVO/ZELV&0001 .MP4");
  EXPECT_EQ(requests[0].queryValue("tag"), "1500");
  EXPECT_EQ(requests[0].queryValue("tag_enable"), "1");
}

}  // namespace
