/*
 * Sets up and tears down a live stream on the camera and mirrors its status, error, elapsed time,
 * bit rate and availability. The constructor takes a first snapshot, start() subscribes to the
 * camera's status changes, and each relevant change updates the mirror before the delegate is told
 * on the main queue. Set-up picks a plain or a secure command by URL scheme, for the secure one
 * after an optional check of the server's certificates. Every command passes through
 * processLiveStreamCommand, which refuses it while streaming is unavailable.
 */
#include "ZelvoSDK/classes/Camera/Features/ZVCameraLiveStream.h"

#include <array>

#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamSetupCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamTearDownCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVSecureLiveStreamSetupCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Features/ZVCameraFeatureManager.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVServerTrustValidatorProvider.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// The camera films with both lenses: no live stream then.
constexpr int64_t kDualLensMode = 1;
// The elapsed time is refreshed only in these two states; progress counter changes in other states
// are ignored.
constexpr uint64_t kStatusStreaming = 4;
constexpr uint64_t kStatusEnded = 5;
// Doubles as an index: entry 10 of kErrorKeys is the handshake text, so the two must stay in step.
constexpr int64_t kErrorSSLHandshakeFailed = 10;

// The position is the camera's error code, so entries must not be reordered. Entry 0 is never
// looked up, because code 0 means no error and returns earlier.
constexpr std::array<std::string_view, 12> kErrorKeys = {
    "",
    "sdk.error.code.camera.live.stream.network.fail",
    "sdk.error.code.camera.live.stream.bad.url",
    "sdk.error.code.camera.live.stream.no.internet",
    "sdk.error.code.camera.live.stream.internal.error",
    "sdk.error.code.camera.live.stream.remote.connection.closed",
    "sdk.error.code.camera.live.stream.selected.network.timeout",
    "sdk.error.code.camera.live.stream.sdcard.full",
    "sdk.error.code.camera.live.stream.sdcard.removed",
    "sdk.error.code.camera.live.stream.unknown",
    "sdk.error.code.camera.live.stream.ssl.handshake.fail",
    "sdk.error.code.camera.live.stream.camera.blocked",
};

}  // namespace

std::shared_ptr<ZVCameraLiveStream> ZVCameraLiveStream::create(const std::shared_ptr<ZVCamera>& camera) {
  auto feature = std::shared_ptr<ZVCameraLiveStream>(new ZVCameraLiveStream(camera));
  // Subscribing needs shared_from_this, which works only once a shared_ptr owns the object, so it
  // cannot move into the constructor.
  feature->start();
  return feature;
}

void ZVCameraLiveStream::registerFeatureClass() {
  // Going through create() ensures that features made by the manager are subscribed as well.
  ZVCameraFeatureManager::registerFeatureClass(std::string(kClassName), [](const std::shared_ptr<ZVCamera>& camera) {
    return std::static_pointer_cast<ZVCameraFeature>(create(camera));
  });
}

ZVCameraLiveStream::ZVCameraLiveStream(const std::shared_ptr<ZVCamera>& camera) : ZVCameraFeature(camera) {
  // Without a camera the mirrored values keep their member defaults.
  if (!camera) return;
  status_ = camera->liveStreamStatus();
  elapsedTime_ = camera->videoRecordingElapsedTime();
  error_ = errorWithLiveStreamErrorCode(camera->liveStreamErrorCode());
  liveStreamAvailable_ = camera->lensMode() != kDualLensMode;
}

ZVCameraLiveStream::~ZVCameraLiveStream() {
  // start() leaves observer_ unset when the camera is already gone, so there may be nothing to
  // remove.
  if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

void ZVCameraLiveStream::start() {
  const auto owner = camera();
  if (!owner) return;
  // The observer holds the feature weakly. A strong reference would keep it alive through its own
  // subscription, and the destructor that ends the subscription would never run.
  std::weak_ptr<ZVCameraLiveStream> weak = shared_from_this();
  observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(kZVCameraStatusChangedNotification), owner, [weak](const platform::Notification& notification) {
        if (const auto self = weak.lock()) self->cameraStatusChanged(notification);
      });
}

bool ZVCameraLiveStream::isSupported() const {
  const auto owner = camera();
  return owner && owner->isCommandSupported(kZVCameraCommand_LiveStreamSetup);
}

// Code 3 gives an error with the text for entry 3. Codes outside the table, such as 12 or -1,
// still give an error with that code, but without a description.
platform::ErrorPtr ZVCameraLiveStream::errorWithLiveStreamErrorCode(int64_t code) {
  if (code == 0) return nullptr;
  platform::Dictionary userInfo;
  if (code > 0 && static_cast<size_t>(code) < kErrorKeys.size()) {
    const auto bundle = ZVUtilities::frameworkBundle();
    const std::string text = bundle ? bundle->localizedString(kErrorKeys[code], {}, "ZVSDKError") : std::string();
    // Text equal to its key is taken as a missing translation, so the raw key never appears as a
    // description.
    if (!text.empty() && text != kErrorKeys[code]) {
      userInfo.set(platform::Value(platform::kLocalizedDescriptionKey), platform::Value(text));
    }
  }
  return platform::Error::make(std::string(ZVSDKCameraLiveStreamErrorDomain), code,
                               userInfo.empty() ? platform::Value() : platform::Value(std::move(userInfo)));
}

// ---- Mirrored values --------------------------------------------------------------------------

uint64_t ZVCameraLiveStream::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}
std::optional<platform::Value> ZVCameraLiveStream::elapsedTime() const {
  std::lock_guard lock(mutex_);
  return elapsedTime_;
}
int64_t ZVCameraLiveStream::bitRate() const {
  std::lock_guard lock(mutex_);
  return bitRate_;
}
platform::ErrorPtr ZVCameraLiveStream::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}
bool ZVCameraLiveStream::isLiveStreamAvailable() const {
  std::lock_guard lock(mutex_);
  return liveStreamAvailable_;
}
bool ZVCameraLiveStream::isSavingStream() const {
  std::lock_guard lock(mutex_);
  return saveStream_;
}
void ZVCameraLiveStream::setSaveStream(bool saveStream) {
  std::lock_guard lock(mutex_);
  saveStream_ = saveStream;
}
bool ZVCameraLiveStream::isServerTrustValidationEnabled() const {
  std::lock_guard lock(mutex_);
  return serverTrustValidationEnabled_;
}
void ZVCameraLiveStream::setServerTrustValidationEnabled(bool enabled) {
  // configureWithURL reads this flag once per call, so a change affects the next set-up and not
  // one already being evaluated.
  std::lock_guard lock(mutex_);
  serverTrustValidationEnabled_ = enabled;
}
std::shared_ptr<ZVServerTrustValidator> ZVCameraLiveStream::serverTrustValidator() const {
  std::lock_guard lock(mutex_);
  return serverTrustValidator_;
}
std::shared_ptr<ZVCameraLiveStreamDelegate> ZVCameraLiveStream::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}
void ZVCameraLiveStream::setDelegate(std::weak_ptr<ZVCameraLiveStreamDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

bool ZVCameraLiveStream::isSecureLiveStreamSupported() const {
  const auto owner = camera();
  return owner && owner->isCommandSupported(kZVCameraCommand_SecureLiveStreamSetup);
}
bool ZVCameraLiveStream::saveStreamSupported() const {
  const auto owner = camera();
  // With no camera this answers true, unlike isSecureLiveStreamSupported, which answers false.
  return !owner || owner->isLiveStreamWithEncodeSupported();
}
platform::Value::Array ZVCameraLiveStream::supportedResolutions() const {
  const auto owner = camera();
  return owner ? owner->liveStreamSupportedResolutions()
               : platform::Value::Array{platform::Value(7), platform::Value(4)};
}

bool ZVCameraLiveStream::availableNow() const {
  // Reads the lens mode afresh instead of the mirrored flag. A missing camera counts as available
  // here, so callers must check for it themselves.
  const auto owner = camera();
  return !owner || owner->lensMode() != kDualLensMode;
}

// ---- Changes ----------------------------------------------------------------------------------

void ZVCameraLiveStream::report(void (ZVCameraLiveStreamDelegate::*call)(ZVCameraLiveStream&)) {
  std::weak_ptr<ZVCameraLiveStream> weak = shared_from_this();
  // The delegate is looked up when the block runs, not when it is queued, so one set in between
  // gets the call. The feature's values may also have moved on by then. If the feature is gone,
  // the call is dropped.
  platform::DispatchQueue::main()->async([weak, call] {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto delegate = self->delegate()) ((*delegate).*call)(*self);
  });
}

void ZVCameraLiveStream::cameraStatusChanged(const platform::Notification& notification) {
  const auto owner = camera();
  if (!owner) return;
  const auto changed = [&](std::string_view key) { return ZVCameraChangeContainsKey(notification.userInfo, key); };
  // Status must be handled before the progress counter. If one change carries both and the status
  // goes to 4, the elapsed time is then updated under the new status instead of being skipped
  // under the old one.
  if (changed(kZVCameraCustomStatus_LiveStreamStatus)) {
    {
      std::lock_guard lock(mutex_);
      status_ = owner->liveStreamStatus();
    }
    report(&ZVCameraLiveStreamDelegate::liveStreamStatusDidChange);
  }
  if (changed(kZVCameraCustomStatus_LiveStreamError)) {
    auto error = errorWithLiveStreamErrorCode(owner->liveStreamErrorCode());
    const bool failed = error != nullptr;
    {
      std::lock_guard lock(mutex_);
      error_ = std::move(error);
    }
    // A return to code 0 clears error_ without a delegate call; only a real error is reported.
    if (failed) report(&ZVCameraLiveStreamDelegate::liveStreamDidFail);
  }
  const uint64_t current = status();
  if (changed(kZVCameraStatus_VideoProgressCounter) &&
      (current == kStatusStreaming || current == kStatusEnded)) {
    {
      std::lock_guard lock(mutex_);
      elapsedTime_ = owner->videoRecordingElapsedTime();
    }
    report(&ZVCameraLiveStreamDelegate::liveStreamElapsedTimeChanged);
  }
  if (changed(kZVCameraCustomStatus_LiveStreamBitRate)) {
    {
      std::lock_guard lock(mutex_);
      bitRate_ = owner->liveStreamBitRate();
    }
    report(&ZVCameraLiveStreamDelegate::liveStreamBitRateChanged);
  }
  // Checked on every status change, whichever keys it carries. When the lens mode becomes 1, the
  // stored true turns false and is reported once; further changes with mode 1 stay silent.
  const bool available = owner->lensMode() != kDualLensMode;
  bool changedAvailability = false;
  {
    std::lock_guard lock(mutex_);
    changedAvailability = available != liveStreamAvailable_;
    liveStreamAvailable_ = available;
  }
  if (changedAvailability) {
    report(available ? &ZVCameraLiveStreamDelegate::liveStreamDidBecomeAvailable
                     : &ZVCameraLiveStreamDelegate::liveStreamDidBecomeUnavailable);
  }
}

// ---- Set-up and tear-down ---------------------------------------------------------------------

void ZVCameraLiveStream::configureWithURL(const std::optional<platform::URL>& url, uint64_t streamResolution,
                                          bool saveStream, ErrorCompletion completion) {
  // Only the exact scheme "rtmps" takes the secure path. A missing URL goes to the plain command
  // too.
  if (!url || url->scheme() != "rtmps") {
    processLiveStreamCommand(std::make_shared<ZVLiveStreamSetupCommand>(url, streamResolution, saveStream),
                             std::move(completion));
    return;
  }
  // A URL without a port passes 0.
  auto validator = ZVServerTrustValidatorProvider::serverTrustValidatorWithHost(url->host(), url->port().value_or(0));
  bool validate = false;
  {
    std::lock_guard lock(mutex_);
    // Stored before the evaluation starts, so serverTrustValidator() already returns this
    // validator while it runs. Each rtmps set-up replaces the previous one, while a plain set-up
    // leaves it in place.
    serverTrustValidator_ = validator;
    validate = serverTrustValidationEnabled_ && validator;
  }
  // With validation switched off, or no validator for the host, the secure command goes out at
  // once with an empty certificate list.
  if (!validate) {
    processLiveStreamCommand(
        std::make_shared<ZVSecureLiveStreamSetupCommand>(url, streamResolution, saveStream, std::vector<std::string>{}),
        std::move(completion));
    return;
  }
  std::weak_ptr<ZVCameraLiveStream> weak = shared_from_this();
  // Nothing is sent until the evaluation answers. Availability is checked only afterwards, in
  // processLiveStreamCommand, so a lens change during the evaluation still stops the command.
  validator->evaluateWithCompletion(
      [weak, url, streamResolution, saveStream, completion](const std::set<std::string>& certificates, int64_t result) {
        const auto self = weak.lock();
        if (!self) return;
        if (result != 0) {
          if (completion) {
            // The completion gets a request-failed error that carries live stream error 10. The
            // mirrored error_ is untouched, since it follows only what the camera reports.
            completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed, std::nullopt,
                                                 errorWithLiveStreamErrorCode(kErrorSSLHandshakeFailed)));
          }
          return;
        }
        // The validator hands the chain over unordered; it goes on in the order it came.
        self->processLiveStreamCommand(
            std::make_shared<ZVSecureLiveStreamSetupCommand>(
                url, streamResolution, saveStream, std::vector<std::string>(certificates.begin(), certificates.end())),
            completion);
      });
}

void ZVCameraLiveStream::invalidateWithCompletion(ErrorCompletion completion) {
  // Tear-down meets the same availability check as set-up, so it is refused in dual-lens mode as
  // well.
  processLiveStreamCommand(std::make_shared<ZVLiveStreamTearDownCommand>(), std::move(completion));
}

void ZVCameraLiveStream::processLiveStreamCommand(const std::shared_ptr<ZVCommand>& command,
                                                  ErrorCompletion completion) {
  const auto owner = camera();
  // Both checks must pass. The mirrored flag changes only when a notification is handled, so just
  // after a switch to both lenses it may still be true while availableNow() already says no. After
  // switching back, commands stay refused until the flag catches up.
  if (!owner || !isLiveStreamAvailable() || !availableNow()) {
    if (completion) {
      completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState,
                                           std::string("Camera Live Stream is currently not available")));
    }
    return;
  }
  owner->processCommand(command, [completion](ZVCommandResponsePtr response) {
    if (completion) completion(response ? response->error() : nullptr);
  });
}
