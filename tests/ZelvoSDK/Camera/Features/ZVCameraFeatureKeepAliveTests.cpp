// The keep-alive feature on the manual clock: which LED setting gets the value, one at once and
// one every 2.5 s on its own queue, one timer only, and nothing after a stop.

#include <gtest/gtest.h>

#include <chrono>

#include "ZelvoSDK/Camera/CameraTestSupport.h"
#include "ZelvoSDK/Camera/Features/SmallFeatureTestSupport.h"
#include "ZelvoSDK/Utilities/ManualClockTest.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Setting/ZVSettingCommand.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureKeepAlive.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

using namespace std::chrono_literals;
using platform::Value;

namespace {

// A camera with the given settings (by number) beside the default sub-mode.
std::string description(std::string_view settings) {
  // `settings` is pasted straight after the default sub-mode object, so it must be empty or begin
  // with a comma, as the two LED constants do.
  return R"({"info": {"serial_number": "C3441324567890", "model_number": 12},
    "commands": [{"key": "ZVCAMERA_CHANGE_SETTING", "network_types": ["WiFi", "BLE"]}],
    "modes": [{"value": 3, "display_name": "g", "path_segment": "setup", "settings": [
      {"path_segment": "default_sub_mode", "options": [{"value": 0, "display_name": "m"}]})" +
         std::string(settings) + "]}]}";
}
constexpr std::string_view kOldLed = R"(, {"id": 55, "options": [{"value": 0}, {"value": 1}]})";
constexpr std::string_view kNewLed = R"(, {"id": 91, "options": [{"value": 0}, {"value": 1}]})";

class ZVCameraFeatureKeepAliveTest : public ManualClockTest {
 protected:
  // The senders route only the change-setting command, and the camera is reported as powered on
  // before a test fetches the feature.
  std::unique_ptr<cameratest::WiredCamera> wire(const std::string& text) {
    auto wired = std::make_unique<cameratest::WiredCamera>(text,
                                                           std::set<std::string, std::less<>>{
                                                               std::string(kZVCameraCommand_ChangeSetting)});
    wired->camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)}}));
    return wired;
  }
  // The setting and value of every keep-alive sent so far.
  static std::vector<std::string> sent(const cameratest::WiredCamera& wired) {
    std::vector<std::string> lines;
    for (const auto& command : smallfeaturetest::sentCommands(wired)) {
      const auto setting = std::dynamic_pointer_cast<ZVSettingCommand>(command);
      // A line reads like "91=66", setting then value. Another kind of command becomes "?", so it
      // fails the comparison instead of being skipped.
      lines.push_back(setting ? setting->settingIdentifier() + "=" + std::to_string(setting->optionValue()) : "?");
    }
    return lines;
  }
  // Waits for the feature's queue to have sent `count` in all.
  static bool sentCount(const cameratest::WiredCamera& wired, size_t count) {
    // Timer sends happen on the feature's own queue, so they may come a little after the clock
    // moves. The wait ends at `count` or more and the exact comparison follows, so one send too
    // many fails, as does a timeout.
    platform::DispatchQueue::runMainUntil([&] { return smallfeaturetest::sentCommands(wired).size() >= count; });
    return smallfeaturetest::sentCommands(wired).size() == count;
  }
};

TEST_F(ZVCameraFeatureKeepAliveTest, TheNewerLedSettingElseTheOlderOneElseNoFeature) {
  struct Case {
    std::string_view settings;
    const char* expected;  // nullptr: no feature
  };
  const std::string both = std::string(kOldLed) + std::string(kNewLed);
  // With both settings present 91 wins, and 55 is used only when it stands alone. The value sent
  // is 66, although the described options are just 0 and 1.
  const Case cases[] = {{both, "91=66"}, {kNewLed, "91=66"}, {kOldLed, "55=66"}, {"", nullptr}};
  for (const auto& c : cases) {
    auto wired = wire(description(c.settings));
    const auto feature = wired->camera->featureByClass<ZVCameraFeatureKeepAlive>();
    ASSERT_EQ(static_cast<bool>(feature), c.expected != nullptr) << c.settings;
    if (!feature) continue;
    feature->sendKeepAlive();
    EXPECT_EQ(sent(*wired), std::vector<std::string>{c.expected}) << c.settings;
  }
}

TEST_F(ZVCameraFeatureKeepAliveTest, OneAtOnceThenOneEveryPeriodUntilStopped) {
  auto wired = wire(description(kNewLed));
  const auto feature = wired->camera->featureByClass<ZVCameraFeatureKeepAlive>();
  ASSERT_TRUE(feature);
  EXPECT_FALSE(feature->isRunning());
  feature->startKeepAlive();
  EXPECT_EQ(sent(*wired).size(), 1u) << "at once, on the caller's thread";
  // One millisecond short of the period nothing may be sent; the next millisecond reaches 2500 and
  // fires the timer.
  advance(2499ms);
  EXPECT_EQ(sent(*wired).size(), 1u);
  advance(1ms);
  EXPECT_TRUE(sentCount(*wired, 2));
  advance(2500ms);
  EXPECT_TRUE(sentCount(*wired, 3));

  feature->stopKeepAlive();
  EXPECT_FALSE(feature->isRunning());
  EXPECT_EQ(clock_->pendingCount(), 0u) << "no timer left to fire";
}

TEST_F(ZVCameraFeatureKeepAliveTest, StartThenStopSendsExactlyOne) {
  auto wired = wire(description(kOldLed));
  const auto feature = wired->camera->featureByClass<ZVCameraFeatureKeepAlive>();
  ASSERT_TRUE(feature);
  feature->startKeepAlive();
  feature->stopKeepAlive();
  EXPECT_EQ(clock_->pendingCount(), 0u);
  // Ten seconds would hold four periods of 2.5 s, so a timer that survived the stop would show up
  // as extra sends.
  advance(10s);
  EXPECT_EQ(sent(*wired), std::vector<std::string>{"55=66"});
}

TEST_F(ZVCameraFeatureKeepAliveTest, StartingAgainRestartsThePeriodWithOneTimer) {
  auto wired = wire(description(kNewLed));
  const auto feature = wired->camera->featureByClass<ZVCameraFeatureKeepAlive>();
  ASSERT_TRUE(feature);
  // Other timers may already wait on the clock, so the feature's timer is counted from this
  // baseline.
  const size_t before = clock_->pendingCount();
  feature->startKeepAlive();
  advance(2s);
  // The first timer would be due in 500 ms. Starting again sends at once, making two in all, and
  // replaces that timer, so the next deadline is a full 2500 ms away.
  feature->startKeepAlive();
  EXPECT_EQ(sent(*wired).size(), 2u);
  EXPECT_EQ(clock_->pendingCount(), before + 1) << "one timer";
  EXPECT_EQ(clock_->nextDeadline() - clock_->now(), platform::Clock::Duration(2500ms));
}

TEST_F(ZVCameraFeatureKeepAliveTest, AFailedSendKeepsTheTimerRunning) {
  auto wired = wire(description(kNewLed));
  const auto feature = wired->camera->featureByClass<ZVCameraFeatureKeepAlive>();
  ASSERT_TRUE(feature);
  // A busy camera refuses the first send. The feature must still count as running, so that once
  // the camera is free the next period sends the first value that gets through.
  wired->camera->updateStatus(Value::dictionary({{Value(kZVCameraStatus_SystemBusy), Value(true)}}));
  feature->startKeepAlive();
  EXPECT_TRUE(sent(*wired).empty()) << "the busy camera refuses the setting";
  EXPECT_TRUE(feature->isRunning());
  wired->camera->updateStatus(Value::dictionary({{Value(kZVCameraStatus_SystemBusy), Value(false)}}));
  advance(2500ms);
  EXPECT_TRUE(sentCount(*wired, 1));
}

TEST_F(ZVCameraFeatureKeepAliveTest, DestroyingTheFeatureStopsIt) {
  auto wired = wire(description(kNewLed));
  const size_t before = clock_->pendingCount();
  // Made directly rather than fetched from the camera, so that `reset` can destroy it while the
  // camera lives on. The pending count must fall back to the baseline, and the one send is that of
  // the start.
  auto feature = std::make_shared<ZVCameraFeatureKeepAlive>(wired->camera);
  feature->startKeepAlive();
  feature.reset();
  EXPECT_EQ(clock_->pendingCount(), before);
  EXPECT_EQ(sent(*wired).size(), 1u);
}

}  // namespace
