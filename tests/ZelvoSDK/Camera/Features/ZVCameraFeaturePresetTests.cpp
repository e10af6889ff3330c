// The preset feature and preset management on a wired camera with the manual clock: the active
// group's presets and the active preset as the camera reports them, and creations and removals
// that complete when the camera's report shows them or time out, each on its own timer.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeaturePreset.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeaturePresetManagement.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/ManualClock.h"
#include "tests/ZelvoSDK/Camera/CameraTestSupport.h"
#include "tests/ZelvoSDK/Models/Camera/Presets/PresetTestSupport.h"

using platform::Value;
using namespace std::chrono_literals;

namespace {

// Every preset command is advertised for BLE alone, so the tests can read all traffic from the BLE
// sender.
constexpr std::string_view kDescription = R"({
  "info": {"serial_number": "C3441324567890", "model_number": 12},
  "commands": [{"key": "ZVCAMERA_SET_PRESET", "network_types": ["BLE"]},
               {"key": "ZVCAMERA_CREATE_PRESET", "network_types": ["BLE"]},
               {"key": "ZVCAMERA_SET_PRESET_ORDER", "network_types": ["BLE"]},
               {"key": "ZVCAMERA_REMOVE_PRESET", "network_types": ["BLE"]},
               {"key": "ZVCAMERA_RESET_PRESET", "network_types": ["BLE"]}]
})";

const std::set<std::string, std::less<>> kPresetCommands{
    std::string(kZVCameraCommand_SetPreset), std::string(kZVCameraCommand_CreatePreset),
    std::string(kZVCameraCommand_SetPresetOrder), std::string(kZVCameraCommand_RemovePreset),
    std::string(kZVCameraCommand_ResetPreset)};

// The fake BLE sender answers every command with the number 1: a created preset gets id 1.
constexpr uint64_t kCreatedId = 1;

// Builds a group whose presets differ only in their id. With canAdd false it stands for a full
// group. The group is changed while still local and handed out as const, so a reported group
// cannot be altered afterwards through this pointer.
std::shared_ptr<const ZVCameraPresetGroup> group(uint64_t id, std::vector<int32_t> presets, bool canAdd = true) {
  ZVCameraPresetGroup::Presets list;
  for (int32_t preset : presets) {
    list.push_back(ZVCameraPreset::presetWithPBPreset(presettest::fullPreset(preset, 18, 18, 12), {}));
  }
  auto made = std::make_shared<ZVCameraPresetGroup>(id, std::move(list));
  made->setCanAddPreset(canAdd);
  return made;
}

// Notes delegate calls as "active" or "current" in the order they arrive. The list is guarded, so
// the feature may call from any thread.
class Recorder final : public ZVCameraFeaturePresetDelegate {
 public:
  void activePresetDidChange(ZVCameraFeaturePreset&) override { add("active"); }
  void currentPresetsDidChange(ZVCameraFeaturePreset&) override { add("current"); }
  std::vector<std::string> take() {
    // Draining comes before locking: a callback run by the drain calls add(), which takes the same
    // mutex, and a std::mutex cannot be locked twice by one thread.
    platform::DispatchQueue::drainMain();
    std::lock_guard lock(mutex_);
    // Leaves the list empty, so each call returns just the lines since the one before.
    return std::exchange(lines_, {});
  }

 private:
  void add(std::string line) {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

class ZVCameraFeaturePresetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The first report comes before the features are looked up, so they start from a known state:
    // group 1000 with presets 1, 2 and 3 is active, preset 2 is active, and group 1001 is full.
    report({group(1000, {1, 2, 3}), group(1001, {7}, false)}, 1000, 2);
    presets = wired.camera->featureByClass<ZVCameraFeaturePreset>();
    management = wired.camera->featureByClass<ZVCameraFeaturePresetManagement>();
    // A fatal failure in SetUp keeps the test body from running, so the tests may use both
    // features without checking them again.
    ASSERT_TRUE(presets);
    ASSERT_TRUE(management);
    presets->setDelegate(recorder);
    // Throws away whatever the setup itself caused, so a test sees its own changes alone.
    recorder->take();
  }
  void TearDown() override {
    // Drained under the manual clock, before the system clock returns, so nothing left over
    // reaches the next test.
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(platform::Clock::system());
  }

  // The groups, the active group and the active preset travel in one status update, so the
  // features do not see new groups paired with an old active id. Draining afterwards makes the
  // effects visible when this returns.
  void report(const ZVCameraPresetGroups& groups, uint64_t activeGroup, uint64_t activePreset) {
    Value::Array list;
    for (const auto& g : groups) list.push_back(Value::object(g));
    wired.camera->updateStatus(Value::dictionary({{Value(kZVCameraCustomStatus_PoweredOn), Value(true)},
                                                  {Value(kZVCameraCustomStatus_PresetData), Value(std::move(list))},
                                                  {Value(kZVCameraStatus_AppActivePresetsGroup), Value(activeGroup)},
                                                  {Value(kZVCameraStatus_AppActivePreset), Value(activePreset)}}));
    platform::DispatchQueue::drainMain();
  }
  // Reports a single key and relies on the others keeping their last reported values.
  void status(std::string_view key, uint64_t value) {
    wired.camera->updateStatus(Value::dictionary({{Value(key), Value(value)}}));
    platform::DispatchQueue::drainMain();
  }
  void advance(std::chrono::seconds seconds) {
    // Moving the clock makes timers fall due; the drain then runs what they put on the main queue.
    // Without it a timeout would not show in the next check.
    clock->advance(seconds);
    platform::DispatchQueue::drainMain();
  }

  // What one creation's completion received: "<preset id>", "error <code>", or nothing yet.
  struct Outcome {
    std::vector<std::string> calls;
    // The completion keeps a pointer to this object, so the outcome must stay in place until the
    // request has ended.
    ZVCameraFeaturePresetManagement::CreateCompletion created() {
      return [this](std::shared_ptr<const ZVCameraPreset> preset, auto, platform::ErrorPtr error) {
        calls.push_back(error ? "error " + std::to_string(error->code()) : std::to_string(preset->identifier()));
      };
    }
    ZVCameraFeaturePresetManagement::ErrorCompletion done() {
      return [this](platform::ErrorPtr error) {
        calls.push_back(error ? "error " + std::to_string(error->code()) : "done");
      };
    }
  };

  // Declared first on purpose: members are built in this order, so the manual clock is installed
  // before the camera exists, and the camera is destroyed before the fixture lets go of the clock.
  std::shared_ptr<platform::ManualClock> clock = platform::ManualClock::install();
  cameratest::WiredCamera wired{kDescription, kPresetCommands};
  std::shared_ptr<ZVCameraFeaturePreset> presets;
  std::shared_ptr<ZVCameraFeaturePresetManagement> management;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(ZVCameraFeaturePresetTest, TheActiveGroupsPresetsAndTheActivePreset) {
  ASSERT_EQ(presets->currentPresets().size(), 3u);
  ASSERT_TRUE(presets->activePreset());
  EXPECT_EQ(presets->activePreset()->identifier(), 2u);
  // Preset 7 belongs to group 1001, which is not active. A lookup by id searches all groups, while
  // currentPresets() holds the active one's alone.
  EXPECT_EQ(presets->presetWithIdentifier(7)->identifier(), 7u);
  EXPECT_EQ(presets->supportedPresetGroupIdentifiers(), (std::vector<uint64_t>{1000, 1001}));

  status(kZVCameraStatus_AppActivePreset, 3);
  EXPECT_EQ(recorder->take(), std::vector<std::string>{"active"});
  status(kZVCameraStatus_AppActivePreset, 7);
  EXPECT_TRUE(recorder->take().empty()) << "a preset outside the active group keeps the old one";
  EXPECT_EQ(presets->activePreset()->identifier(), 3u);

  // The camera still reports preset 7 from the step before. It becomes valid once group 1001 is
  // active, so this one change yields both reports, the new list first and then the active preset.
  status(kZVCameraStatus_AppActivePresetsGroup, 1001);
  EXPECT_EQ(recorder->take(), (std::vector<std::string>{"current", "active"}));
  EXPECT_EQ(presets->activePreset()->identifier(), 7u);
}

TEST_F(ZVCameraFeaturePresetTest, ACreationCompletesWhenTheNewPresetIsActive) {
  EXPECT_EQ(ZVCameraFeaturePresetManagement::supportedPresetTitleIdentifiers().size(), 16u);
  EXPECT_EQ(ZVCameraFeaturePresetManagement::supportedPresetIcons(),
            ZVCameraFeaturePresetManagement::supportedPresetTitleIdentifiers());
  Outcome outcome;
  // The fake answer gives the new preset id 1, but preset 2 is still active, so the creation stays
  // open and its id is kept as the one being waited for.
  management->createPresetWithTitleId(18, 18, outcome.created());
  EXPECT_EQ(wired.bleSender->identifiers(), std::vector<std::string>{std::string(kZVCameraCommand_CreatePreset)});
  EXPECT_TRUE(outcome.calls.empty());
  EXPECT_EQ(management->presetIdentifierAdded(), kCreatedId);

  Outcome second;
  // A second creation is refused at once, since the feature waits for one new preset at a time;
  // the first request goes on undisturbed.
  management->createPresetWithTitleId(19, 19, second.created());
  EXPECT_EQ(second.calls, std::vector<std::string>{"error 8"});
  EXPECT_EQ(wired.bleSender->processed, 1) << "nothing sent while one waits";

  // The completion depends on this report and not on the command's answer.
  status(kZVCameraStatus_AppActivePreset, kCreatedId);
  EXPECT_EQ(outcome.calls, std::vector<std::string>{"1"});
  advance(10s);
  EXPECT_EQ(outcome.calls.size(), 1u) << "its timer finds nothing to end";
}

TEST_F(ZVCameraFeaturePresetTest, ACreationTimesOutAndAStaleTimerNeverEndsANewerOne) {
  Outcome first;
  management->createPresetWithTitleId(18, 18, first.created());
  // Timeline: the first creation starts at 0 s and completes at 5 s, and the second starts at 5 s.
  // At 10 s the first one's leftover timer fires and must be ignored; at 15 s the second has
  // waited its own 10 s and fails with code 3.
  advance(5s);
  status(kZVCameraStatus_AppActivePreset, kCreatedId);
  ASSERT_EQ(first.calls, std::vector<std::string>{"1"});

  // The second creation gets id 1 again from the fake sender. Preset 1 must stop being active
  // first, or the second would complete at once instead of waiting.
  status(kZVCameraStatus_AppActivePreset, 3);
  Outcome second;
  management->createPresetWithTitleId(20, 20, second.created());
  advance(5s);  // the first creation's timer falls due
  EXPECT_TRUE(second.calls.empty());
  advance(5s);
  EXPECT_EQ(second.calls, std::vector<std::string>{"error 3"});
}

TEST_F(ZVCameraFeaturePresetTest, ACreationWhosePresetIsAlreadyActiveCompletesAtOnce) {
  // The camera already reports the id that the answer will bring, so no further status change is
  // coming; the creation has to check the present state when the answer arrives.
  status(kZVCameraStatus_AppActivePreset, kCreatedId);
  Outcome outcome;
  management->createPresetWithTitleId(18, 18, outcome.created());
  EXPECT_EQ(outcome.calls, std::vector<std::string>{"1"});
}

TEST_F(ZVCameraFeaturePresetTest, NoCreationInAFullGroup) {
  // Group 1001 was reported as not accepting new presets, so the creation fails before any command
  // goes out.
  status(kZVCameraStatus_AppActivePresetsGroup, 1001);
  EXPECT_FALSE(management->canAddPreset());
  Outcome outcome;
  management->createPresetWithTitleId(18, 18, outcome.created());
  EXPECT_EQ(outcome.calls, std::vector<std::string>{"error 5"});
  EXPECT_EQ(wired.bleSender->processed, 0);
}

TEST_F(ZVCameraFeaturePresetTest, ARemovalCompletesWhenThePresetIsGoneOrTimesOut) {
  Outcome removed;
  // As with a creation, the command's answer does not end the removal: the id is remembered and
  // later reports are compared with it.
  management->removePreset(*presets->presetWithIdentifier(3), removed.done());
  EXPECT_EQ(management->presetIdentifierRemoved(), 3u);
  report({group(1000, {1, 2, 3}), group(1001, {7}, false)}, 1000, 2);
  EXPECT_TRUE(removed.calls.empty()) << "still listed";
  // Preset 3 is still on the camera but has moved to group 1001. Only the active group counts, so
  // the removal is complete.
  report({group(1000, {1, 2}), group(1001, {3, 7}, false)}, 1000, 2);
  EXPECT_EQ(removed.calls, std::vector<std::string>{"done"}) << "gone from the active group";

  Outcome stays;
  // No report drops preset 2, so after 10 s the removal ends with code 3, the same code as a
  // creation that times out.
  management->removePreset(*presets->presetWithIdentifier(2), stays.done());
  advance(10s);
  EXPECT_EQ(stays.calls, std::vector<std::string>{"error 3"});

  Outcome moved;
  // Moving and restoring complete with the command's answer. They wait for no report, so neither
  // the clock nor the status is touched before the check.
  management->movePreset(*presets->presetWithIdentifier(1), 2, moved.done());
  management->restorePreset(*presets->presetWithIdentifier(1), moved.done());
  EXPECT_EQ(moved.calls, (std::vector<std::string>{"done", "done"}));
}

}  // namespace
