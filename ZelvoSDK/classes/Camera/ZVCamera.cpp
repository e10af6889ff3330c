/*
 * Builds a camera around its descriptor and ties together what talks to it. Commands pass a
 * support check and go to the command sender manager, status arrives through the status update
 * manager, and reports to delegates are queued on the main queue. Process-wide registrations
 * supply the factories for parts made on demand. mutex_ guards the managers, delegates and
 * disconnection state, while lazyMutex_ guards the parts made on first use. A camera must come
 * from create, because the wiring needs a shared pointer to it, and disconnection runs once at a
 * time.
 */
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

#include <map>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraPresetState.h"
#include "ZelvoSDK/classes/Camera/ZVCameraAnalyticsFetcher.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeProviderFactory.h"
#include "ZelvoSDK/classes/Models/Camera/Settings/ZVCameraSettingDefaultPresetOptionsProvider.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/foundation/NotificationCenter.h"

namespace {

// What higher layers registered, process-wide.
struct Registrations {
  // Guards the four registrations below. They are copied out under it and called after it is
  // released.
  std::mutex mutex;
  ZVCamera::SensorManagerClass sensorManagerClass;
  ZVCamera::PlayerProvider playerProvider;
  ZVCamera::ProvisionerFactory provisionerFactory;
  std::map<std::string, ZVCamera::StatusCommandFactory, std::less<>> statusCommandFactories;
};

// Made on first use, so a registration during static initialization works whatever the order of
// the source files.
Registrations& registrations() {
  static Registrations instance;
  return instance;
}

// Returns a copy, so the caller can run the registered callbacks without the lock, and a
// registration made meanwhile does not disturb it.
template <class Member>
Member registered(Member Registrations::*member) {
  auto& r = registrations();
  std::lock_guard lock(r.mutex);
  return r.*member;
}

// Gives null when no factory is registered for the identifier, and callers treat that as a status
// this build does not follow. The factory runs after the lock is released: it may register
// something itself, which would deadlock on the mutex otherwise.
ZVStatusCommandPtr makeStatusCommand(std::string_view identifier, const std::shared_ptr<ZVCamera>& camera) {
  ZVCamera::StatusCommandFactory factory;
  {
    auto& r = registrations();
    std::lock_guard lock(r.mutex);
    const auto found = r.statusCommandFactories.find(identifier);
    if (found != r.statusCommandFactories.end()) factory = found->second;
  }
  return factory ? factory(camera) : nullptr;
}

std::string cameraName(const std::optional<std::string>& identifier) { return identifier.value_or("(null)"); }

}  // namespace

// ---- Registrations --------------------------------------------------------------------------

void ZVCamera::registerSensorManagerClass(SensorManagerClass sensorManagerClass) {
  // Replaces the earlier registration. A camera that has already made its sensor manager keeps it,
  // but its disconnection uses the callbacks registered at that time.
  auto& r = registrations();
  std::lock_guard lock(r.mutex);
  r.sensorManagerClass = std::move(sensorManagerClass);
}

void ZVCamera::registerPlayerProvider(PlayerProvider provider) {
  auto& r = registrations();
  std::lock_guard lock(r.mutex);
  r.playerProvider = std::move(provider);
}

void ZVCamera::registerNetworkManagementProvisionerClass(ProvisionerFactory factory) {
  auto& r = registrations();
  std::lock_guard lock(r.mutex);
  r.provisionerFactory = std::move(factory);
}

// Swaps the factory for an identifier and returns the previous one, so that a caller can put it
// back later. An empty factory just removes the entry. Cameras that have already built their
// status commands keep them.
ZVCamera::StatusCommandFactory ZVCamera::registerStatusCommandClass(std::string_view identifier,
                                                                   StatusCommandFactory factory) {
  auto& r = registrations();
  std::lock_guard lock(r.mutex);
  StatusCommandFactory previous;
  const auto found = r.statusCommandFactories.find(identifier);
  if (found != r.statusCommandFactories.end()) {
    previous = std::move(found->second);
    r.statusCommandFactories.erase(found);
  }
  if (factory) r.statusCommandFactories.emplace(std::string(identifier), std::move(factory));
  return previous;
}

// ---- Creation and wiring --------------------------------------------------------------------

ZVCamera::ZVCamera(std::shared_ptr<ZVCameraDescriptor> descriptor)
    : descriptor_(descriptor ? std::move(descriptor) : ZVCameraDescriptor::create()),
      settings_(std::make_shared<const platform::Dictionary>()) {}

ZVCamera::~ZVCamera() = default;

// Construction has two phases because weak_from_this and shared_from_this work only once a shared
// pointer owns the object. The constructor sets descriptor and store, and the parts that refer
// back to the camera are attached here, before anyone else can see it.
std::shared_ptr<ZVCamera> ZVCamera::create(std::shared_ptr<ZVCameraDescriptor> descriptor) {
  auto camera = std::shared_ptr<ZVCamera>(new ZVCamera(std::move(descriptor)));
  camera->descriptor_->setCamera(camera);
  camera->modeProvider_ = ZVCameraModeProviderFactory::modeProviderWithCameraDescriptor(*camera->descriptor_);
  camera->commandBouncer_ = std::make_shared<ZVCommandBouncer>(std::weak_ptr<const ZVCameraState>(camera));
  camera->featureManager_ = std::make_shared<ZVCameraFeatureManager>(camera);
  // Made at creation and kept apart from the list in statusCommands, so its factory must be
  // registered before the camera is created. It stays null otherwise.
  camera->mediaOffloadStatusCommand_ = makeStatusCommand(kZVCameraCommand_MediaOffloadStatus, camera);
  camera->updateSettingOptionsProviders();
  return camera;
}

// Needs a live shared pointer to the camera, hence the call from create and not from the
// constructor. A descriptor without the default preset setting needs no provider.
void ZVCamera::updateSettingOptionsProviders() {
  const auto setting = descriptor_->settingForKeyPath(kZVCameraSetting_SetupDefaultPreset);
  if (!setting) return;
  setting->setSettingOptionsProvider(
      std::make_shared<ZVCameraSettingDefaultPresetOptionsProvider>(shared_from_this()));
}

std::shared_ptr<ZVCommandSenderManager> ZVCamera::commandSenderManager() const {
  std::lock_guard lock(mutex_);
  return commandSenderManager_;
}

// The manager gets the descriptor's commands before it is published, so a thread that fetches it
// does not meet one without command info. Passing null removes the manager, after which commands
// are refused as unsupported.
void ZVCamera::setCommandSenderManager(std::shared_ptr<ZVCommandSenderManager> manager) {
  if (manager) manager->setCommandInfo(descriptor_->commands());
  std::lock_guard lock(mutex_);
  commandSenderManager_ = std::move(manager);
}

std::shared_ptr<ZVStatusUpdaterManager> ZVCamera::statusUpdateManager() const {
  std::lock_guard lock(mutex_);
  return statusUpdateManager_;
}

// Sets the manager up before publishing it. The required networks are handed over as plain
// integers, or as nullopt when the descriptor has no info or names none. The camera registers
// itself as a weak delegate, so the manager does not keep it alive.
void ZVCamera::setStatusUpdateManager(std::shared_ptr<ZVStatusUpdaterManager> manager) {
  if (manager) {
    std::optional<std::vector<int64_t>> required;
    if (const auto networks = requiredNetworks()) required.emplace(networks->begin(), networks->end());
    manager->setRequiredNetworks(std::move(required));
    manager->setDelegate(weak_from_this());
  }
  std::lock_guard lock(mutex_);
  statusUpdateManager_ = std::move(manager);
}

// Without a manager the sender is dropped and not kept for later, so the manager must be set
// first. The same holds for registerStatusUpdater.
void ZVCamera::registerCommandSender(std::shared_ptr<ZVCommandSender> sender) {
  if (const auto manager = commandSenderManager()) manager->registerCommandSender(std::move(sender));
}

void ZVCamera::registerStatusUpdater(ZVStatusUpdaterPtr statusUpdater) {
  if (const auto manager = statusUpdateManager()) manager->registerStatusUpdater(statusUpdater);
}

// ---- Commands -------------------------------------------------------------------------------

bool ZVCamera::isCommandSupported(std::string_view identifier) const {
  const auto& commands = descriptor_->commands();
  return commands.find(identifier) != commands.end();
}

bool ZVCamera::isSettingSupported(std::string_view keyPath) const {
  return descriptor_->settingForKeyPath(keyPath) != nullptr;
}

// Two gates in turn: a registered sender must be able to carry the command, then the bouncer
// judges it. The first refusal fills the error and ends the check.
bool ZVCamera::canProcessCommandWithIdentifier(std::string_view identifier, platform::ErrorPtr* error) const {
  const auto manager = commandSenderManager();
  if (!manager || !manager->canProcessCommandWithIdentifier(identifier)) {
    if (error) *error = ZVSDKError::unsupportedErrorWithMessage(std::string("Command is unsupported"));
    return false;
  }
  return commandBouncer_->canProcessCommandWithIdentifier(identifier, error);
}

// Every command of the camera's methods comes through here. A null command or a refused one
// completes with an error before this method returns, so callers must be ready for their
// completion to run at once.
void ZVCamera::processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completionBlock) {
  platform::ErrorPtr error;
  if (!command) {
    ZVCommandResponse::completeWithError(completionBlock,
                                         ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, std::string("No command")));
    return;
  }
  if (!canProcessCommandWithIdentifier(command->identifier(), &error)) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  commandSenderManager()->processCommand(command, std::move(completionBlock));
}

// Gives others a way to send commands without owning the camera. The analytics fetcher belongs to
// the camera and holds such a runner, so a strong pointer would form a cycle. Once the camera is
// gone, a command completes as cancelled.
ZVCamera::CommandRunner ZVCamera::weakCommandRunner() {
  std::weak_ptr<ZVCamera> weak = weak_from_this();
  return [weak](std::shared_ptr<ZVCommand> command, ZVCommandCompletionBlock completion) {
    if (const auto self = weak.lock()) {
      self->processCommand(command, std::move(completion));
    } else {
      ZVCommandResponse::completeWithError(
          completion, ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, std::string("camera is gone")));
    }
  };
}

// Reduces the response to its error. The completion may be empty, and a missing response is passed
// on as a null error.
void ZVCamera::send(std::shared_ptr<ZVCommand> command, ErrorCompletion completion) {
  processCommand(command, [completion = std::move(completion)](ZVCommandResponsePtr response) {
    if (completion) completion(response ? response->error() : nullptr);
  });
}

void ZVCamera::sendForData(std::shared_ptr<ZVCommand> command, DataCompletion completion) {
  processCommand(command, [completion = std::move(completion)](ZVCommandResponsePtr response) {
    if (completion) completion(response ? response->data() : platform::Value(), response ? response->error() : nullptr);
  });
}

// ---- Status updating ------------------------------------------------------------------------

ZVCamera::StatusCommands ZVCamera::statusCommands() {
  {
    std::lock_guard lock(mutex_);
    if (statusCommands_) return *statusCommands_;
  }
  // Built outside mutex_, since the factories receive the camera and may call accessors that take
  // the lock. Two threads may therefore both build a list.
  StatusCommands commands;
  const auto self = shared_from_this();
  auto add = [&](std::string_view identifier) {
    if (auto command = makeStatusCommand(identifier, self)) commands.push_back(std::move(command));
  };
  add(kZVCameraCommand_Status);
  // Either kind of live stream setup is enough for the stream status, and the preset status needs
  // the command that sets a preset. Commands without a factory are left out by add.
  if (isCommandSupported(kZVCameraCommand_LiveStreamSetup) || isCommandSupported(kZVCameraCommand_SecureLiveStreamSetup)) {
    add(kZVCameraCommand_LiveStreamStatus);
  }
  if (isCommandSupported(kZVCameraCommand_SetPreset)) add(kZVCameraCommand_PresetStatus);
  std::lock_guard lock(mutex_);
  // The first list stored wins and a second one is thrown away, so all callers get the same
  // commands.
  if (!statusCommands_) statusCommands_ = std::move(commands);
  return *statusCommands_;
}

void ZVCamera::startStatusUpdates() {
  const auto manager = statusUpdateManager();
  if (!manager) return;
  for (const auto& command : statusCommands()) manager->registerStatus(command);
}

void ZVCamera::stopStatusUpdates() {
  const auto manager = statusUpdateManager();
  if (!manager) return;
  for (const auto& command : statusCommands()) manager->unregisterStatus(command);
  // The media offload status is not part of statusCommands and is not registered by
  // startStatusUpdates, so it has to be removed separately.
  manager->unregisterStatus(mediaOffloadStatusCommand_);
}

// Asks once for the full state and feeds it through the same intake as regular updates, so a
// snapshot that changes something causes the usual reports. Without a manager the completion gets
// an error at once.
void ZVCamera::requestSnapshotWithcompletion(ErrorCompletion completion) {
  const auto manager = statusUpdateManager();
  if (!manager) {
    if (completion) {
      completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed, std::string("snapshot request failed")));
    }
    return;
  }
  std::weak_ptr<ZVCamera> weak = weak_from_this();
  manager->requestSnapshot(statusCommands(), [weak, completion = std::move(completion)](
                                                 const platform::ErrorPtr& error, const platform::Value& snapshot) {
    if (!error) {
      if (const auto self = weak.lock()) {
        // Status goes in before settings, each as its own intake with its own reports. A part
        // missing from the snapshot is skipped.
        if (const platform::Value* status = snapshot.find(kZVStatusSnapshotStatusKey)) self->updateStatus(*status);
        if (const platform::Value* settings = snapshot.find(kZVStatusSnapshotSettingsKey)) self->updateSettings(*settings);
      }
    }
    // Runs after the store has been updated, but the reports of the change are queued on the main
    // queue and may come later. It also runs when the camera is gone.
    if (completion) completion(error);
  });
}

// ---- Networks -------------------------------------------------------------------------------

bool ZVCamera::isNetworkSupported(ZVNetworkType networkType) const {
  const auto manager = commandSenderManager();
  return manager && manager->isNetworkSupported(networkType);
}

bool ZVCamera::isNetworkEnabled(ZVNetworkType networkType) const {
  const auto manager = statusUpdateManager();
  return manager && manager->isStatusUpdaterRegistered(networkType);
}

std::optional<ZVCamera::NetworkTypes> ZVCamera::requiredNetworks() const {
  const auto& info = descriptor_->info();
  return info ? info->requiredNetworks() : std::nullopt;
}

// ---- Link and disconnection -----------------------------------------------------------------

void ZVCamera::statusUpdaterManagerDidRegisterStatusUpdater(const std::shared_ptr<ZVStatusUpdaterManager>&,
                                                            const std::shared_ptr<ZVStatusUpdater>& statusUpdater) {
  if (!statusUpdater) return;
  const ZVNetworkType networkType = statusUpdater->networkType();
  // Only the network type travels to the main queue, so the report does not keep the updater
  // alive.
  onMain([networkType](const std::shared_ptr<ZVCamera>& camera) {
    if (const auto delegate = camera->delegate()) delegate->cameraNetworkDidBecomeEnabled(camera, networkType);
  });
}

// Losing the updater also removes the command sender for the same network, so commands no longer
// take that route. The camera counts as lost only when no status updating is active any more. With
// another network still active, the delegate just hears that this one was disabled.
void ZVCamera::statusUpdaterManagerDidUnregisterStatusUpdater(const std::shared_ptr<ZVStatusUpdaterManager>& manager,
                                                              const std::shared_ptr<ZVStatusUpdater>& statusUpdater) {
  if (!statusUpdater) return;
  const ZVNetworkType networkType = statusUpdater->networkType();
  if (const auto senders = commandSenderManager()) senders->unregisterCommandSenderWithNetworkType(networkType);
  onMain([networkType](const std::shared_ptr<ZVCamera>& camera) {
    if (const auto delegate = camera->delegate()) delegate->cameraNetworkDidBecomeDisabled(camera, networkType);
  });
  // With no manager at all the code falls through and disconnects, as isDisconnected would also
  // say.
  const auto statusManager = manager ? manager : statusUpdateManager();
  if (statusManager && statusManager->isActive()) return;
  const std::string name = cameraName(identifier());
  ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelDebug, "the camera %s is out-of-range", name.c_str());
  handleDisconnectWithError(
      ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "the camera " + name + " is out-of-range"));
}

void ZVCamera::disconnect() { handleDisconnectWithError(nullptr); }

void ZVCamera::disconnectWithCompletion(std::function<void()> completion) {
  handleDisconnectWithError(nullptr, std::move(completion));
}

bool ZVCamera::isDisconnected() const {
  const auto manager = statusUpdateManager();
  return !manager || !manager->isActive();
}

// The reporting form: the delegate hears of each disconnection it starts, with a null error when
// it was asked for. The connection-lost notification is posted only for an error. It passes false
// for queueing, so while another disconnection is running this report is dropped.
void ZVCamera::handleDisconnectWithError(platform::ErrorPtr error) {
  std::weak_ptr<ZVCamera> weak = weak_from_this();
  startDisconnection(
      [weak, error] {
        const auto self = weak.lock();
        if (!self) return;
        if (const auto delegate = self->delegate()) delegate->cameraDidDisconnectWithError(self, error);
        if (error) {
          platform::Dictionary userInfo;
          userInfo.set(platform::Value(kZVCameraConnectionLostNotificationUserInfoErrorKey),
                       platform::Value::object(std::const_pointer_cast<platform::Error>(error)));
          self->post(kZVCameraConnectionLostNotification, platform::Value(std::move(userInfo)));
        }
      },
      false);
}

// The quiet form: the completion runs but the delegate is not told, and the error is not used.
// During a running disconnection the completion is queued and runs when that one ends.
void ZVCamera::handleDisconnectWithError(platform::ErrorPtr, std::function<void()> completion) {
  startDisconnection(std::move(completion), true);
}

void ZVCamera::startDisconnection(std::function<void()> completion, bool queueWhenRunning) {
  // The flag is taken before anything else, so that a second request, from any thread, starts
  // nothing. It is tested and the completion queued under the same lock under which the running
  // disconnection takes the queue and clears the flag: a completion is either taken by that
  // disconnection or finds the flag clear and starts its own, never left behind.
  bool running = false;
  {
    std::lock_guard lock(mutex_);
    // exchange returns the previous value, so the one caller that gets false owns the
    // disconnection.
    running = disconnecting_.exchange(true);
    if (running && completion && queueWhenRunning) pendingDisconnectCompletions_.push_back(std::move(completion));
  }
  if (running) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelError, "Attempt to disconnect when already disconnecting");
    return;
  }
  // A strong pointer on purpose, unlike the weak ones elsewhere: the camera must outlive the
  // teardown, or the queued completions would be lost with it.
  auto self = shared_from_this();
  // Runs off the caller's thread, since leaving sensor pairing can block for up to the timeout.
  // Pending commands are cancelled first, and the status manager is deactivated last.
  platform::DispatchQueue::global(platform::QueuePriority::Default)->async([self, completion = std::move(completion)] {
    if (const auto senders = self->commandSenderManager()) senders->cancelPendingOperations();
    const auto playerProvider = registered(&Registrations::playerProvider);
    std::shared_ptr<ZVCameraPlayer> player;
    {
      // Reads the member directly, as player() would make a player just to stop it.
      std::lock_guard lock(self->lazyMutex_);
      player = self->player_;
    }
    if (player && playerProvider.stop) playerProvider.stop(player);
    const auto sensorClass = registered(&Registrations::sensorManagerClass);
    if (const auto sensors = self->sensorManager(); sensors && sensorClass.exitPairingMode) {
      // Shared with the callback, which may still come after the wait has timed out and this block
      // has ended. An error from leaving the pairing mode also ends the wait and is otherwise
      // ignored.
      auto left = std::make_shared<platform::DispatchSemaphore>(0);
      sensorClass.exitPairingMode(sensors, [left](platform::ErrorPtr) { left->signal(); });
      left->wait(platform::secondsToDuration(kSensorPairingExitTimeout));
    }
    if (const auto manager = self->statusUpdateManager()) manager->deactivate();
    platform::DispatchQueue::main()->async([self, completion] {
      std::vector<std::function<void()>> waiting;
      {
        // The completions run after the lock is released and the flag is clear, so one of them may
        // call disconnect again and start a new round.
        std::lock_guard lock(self->mutex_);
        waiting.swap(self->pendingDisconnectCompletions_);
        self->disconnecting_.store(false);
      }
      if (completion) completion();
      // The starter's own completion runs first, then the queued ones in the order they came.
      for (const auto& pending : waiting) pending();
    });
  });
}

// ---- Lazily made members --------------------------------------------------------------------

std::shared_ptr<ZVBLESensorManager> ZVCamera::sensorManager() {
  const auto create = registered(&Registrations::sensorManagerClass).create;
  std::lock_guard lock(lazyMutex_);
  if (!sensorManager_ && create) sensorManager_ = create(shared_from_this());
  return sensorManager_;
}

std::shared_ptr<ZVNetworkManagementProvisioner> ZVCamera::networkManagementProvisioner() {
  const auto create = registered(&Registrations::provisionerFactory);
  std::lock_guard lock(lazyMutex_);
  if (!networkManagementProvisioner_ && create) networkManagementProvisioner_ = create(shared_from_this());
  return networkManagementProvisioner_;
}

std::shared_ptr<ZVCameraPlayer> ZVCamera::player() {
  const auto provide = registered(&Registrations::playerProvider).cameraPlayerWithCamera;
  std::lock_guard lock(lazyMutex_);
  if (!player_ && provide) player_ = provide(shared_from_this());
  return player_;
}

// ---- Delegates ------------------------------------------------------------------------------

std::shared_ptr<ZVCameraDelegate> ZVCamera::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVCamera::setDelegate(std::weak_ptr<ZVCameraDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<ZVCameraSettingDelegate> ZVCamera::settingDelegate() const {
  std::lock_guard lock(mutex_);
  return settingDelegate_.lock();
}

void ZVCamera::setSettingDelegate(std::weak_ptr<ZVCameraSettingDelegate> delegate) {
  std::lock_guard lock(mutex_);
  settingDelegate_ = std::move(delegate);
}

std::shared_ptr<ZVCameraMediaOffloadDelegate> ZVCamera::mediaOffloadDelegate() const {
  std::lock_guard lock(mutex_);
  return mediaOffloadDelegate_.lock();
}

void ZVCamera::setMediaOffloadDelegate(std::weak_ptr<ZVCameraMediaOffloadDelegate> delegate) {
  std::lock_guard lock(mutex_);
  mediaOffloadDelegate_ = std::move(delegate);
}

// ---- Features -------------------------------------------------------------------------------

std::shared_ptr<ZVCameraFeature> ZVCamera::featureByClass(std::string_view className) const {
  return featureManager_ ? featureManager_->featureByClass(className) : nullptr;
}

// ---- Analytics ------------------------------------------------------------------------------

std::shared_ptr<ZVAnalyticsFetcherDelegate> ZVCamera::analyticsFetcherDelegate() const {
  std::lock_guard lock(mutex_);
  return analyticsFetcherDelegate_.lock();
}

void ZVCamera::setAnalyticsDelegate(std::weak_ptr<ZVAnalyticsFetcherDelegate> delegate) {
  std::lock_guard lock(mutex_);
  analyticsFetcherDelegate_ = std::move(delegate);
}

std::shared_ptr<ZVCameraAnalyticsFetcher> ZVCamera::analyticsFetcher() const {
  std::lock_guard lock(mutex_);
  return analyticsFetcher_;
}

// Asks the camera for its analytics and hands them to the delegate. Intake queues it after status
// changes, so it is called often and gives up quietly unless the camera has analytics ready, a
// delegate is set and the fetcher is in its Ready state.
void ZVCamera::fetchCameraAnalytics() {
  const auto delegate = analyticsFetcherDelegate();
  if (!isAnalyticsReady() || !delegate) return;
  std::shared_ptr<ZVCameraAnalyticsFetcher> fetcher;
  {
    std::lock_guard lock(mutex_);
    if (!analyticsFetcher_) {
      std::weak_ptr<ZVCamera> weak = weak_from_this();
      // Both callbacks hold the camera weakly, since the camera owns the fetcher. The second lets
      // the fetcher read the ready flag from the store and gives an empty value when the flag or
      // the camera is missing.
      analyticsFetcher_ = ZVCameraAnalyticsFetcher::create(
          weakCommandRunner(),
          [weak] {
            const auto self = weak.lock();
            const auto value = self ? self->valueForSettingsKey(kZVCameraStatus_SystemAnalyticsReady) : std::nullopt;
            return value.value_or(platform::Value());
          });
    }
    fetcher = analyticsFetcher_;
  }
  // A fetcher in another state is left alone, so further status changes do not start a second
  // request beside it.
  if (fetcher->state() != ZVCameraAnalyticsFetcher::Ready) return;
  delegate->fetcherWillRequestAnalytics();
  std::weak_ptr<ZVAnalyticsFetcherDelegate> weakDelegate = delegate;
  std::weak_ptr<ZVCameraAnalyticsFetcher> weakFetcher = fetcher;
  // Holds delegate and fetcher weakly, so a slow answer keeps neither alive. The delegate, told
  // above that a request is coming, now hears either a failure or the data.
  fetcher->fetchWithCompletionBlock([weakDelegate, weakFetcher](platform::ErrorPtr error,
                                                                std::optional<platform::Bytes> data) {
    const auto delegate = weakDelegate.lock();
    if (error || !data) {
      if (delegate) delegate->fetcherDidFailToGetAnalytics(error);
      return;
    }
    // True only when a delegate is still there and accepts the data. The answer is handed to the
    // fetcher, which needs it to decide how to go on.
    const bool kept = delegate && delegate->fetcherDidReceiveAnalytics(*data);
    if (const auto fetcher = weakFetcher.lock()) fetcher->restoreFetchingByClearingAnalytics(kept);
  });
}

// ---- Main-queue delivery --------------------------------------------------------------------

void ZVCamera::onMain(std::function<void(const std::shared_ptr<ZVCamera>&)> work) {
  std::weak_ptr<ZVCamera> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak, work = std::move(work)] {
    if (const auto self = weak.lock()) work(self);
  });
}

// Names the camera as the sender, so it needs a live shared owner. Its callers run it from
// main-queue blocks that hold one.
void ZVCamera::post(std::string_view name, platform::Value userInfo) {
  platform::NotificationCenter::defaultCenter().post(std::string(name), shared_from_this(), std::move(userInfo));
}

// ---- The preset feature's state -------------------------------------------------------------

namespace {

// Null when the preset feature is missing or is not of this type. The methods below then answer
// with their neutral value.
std::shared_ptr<ZVCameraPresetState> presetState(const ZVCamera& camera) {
  return std::dynamic_pointer_cast<ZVCameraPresetState>(camera.featureByClass(kZVCameraFeaturePresetClassName));
}

}  // namespace

// False covers both a preset that is not user-defined and a camera without the preset feature.
bool ZVCamera::isActivePresetUserDefined() const {
  const auto presets = presetState(*this);
  return presets && presets->isActivePresetUserDefined();
}

bool ZVCamera::isActivePresetModified() const {
  const auto presets = presetState(*this);
  return presets && presets->isActivePresetModified();
}

// An empty list does not tell a camera without presets from one without the feature, whereas
// supportedPresetGroupIdentifiers can answer nullopt.
std::vector<ZVCameraCurrentValues::UserDefinedPreset> ZVCamera::userDefinedPresets() const {
  const auto presets = presetState(*this);
  return presets ? presets->userDefinedPresets() : std::vector<UserDefinedPreset>{};
}

std::optional<std::vector<uint64_t>> ZVCamera::supportedPresetGroupIdentifiers() const {
  const auto presets = presetState(*this);
  return presets ? presets->supportedPresetGroupIdentifiers() : std::nullopt;
}
