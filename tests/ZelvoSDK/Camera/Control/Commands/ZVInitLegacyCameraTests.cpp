// A legacy camera of each family, from its handshake with the simulated camera to its control:
// the family's descriptor gives it the commands that have a legacy form, its settings under their
// legacy keys and its modes, so that shutter, power, mode, clock and media list pass the camera's
// gate and reach the camera in the legacy protocol's form.

#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "../../HTTP/HTTPTestSupport.h"
#include "../CommandTestDoubles.h"
#include "CommandTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Init/ZVInitCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderManager.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "tools/CameraHTTPSimulator.h"

namespace {

using test_support::CameraHTTPSimulator;
using test_support::SimulatedResponse;
using zvtest::CompletionRecorder;

struct Family {
  uint8_t model;
  const char* firmware;
  bool streamsOverLTP;
};

class ZVInitLegacyCameraTest : public http_test::HTTPTest, public ::testing::WithParamInterface<Family> {
 protected:
  void SetUp() override {
    http_test::HTTPTest::SetUp();
    client = ZVHTTPCameraClient::create();
    legacy = ZVLegacyCommandSender::create(client, "127.0.0.1", simulator.port(), simulator.port());
    simulator.respond("/camera/cv", SimulatedResponse::bytes(cmdtest::cameraInformation(2, GetParam().model,
                                                                                        GetParam().firmware)));
  }
  void TearDown() override {
    camera.reset();
    legacy.reset();
    client.reset();
    http_test::HTTPTest::TearDown();
  }

  // The handshake, and the camera built from its document the way the connector builds it.
  void connect() {
    CompletionRecorder done;
    ZVInitCommand().executeWithLegacyCommandSender(legacy, done.block());
    ASSERT_TRUE(waitMain([&] { return done.calls() == 1; }));
    ASSERT_FALSE(done.last()->error()) << done.last()->description();
    platform::ErrorPtr error;
    auto descriptor = ZVCameraDescriptionJSONParser::parse(done.last()->data(), &error);
    ASSERT_TRUE(descriptor) << (error ? error->localizedDescription() : "");
    camera = ZVCamera::create(descriptor);
    auto senders = std::make_shared<ZVCommandSenderManager>();
    senders->registerCommandSender(legacy);
    camera->setCommandSenderManager(senders);
    // What the legacy poll reports of a camera that is on, with a card that has room.
    camera->updateStatus(platform::Value::dictionary({{platform::Value(kZVCameraCustomStatus_PoweredOn), platform::Value(true)},
                                                      {platform::Value(kZVCameraStatus_StorageSdStatus), platform::Value(int64_t{0})}}));
    simulator.clearRequests();
  }

  // Runs one camera call to its end and answers the request it made.
  std::string target(const std::function<void(ZVCamera::ErrorCompletion)>& call, bool advanceClock = false) {
    int calls = 0;
    platform::ErrorPtr error;
    call([&](platform::ErrorPtr e) {
      error = std::move(e);
      ++calls;
    });
    if (advanceClock) clock->advance(std::chrono::seconds(2));
    EXPECT_TRUE(waitMain([&] { return calls == 1; }));
    EXPECT_FALSE(error) << (error ? error->localizedDescription() : "");
    const auto requests = simulator.requests();
    simulator.clearRequests();
    return requests.empty() ? std::string() : requests.back().target;
  }

  CameraHTTPSimulator simulator;
  std::shared_ptr<ZVHTTPCameraClient> client;
  std::shared_ptr<ZVLegacyCommandSender> legacy;
  std::shared_ptr<ZVCamera> camera;
};

TEST_P(ZVInitLegacyCameraTest, TheFamilysCommandsReachTheCameraInTheLegacyForm) {
  ASSERT_NO_FATAL_FAILURE(connect());
  for (std::string_view identifier : {kZVCameraCommand_Shutter, kZVCameraCommand_PowerId, kZVCameraCommand_ModeGroup,
                                      kZVCameraCommand_Mode, kZVCameraCommand_SetDateAndTimeId, kZVCameraCommand_MediaList,
                                      kZVCameraCommand_LocateId, kZVCameraCommand_ChangeSetting}) {
    EXPECT_TRUE(camera->isCommandSupported(identifier)) << identifier;
  }
  EXPECT_EQ(camera->isCommandSupported(kZVCameraCommand_Preview), GetParam().streamsOverLTP);

  EXPECT_EQ(target([&](auto done) { camera->setShutter(true, done); }), "/morvek/SH?t=zevezozor&p=%01");
  EXPECT_EQ(target([&](auto done) { camera->setPower(false, done); }), "/morvek/PW?t=zevezozor&p=%00");

  // The multi-shot group is legacy mode 2; its time-lapse mode is legacy mode 3.
  std::shared_ptr<ZVCameraModeGroup> multiShot;
  for (const auto& group : camera->descriptor()->modeGroups()) {
    if (group->value() == 3) multiShot = group;
  }
  ASSERT_TRUE(multiShot);
  EXPECT_EQ(target([&](auto done) { camera->setModeGroup(multiShot, done); }), "/camera/CM?t=zevezozor&p=%02");
  ASSERT_EQ(multiShot->modes().size(), 2u);
  EXPECT_EQ(target([&](auto done) { camera->setMode(multiShot->modes()[1], done); }), "/camera/CM?t=zevezozor&p=%03");

  // The clock is set two seconds ahead of the moment given, in local time.
  std::tm local{};
  local.tm_year = 2026 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 5;
  local.tm_min = 6;
  local.tm_sec = 7;
  local.tm_isdst = -1;
  const auto moment = std::chrono::system_clock::from_time_t(std::mktime(&local));
  EXPECT_EQ(target([&](auto done) { camera->setDateTime(moment, done); }, true),
            "/camera/TM?t=zevezozor&p=%1a%03%04%05%06%09");

  int listed = 0;
  camera->processCommand(std::make_shared<ZVMediaListCommand>(false), [&](ZVCommandResponsePtr response) {
    EXPECT_FALSE(response->error()) << response->description();
    ++listed;
  });
  ASSERT_TRUE(waitMain([&] { return listed == 1; }));
  ASSERT_FALSE(simulator.requests().empty());
  EXPECT_EQ(simulator.requests().back().target, "/zv/zvMediaList?t=zevezozor");
}

TEST_P(ZVInitLegacyCameraTest, SettingsAreKnownByTheirLegacyKeys) {
  ASSERT_NO_FATAL_FAILURE(connect());
  const auto resolution = camera->settingForKey(kZVCameraSetting_VideoResolution);
  ASSERT_TRUE(resolution);
  EXPECT_EQ(resolution->identifier(), "camera/VR");
  const auto lowLight = camera->settingForKey(kZVCameraSetting_VideoLowLight);
  ASSERT_TRUE(lowLight);
  ASSERT_EQ(lowLight->options().size(), 2u);
  // A setting change goes to the legacy key's own path.
  EXPECT_EQ(target([&](auto done) { camera->setOption(lowLight->options()[1], lowLight, done); }),
            "/camera/LW?t=zevezozor&p=%01");
}

INSTANTIATE_TEST_SUITE_P(Families, ZVInitLegacyCameraTest,
                         ::testing::Values(Family{1, "KM2.01.01", false}, Family{2, "KN3.01.02", false},
                                           Family{3, "KN3.02.01", false}, Family{4, "KN3.03.01", false},
                                           Family{10, "KN3.10.01", true}, Family{11, "KN3.31.01.24", true},
                                           Family{11, "KN3.31.01.25", true}));

}  // namespace
