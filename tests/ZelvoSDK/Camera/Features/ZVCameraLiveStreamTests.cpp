// The live-stream feature: which set-up a URL takes, the dual-lens gate, the error codes, and
// what it tells its delegate of the camera's reports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraLiveStream.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Camera/CameraTestSupport.h"
#include "tests/ZelvoSDK/Camera/Features/SmallFeatureTestSupport.h"

using platform::Value;

namespace {

// A camera with the live-stream commands, its lens mode setting (142) and a shutter to route.
constexpr std::string_view kDescription = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 12},
  "commands": [{"key": "ZVCAMERA_LIVE_STREAM_SETUP", "network_types": ["BLE"]},
               {"key": "ZVCAMERA_SECURE_LIVE_STREAM_SETUP", "network_types": ["BLE"]}],
  "modes": [{"value": 3, "display_name": "g", "path_segment": "setup", "settings": [
    {"path_segment": "default_sub_mode", "options": [{"value": 0, "display_name": "m"}]},
    {"id": 142, "options": [{"value": 0}, {"value": 1}]}]}]
})";

// The description above only advertises the two set-ups. This set is handed to WiredCamera as
// well, so that they also have a route and end up in the sender's list of identifiers.
const std::set<std::string, std::less<>> kLiveStreamCommands{std::string(kZVCameraCommand_LiveStreamSetup),
                                                             std::string(kZVCameraCommand_SecureLiveStreamSetup)};

// Logs one word per delegate call, in the order the calls come. The tests empty the log with
// take() between steps, so an expectation sees just the words added since the last take().
class Calls final : public ZVCameraLiveStreamDelegate, public smallfeaturetest::CallLog {
 public:
  void liveStreamStatusDidChange(ZVCameraLiveStream&) override { add("status"); }
  void liveStreamElapsedTimeChanged(ZVCameraLiveStream&) override { add("elapsed"); }
  void liveStreamBitRateChanged(ZVCameraLiveStream&) override { add("bitrate"); }
  void liveStreamDidFail(ZVCameraLiveStream&) override { add("failed"); }
  void liveStreamDidBecomeAvailable(ZVCameraLiveStream&) override { add("available"); }
  void liveStreamDidBecomeUnavailable(ZVCameraLiveStream&) override { add("unavailable"); }
};

class ZVCameraLiveStreamTest : public ::testing::Test {
 protected:
  // The camera is switched on before the feature is fetched, because a camera that is off refuses
  // commands. The closing take() throws away whatever was logged while the delegate was being set,
  // so a test starts with an empty log.
  void SetUp() override {
    wired.camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
    feature = wired.camera->featureByClass<ZVCameraLiveStream>();
    ASSERT_TRUE(feature);
    feature->setDelegate(calls);
    calls->take();
  }
  void status(std::initializer_list<platform::Dictionary::Entry> entries) {
    wired.camera->updateStatus(Value::dictionary(entries));
  }
  // Changes setting 142 as if the camera had reported it. The value 1 is the dual-lens mode that
  // blocks the stream, and 0 allows it again.
  void lensMode(int value) { wired.camera->updateSettings(Value::dictionary({{Value("142"), Value(value)}})); }
  // The identifiers the camera sent, and the completion's error code (0 for none).
  int64_t configure(const char* url) {
    // The start value -1 is neither success (0) nor one of the SDK codes expected here, so a
    // completion that has not run shows up as a failed comparison. The completion writes to this
    // local by reference, so it has to run before configure() returns.
    int64_t code = -1;
    feature->configureWithURL(platform::URL::fromString(url), 7, false,
                              [&](platform::ErrorPtr error) { code = error ? error->code() : 0; });
    return code;
  }

  // Declared first and so destroyed last: the delegate and the feature are released while the
  // camera still exists.
  cameratest::WiredCamera wired{kDescription, kLiveStreamCommands};
  std::shared_ptr<ZVCameraLiveStream> feature;
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
};

TEST_F(ZVCameraLiveStreamTest, TheSchemeInLowerCasePicksTheSetUp) {
  EXPECT_TRUE(feature->isSupported());
  EXPECT_TRUE(feature->isSecureLiveStreamSupported());
  EXPECT_EQ(configure("rtmp://h/a"), 0);
  // The upper-case scheme must count as rtmps and take the secure command. Compared without
  // lowering the case, it would not match.
  EXPECT_EQ(configure("RTMPS://h/a"), 0);
  // Tearing down goes through the plain set-up command, even though the last configuration was a
  // secure one. That is the third identifier expected below. The null completion must be accepted.
  feature->invalidateWithCompletion(nullptr);
  EXPECT_EQ(wired.bleSender->identifiers(),
            (std::vector<std::string>{std::string(kZVCameraCommand_LiveStreamSetup),
                                      std::string(kZVCameraCommand_SecureLiveStreamSetup),
                                      std::string(kZVCameraCommand_LiveStreamSetup)}));
}

TEST_F(ZVCameraLiveStreamTest, InDualLensModeNothingIsSentAndLeavingItIsReported) {
  // The feature was fetched while the mode still allowed streaming, so the refusal below shows
  // that the gate is asked at the time of the call and not remembered from the start.
  lensMode(1);
  EXPECT_EQ(configure("rtmp://h/a"), ZVSDKErrorCodeInvalidState) << "the lens mode of the moment counts";
  EXPECT_EQ(calls->take(), std::vector<std::string>{"unavailable"});
  EXPECT_FALSE(feature->isLiveStreamAvailable());
  platform::ErrorPtr torn;
  // Teardown passes the same gate as configuring, and it reports the refusal through its
  // completion instead of dropping it silently.
  feature->invalidateWithCompletion([&](platform::ErrorPtr error) { torn = error; });
  ASSERT_TRUE(torn);
  EXPECT_EQ(torn->code(), ZVSDKErrorCodeInvalidState);
  EXPECT_EQ(zvtest::developerMessage(torn), "Camera Live Stream is currently not available");
  // Neither refused call reached the BLE sender: the gate stands before the sending, not after it.
  EXPECT_EQ(wired.bleSender->processed, 0);

  // Going back to 0 is reported once as "available", without any call on the feature in between.
  lensMode(0);
  EXPECT_EQ(calls->take(), std::vector<std::string>{"available"});
  EXPECT_TRUE(feature->isLiveStreamAvailable());
}

TEST_F(ZVCameraLiveStreamTest, ReportsFollowTheChangedKeys) {
  status({{Value(kZVCameraCustomStatus_LiveStreamStatus), Value(3)}});
  // At status 3 the counter changes to 5, yet neither the delegate nor elapsedTime() shows it. The
  // counter has a meaning for the stream only in a status such as 4 below.
  status({{Value(kZVCameraStatus_VideoProgressCounter), Value(5)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"status"}) << "no elapsed time while ready";
  EXPECT_EQ(feature->status(), 3u);
  EXPECT_FALSE(feature->elapsedTime().has_value());

  // Three keys arrive in one update. The new status 4 already applies when the counter is looked
  // at, so 6 is reported as elapsed time, and the calls come in the order status, elapsed, bit
  // rate.
  status({{Value(kZVCameraCustomStatus_LiveStreamStatus), Value(4)},
          {Value(kZVCameraStatus_VideoProgressCounter), Value(6)},
          {Value(kZVCameraCustomStatus_LiveStreamBitRate), Value(2500)}});
  EXPECT_EQ(calls->take(), (std::vector<std::string>{"status", "elapsed", "bitrate"}));
  EXPECT_EQ(feature->elapsedTime(), Value(6));
  EXPECT_EQ(feature->bitRate(), 2500);

  status({{Value(kZVCameraCustomStatus_LiveStreamError), Value(0)}});
  EXPECT_TRUE(calls->take().empty()) << "error 0 reports nothing";
  // A code other than 0 calls the failure method, and error() then gives the same code, 7, in the
  // live-stream domain.
  status({{Value(kZVCameraCustomStatus_LiveStreamError), Value(7)}});
  EXPECT_EQ(calls->take(), std::vector<std::string>{"failed"});
  ASSERT_TRUE(feature->error());
  EXPECT_TRUE(feature->error()->is(ZVSDKCameraLiveStreamErrorDomain, 7));
}

TEST_F(ZVCameraLiveStreamTest, DefaultsOfACameraThatReportsNothing) {
  // The description names no resolutions and no such status was sent, so these are the built-in
  // values. The arrays are compared in order: 7 has to come before 4.
  EXPECT_EQ(feature->supportedResolutions(), (Value::Array{Value(7), Value(4)}));
  EXPECT_TRUE(feature->saveStreamSupported());
  EXPECT_EQ(feature->status(), 0u);
  EXPECT_FALSE(feature->error());
}

TEST(ZVCameraLiveStreamErrorTest, CodesMapIntoTheLiveStreamDomain) {
  // Code 0 stands for no error, so the result is null and not an error object with code 0.
  EXPECT_FALSE(ZVCameraLiveStream::errorWithLiveStreamErrorCode(0));
  for (int64_t code : {1, 10, 11, 12, -3}) {
    const auto error = ZVCameraLiveStream::errorWithLiveStreamErrorCode(code);
    ASSERT_TRUE(error) << code;
    EXPECT_TRUE(error->is(ZVSDKCameraLiveStreamErrorDomain, code));
    // Of the codes tried, 1, 10 and 11 must carry a localized description. The codes 12 and -3 lie
    // outside the range 1 to 11: they still become errors with their own code, but without that
    // text.
    EXPECT_EQ(error->userInfoValue(platform::kLocalizedDescriptionKey) != nullptr, code >= 1 && code <= 11) << code;
  }
}

}  // namespace
