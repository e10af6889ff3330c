/*
 * Decides from the last known state of the camera whether a command may be sent now. An identifier
 * first meets the general conditions, power and accessory, and is then looked up in a table that
 * leads to the check of its family; the public methods for single families run that check alone.
 * Families build on each other, as the media checks start from the control check. Each check
 * returns true with the error cleared, or false with the reason in it, and the first failing
 * condition decides the message.
 */
#include "ZelvoSDK/classes/Camera/Control/ZVCommandBouncer.h"

#include <initializer_list>
#include <map>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// The live-stream states as the status store holds them (the SDK's numbering, not the camera's).
constexpr uint64_t kLiveStreamReady = 3;
// This state and reconnecting let the shutter through without a look at storage or busy.
constexpr uint64_t kLiveStreamStreaming = 4;
constexpr uint64_t kLiveStreamReconnecting = 6;

// Compared with modeGroupType(), while the kMode constants below it are compared with modeType().
// The two numberings are separate and must not be mixed.
constexpr int64_t kModeGroupVideo = 1;
constexpr int64_t kModeVideoTimeLapse = 2;
constexpr int64_t kModePhotoContinuous = 6;
constexpr int64_t kModePhotoSelfTimer = 8;
constexpr int64_t kModePhotoTimeLapse = 10;
constexpr int64_t kModePhotoNightLapse = 11;
constexpr int64_t kModeVideoZipflow = 15;
constexpr int64_t kModeNightLapseVideo = 17;

// Of the lens readings 0, 1 and -1, this is the one that rules out the 1x speed.
constexpr int64_t kLensModeOther = 1;

// The camera's readings for one check; a camera that is gone reads false and 0 throughout.
class Readings {
 public:
  // Holding the shared pointer keeps the camera alive until the check ends. The values are no
  // snapshot: each call asks the camera again, so a value tested several times is best read once
  // into a local.
  explicit Readings(std::shared_ptr<const ZVCameraState> camera) : camera_(std::move(camera)) {}

  bool isOn() const { return camera_ && camera_->isOn(); }
  bool isCameraAttachedToMorvek() const { return camera_ && camera_->isCameraAttachedToMorvek(); }
  bool isRecording() const { return camera_ && camera_->isRecording(); }
  bool isBusy() const { return camera_ && camera_->isBusy(); }
  bool isSystemReady() const { return camera_ && camera_->isSystemReady(); }
  bool isStreamingSupported() const { return camera_ && camera_->isStreamingSupported(); }
  bool isDigitalZoomWhileEncodingSupported() const { return camera_ && camera_->isDigitalZoomWhileEncodingSupported(); }
  bool isDigitalZoomActive() const { return camera_ && camera_->isDigitalZoomActive(); }
  int64_t lensMode() const { return camera_ ? camera_->lensMode() : 0; }
  int64_t storageCardStatus() const { return camera_ ? camera_->storageCardStatus() : 0; }
  uint64_t liveStreamStatus() const { return camera_ ? camera_->liveStreamStatus() : 0; }
  bool isLiveStreamWithEncodeEnabled() const { return camera_ && camera_->isLiveStreamWithEncodeEnabled(); }
  int64_t modeType() const { return camera_ ? camera_->modeType() : 0; }
  int64_t modeGroupType() const { return camera_ ? camera_->modeGroupType() : 0; }

 private:
  std::shared_ptr<const ZVCameraState> camera_;
};

// Clearing the error matters when checks are chained, and lets the caller reuse one error variable
// for several checks.
bool pass(platform::ErrorPtr* error) {
  if (error) *error = nullptr;
  return true;
}

// The error pointer may be null when the caller wants just the answer.
bool refuse(platform::ErrorPtr* error, int64_t code, std::string message) {
  if (error) *error = ZVSDKError::errorWithCode(code, std::move(message));
  return false;
}

// Has its own error code, so a caller can tell a camera that is still starting from one in the
// wrong state.
bool notReady(platform::ErrorPtr* error) {
  return refuse(error, ZVSDKErrorCodeDeviceNotReady, "Camera not yet ready. Please try again.");
}

bool isOneOf(int64_t value, std::initializer_list<int64_t> values) {
  for (int64_t v : values) {
    if (v == value) return true;
  }
  return false;
}

// The default family: the camera must be neither recording nor busy. Recording is tested first, so
// a camera that is both reports the recording.
bool control(const Readings& camera, platform::ErrorPtr* error) {
  if (camera.isRecording()) return refuse(error, ZVSDKErrorCodeInvalidState, "Camera is recording");
  if (camera.isBusy()) return refuse(error, ZVSDKErrorCodeInvalidState, "Camera is currently busy");
  return pass(error);
}

// The order matters: the cases where the shutter stops something come first, because a full card
// or a busy camera must not prevent stopping. The storage and busy conditions then apply to a
// start.
bool shutter(const Readings& camera, platform::ErrorPtr* error) {
  // Pressing the shutter while a video records is how the recording stops.
  if (camera.isRecording() && camera.modeGroupType() == kModeGroupVideo) return pass(error);
  // It also stops a live stream that is running or reconnecting.
  const uint64_t liveStream = camera.liveStreamStatus();
  if (liveStream == kLiveStreamStreaming || liveStream == kLiveStreamReconnecting) return pass(error);
  // Starting a ready live stream that does not record needs no storage.
  const bool startsStreamWithoutRecording = liveStream == kLiveStreamReady && !camera.isLiveStreamWithEncodeEnabled();
  // An unknown card status, -1, refuses like any other value but 0. With live stream state 3 and
  // no recording of the stream, a status of -1 is let through here and only the busy test remains.
  if (camera.storageCardStatus() != 0 && !startsStreamWithoutRecording) {
    return refuse(error, ZVSDKErrorCodeInvalidState, "Camera storage not ready");
  }
  // Modes that stay busy while they wait for the next capture still take the shutter.
  const bool waitingMode =
      isOneOf(camera.modeType(), {kModeVideoTimeLapse, kModePhotoContinuous, kModePhotoSelfTimer, kModePhotoTimeLapse,
                                  kModePhotoNightLapse, kModeVideoZipflow, kModeNightLapseVideo});
  // A busy camera in mode 10, photo time lapse, still passes; in mode 1, plain video, it is
  // refused.
  if (camera.isBusy() && !waitingMode) return refuse(error, ZVSDKErrorCodeInvalidState, "Camera is currently busy");
  return pass(error);
}

// A moment can be tagged only during a recording of a video kind.
bool tagMoment(const Readings& camera, platform::ErrorPtr* error) {
  if (!camera.isRecording()) return refuse(error, ZVSDKErrorCodeInvalidState, "Camera not recording");
  if (camera.modeGroupType() == kModeGroupVideo) return pass(error);
  // These modes count as video by their type, whatever group the camera reports. Mode 2 in group 3
  // passes, while mode 10 in group 3 is refused.
  if (isOneOf(camera.modeType(), {kModeVideoTimeLapse, kModeVideoZipflow, kModeNightLapseVideo})) return pass(error);
  return refuse(error, ZVSDKErrorCodeInvalidState, "Camera not in video mode");
}

bool readOnlyMedia(const Readings& camera, platform::ErrorPtr* error) {
  if (!camera.isSystemReady()) return notReady(error);
  // The control check has already written its reason, so the error is left as it is.
  if (!control(camera, error)) return false;
  // Wider than the check for writing: card status 1 passes here but not in writeMedia. An absent
  // status, -1, fails both.
  if (!isOneOf(camera.storageCardStatus(), {0, 1}))
    return refuse(error, ZVSDKErrorCodeInvalidState, "Camera storage not ready");
  return pass(error);
}

bool writeMedia(const Readings& camera, platform::ErrorPtr* error) {
  if (!camera.isSystemReady()) return notReady(error);
  if (!control(camera, error)) return false;
  // Adding a moment changes the media, so only the ready status 0 will do.
  if (camera.storageCardStatus() != 0) return refuse(error, ZVSDKErrorCodeInvalidState, "Camera storage not ready");
  return pass(error);
}

// Asks for streaming support alone; recording or busy does not stop an exposure command.
bool exposure(const Readings& camera, platform::ErrorPtr* error) {
  if (!camera.isStreamingSupported())
    return refuse(error, ZVSDKErrorCodeInvalidState, "camera exposure select not supported");
  return pass(error);
}

// Unlike the control family, a busy camera is accepted here.
bool sensorPairing(const Readings& camera, platform::ErrorPtr* error) {
  if (camera.isRecording()) return refuse(error, ZVSDKErrorCodeInvalidState, "Camera is recording");
  return pass(error);
}

// Readiness comes first, so a camera that is still starting gets the answer to try again and not
// that streaming is unsupported.
bool streaming(const Readings& camera, platform::ErrorPtr* error) {
  if (!camera.isSystemReady()) return notReady(error);
  if (!camera.isStreamingSupported()) return refuse(error, ZVSDKErrorCodeInvalidState, "Streaming is not supported");
  return pass(error);
}

bool digitalZoom(const Readings& camera, platform::ErrorPtr* error) {
  // Recording is no obstacle when the camera can zoom while encoding, but the digital zoom flag
  // below is required in either case.
  if (camera.isRecording() && !camera.isDigitalZoomWhileEncodingSupported()) {
    return refuse(error, ZVSDKErrorCodeInvalidState, "Camera is recording");
  }
  if (!camera.isDigitalZoomActive())
    return refuse(error, ZVSDKErrorCodeInvalidState, "camera digital zoom unsupported");
  return pass(error);
}

// Looks at the mode type alone, so it passes with or without a recording.
bool zipflowMode(const Readings& camera, platform::ErrorPtr* error) {
  if (camera.modeType() != kModeVideoZipflow)
    return refuse(error, ZVSDKErrorCodeInvalidState, "Camera not in Zipflow mode");
  return pass(error);
}

// Adds a running recording to the mode condition, and reports the missing recording first.
bool zipflowSpeedRampActive(const Readings& camera, platform::ErrorPtr* error) {
  if (!camera.isRecording()) return refuse(error, ZVSDKErrorCodeInvalidState, "Camera not recording");
  return zipflowMode(camera, error);
}

bool zipflowSpeed1X(const Readings& camera, platform::ErrorPtr* error) {
  if (!zipflowSpeedRampActive(camera, error)) return false;
  // Only lens reading 1 is refused; 0, and -1 for a setting with no current option, both pass.
  if (camera.lensMode() == kLensModeOther)
    return refuse(error, ZVSDKErrorCodeInvalidState, "camera zipflow speed unsupported");
  return pass(error);
}

// Needs a ready system and nothing more, so recording or busy does not matter.
bool webcam(const Readings& camera, platform::ErrorPtr* error) {
  if (!camera.isSystemReady()) return notReady(error);
  return pass(error);
}

using Check = bool (*)(const Readings&, platform::ErrorPtr*);

// Identifiers outside this table, the power command among them, belong to the control family.
const std::map<std::string_view, Check, std::less<>>& families() {
  // Built once, on the first call, and only read afterwards. The keys are views, so the identifier
  // constants must live as long as the table. A new command that needs other conditions than the
  // control family has to be added here.
  static const std::map<std::string_view, Check, std::less<>> table{
      {kZVCameraCommand_Shutter, shutter},
      {kZVCameraCommand_TagMoment, tagMoment},
      {kZVCameraCommand_MediaList, readOnlyMedia},
      {kZVCameraCommand_MediaListV4, readOnlyMedia},
      {kZVCameraCommand_MediaListEx, readOnlyMedia},
      {kZVCameraCommand_MediaMetadata, readOnlyMedia},
      {kZVCameraCommand_TagoraAddVideoPlaybackMoment, writeMedia},
      {kZVCameraCommand_TagoraAddPhotoMoment, writeMedia},
      {kZVCameraCommand_ExposureSelectSet, exposure},
      {kZVCameraCommand_SensorGetAutoconnect, sensorPairing},
      {kZVCameraCommand_SensorGetPairStatus, sensorPairing},
      {kZVCameraCommand_SensorGetScanResults, sensorPairing},
      {kZVCameraCommand_SensorPairingAvailable, sensorPairing},
      {kZVCameraCommand_SensorPairStart, sensorPairing},
      {kZVCameraCommand_SensorPairStop, sensorPairing},
      {kZVCameraCommand_SensorScan, sensorPairing},
      {kZVCameraCommand_SensorSetAutoconnect, sensorPairing},
      {kZVCameraCommand_SensorSetPairingPhase, sensorPairing},
      {kZVCameraCommand_SensorWhitelist, sensorPairing},
      {kZVCameraCommand_SensorWhitelistConfigure, sensorPairing},
      {kZVCameraCommand_SensorWhitelistDeviceInfo, sensorPairing},
      {kZVCameraCommand_SensorWhitelistRemove, sensorPairing},
      {kZVCameraCommand_LiveStreamKeepAlive, streaming},
      {kZVCameraCommand_Preview, streaming},
      {kZVCameraCommand_PreviewV2, streaming},
      {kZVCameraCommand_DigitalZoomSet, digitalZoom},
      {kZVCameraCommand_ZipflowSpeed1x, zipflowSpeed1X},
      {kZVCameraCommand_ZipflowSpeedRampActive, zipflowSpeedRampActive},
      {kZVCameraCommand_ZipflowSpeedRamp, zipflowMode},
      {kZVCameraCommand_Webcam, webcam},
  };
  return table;
}

std::string notAttachedMessage() {
  return ZVSDKError::mainBundleLocalizedString("Camera is not attached to Morvek");
}

}  // namespace

ZVCommandBouncer::ZVCommandBouncer(std::weak_ptr<const ZVCameraState> camera) : camera_(std::move(camera)) {}

// A camera that is gone refuses every identifier: it reads as off, and the power command, which
// skips that test, then fails on the accessory.
bool ZVCommandBouncer::canProcessCommandWithIdentifier(std::string_view identifier, platform::ErrorPtr* error) const {
  const Readings camera(camera_.lock());
  const bool isPower = identifier == kZVCameraCommand_PowerId;
  // Power is excepted so that it can be sent to a camera that is off.
  if (!camera.isOn() && !isPower) return refuse(error, ZVSDKErrorCodeInvalidState, "Camera is OFF");
  if (!camera.isCameraAttachedToMorvek())
    return refuse(error, ZVSDKErrorCodeLegacyAccessoryNotAttached, notAttachedMessage());
  // These two skip the family checks and so pass even while the camera records or is busy, but not
  // when it is off or detached.
  if (identifier == kZVCameraCommand_Init || identifier == kZVCameraCommand_WiFiEnable) return pass(error);
  const auto family = families().find(identifier);
  // Power and unlisted identifiers end in the control check, so power is refused during a
  // recording.
  return (family == families().end() ? control : family->second)(camera, error);
}

// Like the methods below, this tests neither power nor accessory; a caller that needs those
// conditions must go through canProcessCommandWithIdentifier.
bool ZVCommandBouncer::canProcessControlCommandsWithError(platform::ErrorPtr* error) const {
  return control(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessShutterCommandWithError(platform::ErrorPtr* error) const {
  return shutter(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessTagMomentCommandWithError(platform::ErrorPtr* error) const {
  return tagMoment(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessReadOnlyMediaCommandsWithError(platform::ErrorPtr* error) const {
  return readOnlyMedia(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessWriteMediaCommandsWithError(platform::ErrorPtr* error) const {
  return writeMedia(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessExposureCommandWithError(platform::ErrorPtr* error) const {
  return exposure(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessSensorPairingCommandsWithError(platform::ErrorPtr* error) const {
  return sensorPairing(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessStreamingCommandsWithError(platform::ErrorPtr* error) const {
  return streaming(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessDigitalZoomCommandWithError(platform::ErrorPtr* error) const {
  return digitalZoom(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessZipflowSpeed1XCommandWithError(platform::ErrorPtr* error) const {
  return zipflowSpeed1X(Readings(camera_.lock()), error);
}
// Needs a running recording in Zipflow mode, in contrast to the plain speed ramp check below,
// which needs the mode alone.
bool ZVCommandBouncer::canProcessZipflowSpeedRampActiveCommandWithError(platform::ErrorPtr* error) const {
  return zipflowSpeedRampActive(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessZipflowSpeedRampCommandWithError(platform::ErrorPtr* error) const {
  return zipflowMode(Readings(camera_.lock()), error);
}
bool ZVCommandBouncer::canProcessWebcamCommandWithError(platform::ErrorPtr* error) const {
  return webcam(Readings(camera_.lock()), error);
}
