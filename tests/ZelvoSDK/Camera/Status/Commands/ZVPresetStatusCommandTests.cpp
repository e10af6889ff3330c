// The preset status command: the HTTP poll task (only while the camera flags its presets as
// modified), the BLE registration with its answer and the notifications after it, the snapshot,
// and what reaches the camera's store.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ZelvoSDK/classes/Camera/Status/Commands/ZVPresetStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Camera/Control/Commands/CommandTestSupport.h"
#include "tests/ZelvoSDK/Camera/Status/Commands/StatusRegistrationTestSupport.h"
#include "tests/ZelvoSDK/Models/Camera/Presets/PresetTestSupport.h"

using platform::Bytes;
using platform::Value;
using namespace presettest;

namespace {

// One group, 1000, with one preset that has its details filled in. Later tests send preset(3),
// which carries little more than the id, and expect the missing details to be kept from this
// report.
VORP_NotifyPresetStatus report(int32_t presetId, int title) {
  VORP_NotifyPresetStatus status;
  *addGroup(status, 1000, true)->add_preset_array() = fullPreset(presetId, title, 1, 25);
  return status;
}

// What the camera's store holds as its preset groups.
ZVCameraPresetGroups storedGroups(const ZVCamera& camera) {
  // Comes back empty when the key is absent or does not hold an array, so callers check the size,
  // or wait, before they index into it.
  ZVCameraPresetGroups groups;
  const Value* stored = camera.settings()->find(kZVCameraCustomStatus_PresetData);
  if (!stored || !stored->arrayPtr()) return groups;
  for (const Value& group : *stored->arrayPtr()) groups.push_back(group.objectAs<ZVCameraPresetGroup>());
  return groups;
}

std::shared_ptr<ZVCamera> presetCamera() {
  auto camera = ZVCamera::create(ZVCameraDescriptor::create());
  camera->descriptor()->setSettings(cameraSettings());
  return camera;
}

class PresetStatusOverHTTPTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The responder reads reply at each request, so assigning a new reply changes what the next
    // tick receives.
    client->setResponder([this](const platform::URLRequest&, bool) { return reply; });
    attach(true);
  }
  void TearDown() override { platform::DispatchQueue::drainMain(); }

  // Registration runs on the updater's queue.
  void attach(bool attached) {
    // sync returns after the block has run, so the task is in place or gone before the test goes
    // on. It must not be called from the updater's own queue, where it would wait for itself.
    updater->queue()->sync([&] {
      if (attached) {
        command->registerControlStatusUpdater(updater);
      } else {
        command->unregisterControlStatusUpdater(updater);
      }
    });
  }
  // Sets the flag in the camera's store that the poll task looks at before it fetches.
  void setModified(bool modified) {
    camera->updateStatus(Value::dictionary({{Value(kZVCameraStatus_AppPresetModified), Value(modified)}}));
  }
  // One tick of the updater's poll.
  std::pair<Value, platform::ErrorPtr> tick() {
    // Both results start with leftovers, so a tick with nothing to report passes only if the task
    // clears them itself.
    Value status(int64_t{7});
    platform::ErrorPtr error = ZVSDKError::errorWithCode(ZVSDKErrorCodeUnknown, "left over");
    const auto task = updater->taskHandlerForKey(kZVCameraCommand_PresetStatus);
    EXPECT_TRUE(task);
    // EXPECT_TRUE does not end the function, so a missing task has to be skipped here.
    if (task) task(updater, &status, &error);
    return {status, error};
  }

  // Members are built in this order: the command needs the camera, and the updater needs the
  // client.
  std::shared_ptr<ZVCamera> camera = presetCamera();
  std::shared_ptr<cmdtest::RecordingHTTPClient> client = std::make_shared<cmdtest::RecordingHTTPClient>();
  std::shared_ptr<ZVControlStatusUpdater> updater = ZVControlStatusUpdater::create(client, "172.20.110.51", 80);
  std::shared_ptr<ZVPresetStatusCommand> command = ZVPresetStatusCommand::create(camera);
  cmdtest::ScriptedReply reply{Value(bytes(report(3, 18)))};
};

TEST_F(PresetStatusOverHTTPTest, TheListIsFetchedOnlyWhileThePresetsAreModified) {
  // The flag has not been set yet, so the tick sends no request and leaves a null status and no
  // error.
  auto [status, error] = tick();
  EXPECT_TRUE(status.isNull());
  EXPECT_FALSE(error);
  EXPECT_TRUE(client->requests().empty());

  setModified(true);
  std::tie(status, error) = tick();
  EXPECT_FALSE(error);
  ASSERT_EQ(client->requests().size(), 1u);
  EXPECT_EQ(client->requests()[0].url, "http://172.20.110.51:80/zv/zvControl/preset/get_presets");
  EXPECT_FALSE(client->requests()[0].json);
  EXPECT_EQ(client->requests()[0].timeout, 5);
  const auto groups = storedGroups(*camera);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->presets()[0]->identifier(), 3u);
  EXPECT_EQ(groups[0]->presets()[0]->settingCaptions()[0].displayName(), "4K");
  // The task stores the groups and also returns them: the dictionary nests them under "status"
  // with the same key as the store.
  ASSERT_TRUE(status.find("status"));
  EXPECT_EQ(*status.find("status")->find(kZVCameraCustomStatus_PresetData),
            *camera->settings()->find(kZVCameraCustomStatus_PresetData));

  setModified(false);
  // The flag is off again, so the request count stays at 1.
  tick();
  EXPECT_EQ(client->requests().size(), 1u);
}

TEST_F(PresetStatusOverHTTPTest, AFailedOrUnreadableFetchKeepsTheStoredPresets) {
  setModified(true);
  tick();
  const auto kept = storedGroups(*camera);
  ASSERT_EQ(kept.size(), 1u);

  // A transport failure is reported through the error, with a null status.
  reply = {{}, platform::Error::make(std::string(platform::kURLErrorDomain), platform::kURLErrorTimedOut)};
  auto [status, error] = tick();
  EXPECT_TRUE(error);
  EXPECT_TRUE(status.isNull());
  // 0x7F promises 127 bytes but one follows, so the body cannot be parsed. Unlike the timeout this
  // gives no error, just a null status.
  reply = {Value(Bytes{0x0A, 0x7F, 0x01})};
  std::tie(status, error) = tick();
  EXPECT_FALSE(error);
  EXPECT_TRUE(status.isNull());
  // An empty body is a valid protobuf message without groups; it must not wipe the stored list.
  reply = {Value(Bytes{})};
  tick();
  EXPECT_TRUE(ZVCameraPresetGroup::sameGroups(storedGroups(*camera), kept));
  // Compares the held pointers, so the store must still have the very group from before the
  // failures, not an equal one built anew.
  EXPECT_EQ(storedGroups(*camera)[0], kept[0]);

  // The next readable report still merges with the last one.
  VORP_NotifyPresetStatus update;
  *addGroup(update, 1000)->add_preset_array() = preset(3);
  // This preset has id 3 and no title. Title 18 can only come from the first report, so the failed
  // fetches in between did not lose the state that updates are merged into.
  reply = {Value(bytes(update))};
  tick();
  EXPECT_EQ(storedGroups(*camera)[0]->presets()[0]->title().identifier(), 18);
}

TEST_F(PresetStatusOverHTTPTest, UnregisteringRemovesTheTaskAndTheTaskDoesNotKeepTheCommand) {
  attach(false);
  EXPECT_FALSE(updater->taskHandlerForKey(kZVCameraCommand_PresetStatus));

  attach(true);
  setModified(true);
  // The task stays registered, as tick still finds it, but it must not own the command. With the
  // flag set, a living command would have sent a request.
  command.reset();
  tick();
  EXPECT_TRUE(client->requests().empty());
}

TEST(PresetStatusRequestTest, TheRequestReloadsAndIsPipelined) {
  const auto request = ZVPresetStatusCommand::requestWithIPAddress("10.5.5.9", 8080);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->url().absoluteString(), "http://10.5.5.9:8080/zv/zvControl/preset/get_presets");
  // Without this policy a poll could be served an old list from the local cache.
  EXPECT_EQ(request->cachePolicy(), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData);
  EXPECT_EQ(request->timeoutInterval(), 5);
  EXPECT_TRUE(request->httpShouldUsePipelining());
  // The host must be an IP address; other text yields no request.
  EXPECT_FALSE(ZVPresetStatusCommand::requestWithIPAddress("not an address", 80));
}

class PresetStatusOverBLETest : public statustest::StatusRegistrationTest {
 protected:
  void SetUp() override {
    statustest::StatusRegistrationTest::SetUp();
    answerQuery = [this](platform::BLESimulatedPeripheral& peripheral) {
      if (answering) notify(peripheral, 0xF2, answer);
    };
  }
  // The store is empty until the first report has been handled, so that is checked before the
  // first group's first preset is read.
  void waitForTitle(int64_t title) {
    runUntil([&] {
      const auto groups = storedGroups(*camera);
      return !groups.empty() && groups[0]->presets()[0]->title().identifier() == title;
    });
  }

  std::shared_ptr<ZVCamera> camera = presetCamera();
  std::shared_ptr<ZVPresetStatusCommand> command = ZVPresetStatusCommand::create(camera);
  VORP_NotifyPresetStatus answer = report(3, 18);
  bool answering = true;
};

TEST_F(PresetStatusOverBLETest, RegisteringStoresTheAnswerThenEveryNotification) {
  command->registerBLEStatusUpdater(updater);
  waitForTitle(18);
  // Field 1 (tag 0x08) with the values 1 and 2 registers; the unregister query below sends the
  // same values under field 2 (tag 0x10).
  EXPECT_EQ(queries(), std::vector<Bytes>{(Bytes{0xF5, 0x72, 0x08, 0x01, 0x08, 0x02})});

  VORP_NotifyPresetStatus changed;
  // Carries just the id and the new title, whose number is 6, so every other detail must come from
  // the merge with the first report.
  VORP_Preset renamed = preset(3);
  renamed.set_title_id(VORP_EnumPresetTitleVorpPresetTitleNight);
  *addGroup(changed, 1000, true)->add_preset_array() = renamed;
  notify(0xF3, changed);
  waitForTitle(6);
  EXPECT_EQ(storedGroups(*camera)[0]->presets()[0]->icon(), 1) << "kept from the report before";

  command->unregisterBLEStatusUpdater(updater);
  // The camera answers this query too, with title 18. Title 6 at the end shows that neither that
  // answer nor the notification with title 10 was stored.
  runUntil([&] { return queries().size() == 2; });
  EXPECT_EQ(queries()[1], (Bytes{0xF5, 0x72, 0x10, 0x01, 0x10, 0x02}));
  notify(0xF3, report(3, 10));
  settle();
  EXPECT_EQ(storedGroups(*camera)[0]->presets()[0]->title().identifier(), 6) << "no longer listening";
}

TEST_F(PresetStatusOverBLETest, TheSnapshotIsTheRegistrationsAnswer) {
  Value status;
  platform::ErrorPtr error;
  bool ok = false;
  std::atomic<bool> done{false};
  // The call holds its thread until the answer is in, while the test's thread keeps the simulated
  // camera going. The results are read after join.
  std::thread snapshot([&] {
    ok = command->executeWithBLEStatusUpdater(updater, &status, &error);
    done = true;
  });
  runUntil([&] { return done.load(); });
  snapshot.join();
  EXPECT_TRUE(ok);
  EXPECT_FALSE(error);
  ASSERT_TRUE(status.find("status"));
  EXPECT_TRUE(status.find("status")->find(kZVCameraCustomStatus_PresetData));
  EXPECT_TRUE(storedGroups(*camera).empty()) << "the updater hands the snapshot on, not the command";
}

TEST_F(PresetStatusOverBLETest, ASnapshotTheCameraDoesNotAnswerIsAFailure) {
  answering = false;
  Value status;
  platform::ErrorPtr error;
  // Starts as true, so the failure has to be written by the call.
  bool ok = true;
  std::atomic<bool> done{false};
  std::thread snapshot([&] {
    ok = command->executeWithBLEStatusUpdater(updater, &status, &error);
    done = true;
  });
  // Time moves on only after the query has been written; otherwise the six seconds could pass
  // before the call began to wait for its answer.
  runUntil([&] { return queries().size() == 1; });
  advanceSeconds(6);
  runUntil([&] { return done.load(); });
  snapshot.join();
  EXPECT_FALSE(ok);
  ASSERT_TRUE(error);
  EXPECT_TRUE(status.isNull());
}

}  // namespace
