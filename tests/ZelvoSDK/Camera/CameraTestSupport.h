/*
 * Builds a camera whose network side is replaced by fakes and turns everything it reports into
 * lines of text that a test can compare. WiredCamera is the entry point: it swaps the status
 * command factories, parses the description, attaches the managers and registers one Recorder as
 * both delegates and as observer. Delegate calls and notifications end up in the Recorder's single
 * list, so their relative order is kept. The camera reports through the main queue, so a test acts
 * on the camera and then calls calls() or callsUntil(), which run that queue before emptying the
 * list.
 */
#pragma once
// What the camera object's tests share: a camera made from a description written in the test,
// wired to a real command-sender manager with fake senders and a real status-updater manager with
// fake updaters; status commands that only count; and delegates that record every call, in order,
// as one line each.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ZelvoSDK/Camera/Control/CommandTestDoubles.h"
#include "ZelvoSDK/Utilities/JSONTestSupport.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommand.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraMode.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeGroup.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"

namespace cameratest {

// A status command that does nothing but say what it is.
class FakeStatusCommand : public ZVStatusCommand {
 public:
  explicit FakeStatusCommand(std::string identifier) : identifier_(std::move(identifier)) {}
  // The registration hooks are empty, so the only trace of a command is the identifier that the
  // fake updater notes down.
  void registerControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>&) override {}
  void registerLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>&) override {}
  void registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>&) override {}
  void unregisterControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>&) override {}
  void unregisterLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>&) override {}
  void unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>&) override {}
  // The execute methods give false and leave the value and the error untouched, so a test must not
  // expect a status from them.
  bool executeWithLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>&, platform::Value*,
                                      platform::ErrorPtr*) override {
    return false;
  }
  bool executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>&, platform::Value*,
                                   platform::ErrorPtr*) override {
    return false;
  }
  bool executeWithZVControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>&, platform::Value*,
                                         platform::ErrorPtr*) override {
    return false;
  }
  // The view points into this object's string and is valid only while the command lives;
  // FakeStatusUpdater therefore copies it.
  std::string_view identifier() const override { return identifier_; }

 private:
  std::string identifier_;
};

// An updater of one network that takes every command, records registrations and answers each
// snapshot with `snapshot` (or `snapshotError`) at once.
class FakeStatusUpdater : public ZVStatusUpdater {
 public:
  explicit FakeStatusUpdater(ZVNetworkType type) : type_(type) {}

  ZVNetworkType networkType() const override { return type_; }
  bool isEnabled() const override { return enabled.load(); }
  // Calls are counted, so a test can tell one disable from two. Nothing in the class turns the
  // updater on again; a test does that by storing true in enabled.
  void disable() override {
    disabled.fetch_add(1);
    enabled.store(false);
  }
  // The identifier plays no part: while enabled, the updater accepts every command.
  bool canRegisterStatusWithIdentifier(std::string_view) const override { return enabled.load(); }
  // Only the name is stored, so the fake does not keep a command alive after the camera lets go of
  // it.
  void registerStatus(const std::shared_ptr<ZVStatusCommand>& command) override {
    std::lock_guard lock(mutex);
    registered.emplace_back(command->identifier());
  }
  void unregisterStatus(const std::shared_ptr<ZVStatusCommand>& command) override {
    std::lock_guard lock(mutex);
    unregistered.emplace_back(command->identifier());
  }
  // The completion runs on the caller's thread before this method returns, so snapshot or
  // snapshotError has to be set before the request. An error takes precedence and the value is
  // then empty, even if snapshot is filled. An empty completion is skipped.
  void requestSnapshot(const std::shared_ptr<ZVStatusCommand>&, ZVStatusSnapshotCompletion completion) override {
    if (completion) completion(snapshotError, snapshotError ? platform::Value() : snapshot);
  }
  void setUpdateInterval(double value) override { interval.store(value); }
  // Gives null once the delegate is gone, because only a weak reference is kept.
  std::shared_ptr<ZVStatusUpdaterDelegate> delegate() const override {
    std::lock_guard lock(mutex);
    return delegate_.lock();
  }
  void setDelegate(std::weak_ptr<ZVStatusUpdaterDelegate> delegate) override {
    std::lock_guard lock(mutex);
    delegate_ = std::move(delegate);
  }

  // The counters and flags are atomic, so a test can read them while the camera works on another
  // thread.
  std::atomic<bool> enabled{true};
  std::atomic<int> disabled{0};
  std::atomic<double> interval{0};
  // Guards the two lists and the delegate. It is mutable because the const getter locks it, and
  // public so that a test can hold it while reading the lists.
  mutable std::mutex mutex;
  std::vector<std::string> registered;
  std::vector<std::string> unregistered;
  platform::Value snapshot;
  platform::ErrorPtr snapshotError;

 private:
  ZVNetworkType type_;
  std::weak_ptr<ZVStatusUpdaterDelegate> delegate_;
};

// Every delegate call as a line, in order of arrival, with the thread it came on checked.
class Recorder : public ZVCameraDelegate, public ZVCameraSettingDelegate {
 public:
  // The keys keep the order in which the camera passed them, for example "status a,b", so a test
  // also pins that order.
  void cameraDidUpdateStatus(const std::shared_ptr<ZVCamera>&, const std::vector<std::string>& keys) override {
    add("status " + joined(keys));
  }
  // The date itself is left out, since it would differ between runs; only its presence is
  // recorded.
  void cameraDidUpdateDateAndTime(const std::shared_ptr<ZVCamera>&, std::optional<Date> date) override {
    add(date ? "date" : "date none");
  }
  void cameraDidUpdateSupportedModeGroups(const std::shared_ptr<ZVCamera>&,
                                          const std::vector<std::shared_ptr<ZVCameraModeGroup>>& groups) override {
    add("groups " + std::to_string(groups.size()));
  }
  // A null group is a legal report and is written as "group none"; the same goes for modes below.
  void cameraDidUpdateModeGroup(const std::shared_ptr<ZVCamera>&, const std::shared_ptr<ZVCameraModeGroup>& g) override {
    add("group " + (g ? std::to_string(g->value()) : std::string("none")));
  }
  void cameraDidUpdateMode(const std::shared_ptr<ZVCamera>&, const std::shared_ptr<ZVCameraMode>& m) override {
    add("mode " + (m ? std::to_string(m->value()) : std::string("none")));
  }
  void cameraDidUpdateModeGroupMode(const std::shared_ptr<ZVCamera>&, const std::shared_ptr<ZVCameraModeGroup>&,
                                    const std::shared_ptr<ZVCameraMode>&) override {
    add("group+mode");
  }
  void cameraDidUpdatePowerState(const std::shared_ptr<ZVCamera>&, bool on) override {
    add(on ? "power on" : "power off");
  }
  // The network type is written as its number, so expected lines hold the enum's numeric value.
  void cameraNetworkDidBecomeEnabled(const std::shared_ptr<ZVCamera>&, ZVNetworkType type) override {
    add("enabled " + std::to_string(type));
  }
  void cameraNetworkDidBecomeDisabled(const std::shared_ptr<ZVCamera>&, ZVNetworkType type) override {
    add("disabled " + std::to_string(type));
  }
  // Only the error's code is kept; a disconnect without an error is the bare word.
  void cameraDidDisconnectWithError(const std::shared_ptr<ZVCamera>&, const platform::ErrorPtr& error) override {
    add(error ? "disconnect " + std::to_string(error->code()) : std::string("disconnect"));
  }
  void cameraDidEnableSettings(const std::shared_ptr<ZVCamera>&, const KeyPaths& keys) override {
    add("enable " + joined(keys));
  }
  void cameraDidDisableSettings(const std::shared_ptr<ZVCamera>&, const KeyPaths& keys) override {
    add("disable " + joined(keys));
  }
  void cameraDidUpdateValidOptionsForSettings(const std::shared_ptr<ZVCamera>&, const KeyPaths& keys) override {
    add("valid " + joined(keys));
  }
  void cameraDidUpdateCurrentOptionForSettings(const std::shared_ptr<ZVCamera>&, const KeyPaths& keys) override {
    add("current " + joined(keys));
  }

  // Copying out and emptying happen under one lock, so a line added meanwhile lands either in this
  // result or in the next one, never in both or neither.
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(lines_, {});
  }
  // Once true it stays true: take() does not reset it, so a test can check it once at the end for
  // the recorder's whole life.
  bool offMain() const { return offMain_.load(); }
  // Compares whole lines and removes nothing, so it can be asked repeatedly while waiting and
  // take() still gives the line.
  bool has(const std::string& line) {
    std::lock_guard lock(mutex_);
    return std::find(lines_.begin(), lines_.end(), line) != lines_.end();
  }

  static std::string joined(const std::vector<std::string>& keys) {
    std::string text;
    for (const auto& key : keys) text += (text.empty() ? "" : ",") + key;
    return text;
  }

  // Observes both change notifications of one camera, as lines of their own.
  void observe(const std::shared_ptr<ZVCamera>& camera) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Three notifications are observed, each bound to this one camera, so another camera in the
    // same test adds no lines here.
    for (std::string_view name : {kZVCameraStatusChangedNotification, kZVCameraStateChangedNotification,
                                  kZVCameraConnectionLostNotification}) {
      // The block holds a bare this pointer, so the observer must not outlive the recorder; the
      // token is kept for the destructor to remove it.
      tokens_.push_back(center.addObserver(std::string(name), camera, [this](const platform::Notification& n) {
        add(n.name + " " + keysOf(n.userInfo));
      }));
    }
  }
  ~Recorder() override {
    // The notification center is shared by the whole process. Without the removal, a later
    // notification would call into a destroyed recorder.
    for (auto token : tokens_) platform::NotificationCenter::defaultCenter().removeObserver(token);
  }

 private:
  // A connection loss is recognised by its error key and gives the error's code. Other
  // notifications give their changed keys, and "?" stands for user info that has neither.
  static std::string keysOf(const platform::Value& userInfo) {
    if (const platform::Value* error = userInfo.find(kZVCameraConnectionLostNotificationUserInfoErrorKey)) {
      const auto e = error->objectAs<platform::Error>();
      return e ? std::to_string(e->code()) : "?";
    }
    const platform::Value* keys = userInfo.find(kZVKeyValueChangeNewKey);
    if (!keys) return "?";
    std::vector<std::string> names;
    // A set has no order worth testing, so its names are sorted to give the same line each run,
    // while an array keeps its order. The brackets show which one came: "{a,b}" for a set, "[b,a]"
    // for an array.
    if (keys->isSet()) {
      for (const auto& key : keys->setPtr()->members) names.push_back(key.string());
      std::sort(names.begin(), names.end());
    } else if (keys->isArray()) {
      for (const auto& key : *keys->arrayPtr()) names.push_back(key.string());
    }
    return (keys->isSet() ? "{" : "[") + joined(names) + (keys->isSet() ? "}" : "]");
  }
  void add(std::string line) {
    // Every line passes through here, delegate calls and notifications alike, so this one check
    // covers them all.
    if (!platform::DispatchQueue::isMainThread()) offMain_.store(true);
    std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
  }

  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::atomic<bool> offMain_{false};
  std::vector<platform::NotificationCenter::Token> tokens_;
};

// The description's required lists default to empty ones, so that a test writes only what it needs.
inline std::shared_ptr<ZVCameraDescriptor> descriptorWithJSON(std::string_view text) {
  platform::Value document = json(text);
  // A document that is not a dictionary goes to the parser unchanged, and a list that the test
  // wrote itself is never replaced.
  if (auto* entries = document.dictionaryPtr()) {
    for (std::string_view key : {"display_hints", "filters", "modes", "commands"}) {
      if (!entries->find(key)) entries->set(platform::Value(key), platform::Value(platform::Value::Array{}));
    }
  }
  platform::ErrorPtr error;
  auto descriptor = ZVCameraDescriptionJSONParser::parse(document, &error);
  // EXPECT reports the parser's message but does not stop the test, and the caller then receives a
  // null descriptor.
  EXPECT_TRUE(descriptor) << (error ? error->localizedDescription() : "");
  return descriptor;
}

// Puts fake status commands in place of the camera's real ones while it lives, then brings the
// real ones back.
class StatusCommandClasses {
 public:
  // Registering returns the factory that was in place before, which is kept at the same index for
  // the destructor. The block captures id as a view, which stays valid because the identifiers
  // have static storage.
  StatusCommandClasses() {
    for (size_t i = 0; i < std::size(kIdentifiers); ++i) {
      const std::string_view id = kIdentifiers[i];
      real_[i] = ZVCamera::registerStatusCommandClass(id, [id](const std::shared_ptr<ZVCamera>&) {
        return std::make_shared<FakeStatusCommand>(std::string(id));
      });
    }
  }
  // The registry is shared by all cameras, so objects of this class have to end in the reverse
  // order of their creation; otherwise an older one's fakes would be put back last.
  ~StatusCommandClasses() {
    for (size_t i = 0; i < std::size(kIdentifiers); ++i) ZVCamera::registerStatusCommandClass(kIdentifiers[i], real_[i]);
  }

 private:
  // The length of this list also sizes real_, so another identifier needs only an entry here.
  static constexpr std::string_view kIdentifiers[] = {kZVCameraCommand_Status, kZVCameraCommand_LiveStreamStatus,
                                                      kZVCameraCommand_PresetStatus,
                                                      kZVCameraCommand_MediaOffloadStatus};
  ZVCamera::StatusCommandFactory real_[std::size(kIdentifiers)];
};

// A wired camera: the description's commands, a BLE and a Wi-Fi sender that take `commands`, and
// a status-updater manager with a Wi-Fi and a BLE updater.
struct WiredCamera {
  // Both senders take the same commands, so a test that needs one network to refuse has to change
  // that sender afterwards.
  explicit WiredCamera(std::string_view description, std::set<std::string, std::less<>> commands = {})
      : wifiSender(std::make_shared<zvtest::FakeSender>(ZVNetworkTypeWiFi, commands)),
        bleSender(std::make_shared<zvtest::FakeSender>(ZVNetworkTypeBLE, commands)),
        wifiUpdater(std::make_shared<FakeStatusUpdater>(ZVNetworkTypeWiFi)),
        bleUpdater(std::make_shared<FakeStatusUpdater>(ZVNetworkTypeBLE)) {
    camera = ZVCamera::create(descriptorWithJSON(description));
    senders = std::make_shared<ZVCommandSenderManager>();
    senders->registerCommandSender(wifiSender);
    senders->registerCommandSender(bleSender);
    updaters = ZVStatusUpdaterManager::create();
    updaters->registerStatusUpdater(wifiUpdater);
    updaters->registerStatusUpdater(bleUpdater);
    // The managers are filled before the camera receives them, so it finds the senders and
    // updaters already in place.
    camera->setCommandSenderManager(senders);
    camera->setStatusUpdateManager(updaters);
    camera->setDelegate(recorder);
    camera->setSettingDelegate(recorder);
    recorder->observe(camera);
    // Wiring may itself queue reports. They are run and thrown away here, so that the first
    // calls() in a test shows only what the test caused.
    platform::DispatchQueue::drainMain();
    recorder->take();
  }
  // Runs what is still queued while the members exist, so no block from this test is left for the
  // next one on the shared main queue.
  ~WiredCamera() { platform::DispatchQueue::drainMain(); }

  // Runs what the camera queued on the main queue and gives the calls it made.
  std::vector<std::string> calls() {
    // The queue has to run first, since reports still waiting in it would otherwise turn up in the
    // following call.
    platform::DispatchQueue::drainMain();
    return recorder->take();
  }

  // Runs the main queue until the camera made the call `line` (or a safety net of real time
  // passed), then gives every call so far.
  std::vector<std::string> callsUntil(const std::string& line) {
    // If the line never comes, the wait ends and the calls so far are returned, so it is the
    // test's own comparison that fails. Calls that arrive after the awaited line are included too.
    platform::DispatchQueue::runMainUntil([&] { return recorder->has(line); });
    return calls();
  }

  // Has to stay the first member: it is then built before the constructor body creates the camera,
  // and destroyed last, so the real factories return only after this struct has released its
  // camera.
  StatusCommandClasses statusCommandClasses;
  std::shared_ptr<zvtest::FakeSender> wifiSender;
  std::shared_ptr<zvtest::FakeSender> bleSender;
  std::shared_ptr<FakeStatusUpdater> wifiUpdater;
  std::shared_ptr<FakeStatusUpdater> bleUpdater;
  std::shared_ptr<ZVCommandSenderManager> senders;
  std::shared_ptr<ZVStatusUpdaterManager> updaters;
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
  // Declared last, so this reference is released first, while the recorder, the managers and the
  // fakes still exist.
  std::shared_ptr<ZVCamera> camera;
};

}  // namespace cameratest
