/*
 * Puts a fake camera into a chosen state, asks the bouncer whether a command may run, and compares
 * the answer by error code and message. The rule table runs each row through one helper, which
 * also checks how the error is handed back. A second test holds the members of each family against
 * their first one, so the table need not repeat them. The remaining tests cover a camera that no
 * longer exists and a translated message; the latter swaps the process-wide main bundle and has to
 * put it back.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ZelvoSDK/Camera/Control/CommandTestDoubles.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandBouncer.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "platform/foundation/Bundle.h"

namespace {

using zvtest::FakeCameraState;

// The answer as one comparable value. Equality covers the code and the message together, so a
// change of wording fails a row just as a change of code does.
struct Outcome {
  int64_t code = 0;  // 0: let through
  std::string message;
  bool operator==(const Outcome&) const = default;
};
// Lets a failed comparison print the code and text of both sides instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return o.code ? os << o.code << " \"" << o.message << "\"" : os << "pass";
}

const Outcome kPass{};
// The refusals about the camera's state mostly share code 8, so the message is what tells them
// apart and shows which check answered.
const Outcome kOff{8, "Camera is OFF"};
// Recording is tested before busy: a row that sets both expects this answer and not kBusy.
const Outcome kRecording{8, "Camera is recording"};
// For the shutter, being busy refuses only in some modes. Modes 2, 6, 8, 10, 11, 15 and 17 let it
// through while busy, and mode 5 does not.
const Outcome kBusy{8, "Camera is currently busy"};
// How strict the storage test is depends on the family. Status 1 is good enough to list media, but
// it refuses the shutter and a tag on media; status 2 and the unreported -1 refuse the list as
// well.
const Outcome kStorage{8, "Camera storage not ready"};
// Has its own code, so a caller can tell a camera that is still starting from one in the wrong
// state. It is tested before the control check: a media list on a camera that is not ready and
// also recording gets this answer.
const Outcome kNotReady{13, "Camera not yet ready. Please try again."};
// This text passes through the main bundle's translations, so the English wording here holds only
// while that bundle has no entry for it.
const Outcome kNotAttached{16, "Camera is not attached to Morvek"};
// Shared by tagging and the Zipflow speed commands. For the 1x speed and the active ramp, a camera
// in mode 15 that is not recording gets this one.
const Outcome kNotRecording{8, "Camera not recording"};
const Outcome kNotVideo{8, "Camera not in video mode"};
const Outcome kNotZipflow{8, "Camera not in Zipflow mode"};

// Asks the bouncer about one command and folds the answer into an Outcome, checking on the way
// that the result, the error and the call without an error agree with each other.
Outcome gate(const std::shared_ptr<const ZVCameraState>& camera, std::string_view identifier) {
  ZVCommandBouncer bouncer(camera);
  // Starts with an error already in place, so a command that is let through passes only if the
  // bouncer clears the pointer; leaving it untouched would fail the comparison below.
  platform::ErrorPtr error = ZVSDKError::errorWithCode(1, std::string("stale"));
  const bool allowed = bouncer.canProcessCommandWithIdentifier(identifier, &error);
  EXPECT_EQ(allowed, error == nullptr) << identifier << ": the error is set exactly on a refusal";
  // Has to leave here, because after a pass the error is null and the lines below read from it.
  if (allowed) return kPass;
  EXPECT_EQ(error->domain(), ZVSDKErrorDomain);
  // Asks again without a place for the error: the refusal must stay the same and the absent
  // pointer must not be written to.
  EXPECT_FALSE(bouncer.canProcessCommandWithIdentifier(identifier)) << "the answer stands without an out-parameter";
  return {error->code(), zvtest::developerMessage(error)};
}

using CameraSetup = std::function<void(FakeCameraState&)>;

// A row changes only what it names on a camera that is on, attached, ready, idle and has storage
// 0. Rows with two faults fix the order of the checks. With live stream 3, no recording to
// storage, storage -1, busy and mode 5, the shutter skips the storage test but still meets the
// busy one, so the row expects kBusy.
struct RuleCase {
  const char* name;
  CameraSetup setup;
  std::string_view identifier;
  Outcome expected;
};

// clang-format off
const RuleCase kRules[] = {
    // The gate in front of every family.
    {"off refuses the shutter", [](auto& c) { c.on = false; }, kZVCameraCommand_Shutter, kOff},
    {"off refuses before the accessory test", [](auto& c) { c.on = false; c.attachedToMorvek = false; }, kZVCameraCommand_Shutter, kOff},
    {"off lets the power command through", [](auto& c) { c.on = false; }, kZVCameraCommand_PowerId, kPass},
    {"power command goes on to the control check", [](auto& c) { c.on = false; c.recording = true; }, kZVCameraCommand_PowerId, kRecording},
    {"accessory missing refuses the power command", [](auto& c) { c.attachedToMorvek = false; }, kZVCameraCommand_PowerId, kNotAttached},
    {"accessory missing refuses every command", [](auto& c) { c.attachedToMorvek = false; }, kZVCameraCommand_Webcam, kNotAttached},
    {"init passes a busy recording camera", [](auto& c) { c.recording = c.busy = true; }, kZVCameraCommand_Init, kPass},
    {"Wi-Fi enable passes a busy recording camera", [](auto& c) { c.recording = c.busy = true; }, kZVCameraCommand_WiFiEnable, kPass},
    {"init still needs the camera on", [](auto& c) { c.on = false; }, kZVCameraCommand_Init, kOff},
    // Control: every identifier outside the families.
    {"control refuses while recording", [](auto& c) { c.recording = c.busy = true; }, kZVCameraCommand_ChangeSetting, kRecording},
    {"control refuses while busy", [](auto& c) { c.busy = true; }, kZVCameraCommand_ChangeSetting, kBusy},
    {"an unknown identifier is a control command", [](auto& c) { c.busy = true; }, "ZVCAMERA_SOMETHING_NEW", kBusy},
    {"control passes an idle camera", [](auto&) {}, kZVCameraCommand_ChangeSetting, kPass},
    // Shutter.
    {"shutter stops a video recording, busy and without storage",
     [](auto& c) { c.recording = c.busy = true; c.storage = -1; }, kZVCameraCommand_Shutter, kPass},
    {"shutter while recording a photo mode group goes on to the storage test",
     [](auto& c) { c.recording = true; c.modeGroup = 2; c.storage = -1; }, kZVCameraCommand_Shutter, kStorage},
    {"shutter stops a streaming live stream", [](auto& c) { c.liveStream = 4; c.storage = -1; c.busy = true; c.mode = 5; }, kZVCameraCommand_Shutter, kPass},
    {"shutter stops a reconnecting live stream", [](auto& c) { c.liveStream = 6; c.storage = -1; }, kZVCameraCommand_Shutter, kPass},
    {"an ended live stream is no exception", [](auto& c) { c.liveStream = 5; c.storage = -1; }, kZVCameraCommand_Shutter, kStorage},
    {"shutter starts a ready live stream that does not record without storage",
     [](auto& c) { c.liveStream = 3; c.storage = -1; }, kZVCameraCommand_Shutter, kPass},
    {"a ready live stream that records needs storage",
     [](auto& c) { c.liveStream = 3; c.liveStreamEncodes = true; c.storage = -1; }, kZVCameraCommand_Shutter, kStorage},
    {"a ready live stream still meets the busy test",
     [](auto& c) { c.liveStream = 3; c.storage = -1; c.busy = true; c.mode = 5; }, kZVCameraCommand_Shutter, kBusy},
    {"shutter needs storage status 0", [](auto& c) { c.storage = 1; }, kZVCameraCommand_Shutter, kStorage},
    {"busy in self-timer mode takes the shutter", [](auto& c) { c.busy = true; c.mode = 8; }, kZVCameraCommand_Shutter, kPass},
    {"busy in video time lapse takes the shutter", [](auto& c) { c.busy = true; c.mode = 2; }, kZVCameraCommand_Shutter, kPass},
    {"busy in photo continuous takes the shutter", [](auto& c) { c.busy = true; c.mode = 6; }, kZVCameraCommand_Shutter, kPass},
    {"busy in photo time lapse takes the shutter", [](auto& c) { c.busy = true; c.mode = 10; }, kZVCameraCommand_Shutter, kPass},
    {"busy in photo night lapse takes the shutter", [](auto& c) { c.busy = true; c.mode = 11; }, kZVCameraCommand_Shutter, kPass},
    {"busy in Zipflow takes the shutter", [](auto& c) { c.busy = true; c.mode = 15; }, kZVCameraCommand_Shutter, kPass},
    {"busy in night-lapse video takes the shutter", [](auto& c) { c.busy = true; c.mode = 17; }, kZVCameraCommand_Shutter, kPass},
    {"busy in single photo refuses the shutter", [](auto& c) { c.busy = true; c.mode = 5; }, kZVCameraCommand_Shutter, kBusy},
    // Tag moment.
    {"tag needs a recording", [](auto&) {}, kZVCameraCommand_TagMoment, kNotRecording},
    {"tag in a video mode group", [](auto& c) { c.recording = true; }, kZVCameraCommand_TagMoment, kPass},
    {"tag in video time lapse", [](auto& c) { c.recording = true; c.modeGroup = 3; c.mode = 2; }, kZVCameraCommand_TagMoment, kPass},
    {"tag in Zipflow", [](auto& c) { c.recording = true; c.modeGroup = 3; c.mode = 15; }, kZVCameraCommand_TagMoment, kPass},
    {"tag in night-lapse video", [](auto& c) { c.recording = true; c.modeGroup = 3; c.mode = 17; }, kZVCameraCommand_TagMoment, kPass},
    {"tag in a photo mode", [](auto& c) { c.recording = true; c.modeGroup = 2; c.mode = 5; }, kZVCameraCommand_TagMoment, kNotVideo},
    // Read-only and write media.
    {"media list waits for the system", [](auto& c) { c.systemReady = false; c.recording = true; }, kZVCameraCommand_MediaList, kNotReady},
    {"media list meets the control check", [](auto& c) { c.recording = true; }, kZVCameraCommand_MediaList, kRecording},
    {"media list takes storage status 1", [](auto& c) { c.storage = 1; }, kZVCameraCommand_MediaList, kPass},
    {"media list refuses storage status 2", [](auto& c) { c.storage = 2; }, kZVCameraCommand_MediaList, kStorage},
    {"media list refuses unreported storage", [](auto& c) { c.storage = -1; }, kZVCameraCommand_MediaList, kStorage},
    {"a tag on media refuses storage status 1", [](auto& c) { c.storage = 1; }, kZVCameraCommand_TagoraAddPhotoMoment, kStorage},
    {"a tag on media waits for the system", [](auto& c) { c.systemReady = false; }, kZVCameraCommand_TagoraAddPhotoMoment, kNotReady},
    {"a tag on media meets the control check", [](auto& c) { c.busy = true; }, kZVCameraCommand_TagoraAddPhotoMoment, kBusy},
    {"a tag on media with storage ready", [](auto&) {}, kZVCameraCommand_TagoraAddPhotoMoment, kPass},
    // Exposure and sensors.
    {"exposure needs stream support", [](auto& c) { c.streamingSupported = false; }, kZVCameraCommand_ExposureSelectSet,
     Outcome{8, "camera exposure select not supported"}},
    {"exposure skips the control check", [](auto& c) { c.recording = c.busy = true; }, kZVCameraCommand_ExposureSelectSet, kPass},
    {"sensor pairing refuses while recording", [](auto& c) { c.recording = true; }, kZVCameraCommand_SensorScan, kRecording},
    {"sensor pairing takes a busy camera", [](auto& c) { c.busy = true; }, kZVCameraCommand_SensorScan, kPass},
    // Streaming and webcam.
    {"preview waits for the system", [](auto& c) { c.systemReady = false; }, kZVCameraCommand_Preview, kNotReady},
    {"preview needs stream support", [](auto& c) { c.streamingSupported = false; }, kZVCameraCommand_Preview,
     Outcome{8, "Streaming is not supported"}},
    {"preview skips the control check", [](auto& c) { c.recording = c.busy = true; }, kZVCameraCommand_Preview, kPass},
    {"webcam while recording", [](auto& c) { c.recording = c.busy = true; }, kZVCameraCommand_Webcam, kPass},
    {"webcam waits for the system", [](auto& c) { c.systemReady = false; }, kZVCameraCommand_Webcam, kNotReady},
    // Digital zoom.
    {"zoom while recording needs zoom while encoding", [](auto& c) { c.recording = true; }, kZVCameraCommand_DigitalZoomSet, kRecording},
    {"zoom while recording with zoom while encoding",
     [](auto& c) { c.recording = true; c.zoomWhileEncodingSupported = true; }, kZVCameraCommand_DigitalZoomSet, kPass},
    {"zoom needs digital zoom", [](auto& c) { c.digitalZoomActive = false; }, kZVCameraCommand_DigitalZoomSet,
     Outcome{8, "camera digital zoom unsupported"}},
    {"zoom takes a busy camera", [](auto& c) { c.busy = true; }, kZVCameraCommand_DigitalZoomSet, kPass},
    // Zipflow.
    {"speed 1x needs a recording", [](auto& c) { c.mode = 15; }, kZVCameraCommand_ZipflowSpeed1x, kNotRecording},
    {"speed 1x needs Zipflow", [](auto& c) { c.recording = true; }, kZVCameraCommand_ZipflowSpeed1x, kNotZipflow},
    {"speed 1x refuses the dual-lens mode", [](auto& c) { c.recording = true; c.mode = 15; c.lens = 1; },
     kZVCameraCommand_ZipflowSpeed1x, Outcome{8, "camera zipflow speed unsupported"}},
    {"speed 1x without a lens mode setting", [](auto& c) { c.recording = true; c.mode = 15; c.lens = -1; }, kZVCameraCommand_ZipflowSpeed1x, kPass},
    {"speed ramp active needs a recording", [](auto& c) { c.mode = 15; }, kZVCameraCommand_ZipflowSpeedRampActive, kNotRecording},
    {"speed ramp active needs Zipflow", [](auto& c) { c.recording = true; }, kZVCameraCommand_ZipflowSpeedRampActive, kNotZipflow},
    {"speed ramp active while recording Zipflow", [](auto& c) { c.recording = true; c.mode = 15; }, kZVCameraCommand_ZipflowSpeedRampActive, kPass},
    {"speed ramp needs no recording", [](auto& c) { c.mode = 15; c.busy = true; }, kZVCameraCommand_ZipflowSpeedRamp, kPass},
    {"speed ramp needs Zipflow", [](auto&) {}, kZVCameraCommand_ZipflowSpeedRamp, kNotZipflow},
};
// clang-format on

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

// Runs each row as a test of its own, so one failing rule does not hide the others and a single
// row can be picked by name.
class ZVCommandBouncerRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(ZVCommandBouncerRuleTest, RefusesOrLetsThrough) {
  auto camera = std::make_shared<FakeCameraState>();
  // The setup works on a fresh camera and runs before the bouncer is created in the helper, so no
  // state carries over from another row.
  GetParam().setup(*camera);
  EXPECT_EQ(gate(camera, GetParam().identifier), GetParam().expected);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// the row's text is converted first and two rows must not end up with the same name.
INSTANTIATE_TEST_SUITE_P(Rules, ZVCommandBouncerRuleTest, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return zvtest::testNameOf(info.param.name); });

// Every identifier of a family answers as the family's first one in every state; the rule table
// above shows what each family answers.
TEST(ZVCommandBouncerTest, FamilyMembersAnswerAlike) {
  // The first identifier of each list is the yardstick for the rest. A new command of a family
  // belongs in its list here; one that is handled differently would then stand out in at least one
  // of the states.
  const std::vector<std::vector<std::string_view>> families = {
      {kZVCameraCommand_MediaList, kZVCameraCommand_MediaListV4, kZVCameraCommand_MediaListEx,
       kZVCameraCommand_MediaMetadata},
      {kZVCameraCommand_TagoraAddVideoPlaybackMoment, kZVCameraCommand_TagoraAddPhotoMoment},
      {kZVCameraCommand_SensorGetAutoconnect, kZVCameraCommand_SensorGetPairStatus,
       kZVCameraCommand_SensorGetScanResults, kZVCameraCommand_SensorPairingAvailable, kZVCameraCommand_SensorPairStart,
       kZVCameraCommand_SensorPairStop, kZVCameraCommand_SensorScan, kZVCameraCommand_SensorSetAutoconnect,
       kZVCameraCommand_SensorSetPairingPhase, kZVCameraCommand_SensorWhitelist,
       kZVCameraCommand_SensorWhitelistConfigure, kZVCameraCommand_SensorWhitelistDeviceInfo,
       kZVCameraCommand_SensorWhitelistRemove},
      {kZVCameraCommand_LiveStreamKeepAlive, kZVCameraCommand_Preview, kZVCameraCommand_PreviewV2},
      {kZVCameraCommand_ChangeSetting, kZVCameraCommand_PowerId, kZVCameraCommand_Info, kZVCameraCommand_Status},
  };
  // None of these states turns the camera off, and the last family depends on that: the power
  // command passes a camera that is off, while its neighbours in that list are refused. With an
  // off state added, they would no longer answer alike.
  const std::vector<CameraSetup> states = {
      [](auto&) {},
      [](auto& c) { c.recording = true; },
      [](auto& c) { c.busy = true; },
      [](auto& c) { c.systemReady = false; },
      [](auto& c) { c.storage = 1; },
      [](auto& c) { c.storage = -1; },
      [](auto& c) { c.streamingSupported = false; },
  };
  for (const auto& family : families) {
    // Goes by index because the states have no names; the number in the failure message is the
    // position in the list above.
    for (size_t s = 0; s < states.size(); ++s) {
      auto camera = std::make_shared<FakeCameraState>();
      states[s](*camera);
      // One camera serves the whole family in this state, as the helper takes it as const and
      // asking changes nothing on it.
      const Outcome first = gate(camera, family.front());
      for (std::string_view member : family) {
        EXPECT_EQ(gate(camera, member), first) << member << " against " << family.front() << " in state " << s;
      }
    }
  }
}

// The bouncer does not keep its camera alive, so the camera can disappear between two questions.
// Its properties then read as false or 0, and the general entry point answers that the camera is
// off.
TEST(ZVCommandBouncerTest, CameraThatIsGoneReadsAsOff) {
  auto camera = std::make_shared<FakeCameraState>();
  ZVCommandBouncer bouncer(camera);
  camera.reset();

  // Includes commands that skip most checks, such as init and webcam, and an empty identifier: the
  // power test comes before the identifier is sorted into a family, so all of them get the same
  // answer.
  for (std::string_view identifier : {kZVCameraCommand_Shutter, kZVCameraCommand_ChangeSetting, kZVCameraCommand_Init,
                                      kZVCameraCommand_Webcam, kZVCameraCommand_MediaList, std::string_view()}) {
    platform::ErrorPtr error;
    EXPECT_FALSE(bouncer.canProcessCommandWithIdentifier(identifier, &error)) << identifier;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 8) << identifier;
    EXPECT_EQ(zvtest::developerMessage(error), "Camera is OFF") << identifier;
  }
  platform::ErrorPtr error;
  // The power command is exempt from the off test and so reaches the next one. The accessory also
  // reads as not attached, which gives code 16 instead of 8.
  EXPECT_FALSE(bouncer.canProcessCommandWithIdentifier(kZVCameraCommand_PowerId, &error));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 16);

  // The family checks read false and 0 as well: not ready, not streaming, nothing recording.
  EXPECT_FALSE(bouncer.canProcessWebcamCommandWithError());
  EXPECT_FALSE(bouncer.canProcessStreamingCommandsWithError());
  // These calls go straight to a family's own check, past the power and accessory tests. Tagging
  // fails here because nothing is recording.
  EXPECT_FALSE(bouncer.canProcessTagMomentCommandWithError());
  // The mode reads 0, which is not the 15 of Zipflow, so the ramp is refused even though it needs
  // no recording.
  EXPECT_FALSE(bouncer.canProcessZipflowSpeedRampCommandWithError());
  // Zoom is refused because digital zoom reads as inactive, and exposure below because stream
  // support reads as absent.
  EXPECT_FALSE(bouncer.canProcessDigitalZoomCommandWithError());
  EXPECT_FALSE(bouncer.canProcessExposureCommandWithError());
  // Both media checks stop at the system that is not ready; the storage status of 0 would have
  // satisfied them.
  EXPECT_FALSE(bouncer.canProcessReadOnlyMediaCommandsWithError());
  EXPECT_FALSE(bouncer.canProcessWriteMediaCommandsWithError());
  EXPECT_FALSE(bouncer.canProcessZipflowSpeed1XCommandWithError());
  EXPECT_FALSE(bouncer.canProcessZipflowSpeedRampActiveCommandWithError());
  // The control check looks for recording and busy, and both read false, so it passes a camera
  // that is gone. Only the general entry point catches that case, which is why a family check
  // alone is not enough to decide whether a command may run.
  EXPECT_TRUE(bouncer.canProcessControlCommandsWithError());
  EXPECT_TRUE(bouncer.canProcessSensorPairingCommandsWithError());
  EXPECT_TRUE(bouncer.canProcessShutterCommandWithError()) << "storage reads 0, nothing busy";
}

// The English text serves as the key into the host's Localizable.strings.json. The code stays 16
// and only the message changes, so callers should go by the code.
TEST(ZVCommandBouncerTest, AccessoryRefusalUsesTheHostsTranslation) {
  // The process id in the name keeps test runs that share the temporary directory from overwriting
  // each other's file.
  const auto folder = std::filesystem::temp_directory_path() / ("zv-bouncer-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the bundle below is created from the folder.
  std::ofstream(folder / "Localizable.strings.json") << R"({"Camera is not attached to Morvek": "Kamera ohne Morvek"})";
  // The main bundle is shared by the whole process. Left replaced, it would make the rule rows
  // that expect the English text fail if they ran later.
  const auto previous = platform::Bundle::main();
  platform::Bundle::setMain(std::make_shared<platform::Bundle>(folder));

  auto camera = std::make_shared<FakeCameraState>();
  camera->attachedToMorvek = false;
  // An EXPECT, not an ASSERT: after a mismatch the test goes on and still restores the bundle and
  // removes the folder.
  EXPECT_EQ(gate(camera, kZVCameraCommand_Shutter), (Outcome{16, "Kamera ohne Morvek"}));

  // The old bundle goes back first, so the main bundle never points at a folder that has already
  // been deleted.
  platform::Bundle::setMain(previous);
  std::filesystem::remove_all(folder);
}

}  // namespace
