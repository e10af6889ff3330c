#pragma once
// A view that plays 360° media, a movie, a still or a live preview, through the spherical
// renderer into a render-surface layer inside the view. Without a director track the user looks
// around through the view's own virtual camera; with one the recorded path sets the view and the
// output takes the path's aspect ratio. The view is its renderer's frame source: the frame loop
// and the live feed deposit one frame bundle at a time in the hand-over slot, the renderer takes
// it on its own schedule.
//
// Threads: client calls, layout and clean() on the main thread; the asset set-up completion on
// the provider's thread; the display-link tick on its own thread; live batches on the feeding
// thread; the renderer's reads on its threads. The hand-over slot is guarded by the serial queue
// "com.pixelBuffer.serialQueue", entered synchronously only and never from inside itself.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/Live/ZVSphericalLTPAssetProviderDelegate.h"
#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"
#include "OmniraKit/Keyframing/CocoaKeyframe.h"
#include "OmniraKit/Keyframing/CocoaKeyframingModificationResult.h"
#include "OmniraKit/Keyframing/CocoaKeyframingState.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "OmniraKit/Keyframing/KeyframingAspectRatio.h"
#include "OmniraKit/Players/TarvikEyesCamera.h"
#include "OmniraKit/Players/TarvikEyesCameraDelegate.h"
#include "OmniraKit/Players/ZVRotationGestureTracker.h"
#include "OmniraKit/Players/ZVSphericalPlayerFramoraDelegate.h"
#include "OmniraKit/Players/ZVSphericalPlayerViewDelegate.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRenderer.h"
#include "OmniraKit/Renderer/ZVRendererMetalLayer.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/GLKMath.h"
#include "platform/gpu/Device.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/SampleBuffer.h"
#include "platform/media/TimeRange.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/MouseEvent.h"
#include "platform/ui/View.h"

class KeyframingPlayer;
class MotionMap;
class MotionSegment;
namespace platform::media {
class Player;
}

class ZVSphericalPlayerView : public platform::View,
                              public ZVSphericalLTPAssetProviderDelegate,
                              public ZVPixelBufferProvider,
                              public TarvikEyesCameraDelegate {
 public:
  using Provider = std::shared_ptr<ZVSphericalAssetProviderProtocol>;
  using Time = platform::media::Time;
  using PixelBuffers = std::vector<platform::media::PixelBufferPtr>;
  using Matrix = platform::simd_float4x4;

  enum Status : int64_t { NotReady = 0, Ready = 1, Failed = 2 };
  static constexpr uint64_t kQualityNotChosen = 6;

  // How a movie's tracks are played: which assets of the provider, how many players, which
  // output pixel format (none: the decoder's own).
  enum class TrackLayout { Single, DualEAC, DualFisheye };
  enum class TrackAsset { Stitched, Front, Back, Top, Bottom };
  struct TrackPlan {
    TrackLayout layout;
    std::vector<TrackAsset> assets;  // the master player's first
    std::optional<uint32_t> pixelFormat;
  };
  static TrackPlan trackPlanFor(int numberOfBuffers, int64_t assetProjection);

  // A device of none means the system default device. The initial frame, when given, is kept
  // until the renderer is made.
  static std::shared_ptr<ZVSphericalPlayerView> initWithSphericalAssetProvider(
      Provider provider, std::weak_ptr<ZVSphericalPlayerViewDelegate> playerDelegate = {},
      platform::media::PixelBufferPtr initialFrame = nullptr, platform::Value options = {},
      platform::gpu::DevicePtr device = nullptr);
  // An empty view that waits for changeAssetProvider().
  static std::shared_ptr<ZVSphericalPlayerView> initWithCoder();
  ~ZVSphericalPlayerView() override;

  // Set-up, status, life cycle.
  void commonInit();
  void mainSetup();
  int64_t status() const { return currentStatus_; }
  void updateStatus(int64_t status);
  void cleanUp();
  void clean();
  void reactivate();
  void changeAssetProvider(Provider provider);

  // Renderer and quality.
  uint64_t defaultPlaybackQualityLevel() const;
  uint64_t highestQualityPlaybackAvailable() const;
  void setupRendererWithQualityLevel(uint64_t level);
  void resetRendererForQualityLevel(uint64_t level);
  void setQualityLevel(uint64_t level);
  uint64_t currentQualityLevelSelected() const { return playBackQualityLevel_; }
  uint64_t currentRenderingQualityLevel() const { return currentRenderingQualityLevel_; }
  platform::Size currentWorkingTextureSize() const { return workingTextureSize_; }
  platform::Size currentPunchTextureSize() const { return punchTextureSize_; }
  void readyForPixelBuffers();
  void rendererFailed(const platform::ErrorPtr& error) override;
  std::shared_ptr<ZVRendererDrawable> currentDrawable();
  void setOptions(platform::Value options);
  const platform::Value& options() const { return options_; }
  void setFramoraAspectRatio(uint64_t code);
  uint64_t currentFramoraAspectRatio() const { return framoraAspectRatio_; }
  void framoraModeRenderSwitch(bool on);
  void prepareFramora() {}
  void enableOutputProjection(uint64_t projection);
  uint64_t currentOutputProjection() const { return outputProjection_; }
  void changeGeoCalMode(uint64_t mode);

  // Layout.
  void layout() override;
  void resizeSubviewsWithOldSize(platform::Size) { layoutBody(); }
  void resizeWithOldSuperviewSize(platform::Size) { layoutBody(); }
  void layoutBody();
  void updateMetalLayerForFrame(platform::Rect frame);
  static platform::Rect displayFrameSizeFromTotalFrame(platform::Rect frame, uint64_t aspectRatio, bool isVertical);
  void updateMaskForCurrentAspectRatio() {}

  // Display link.
  void setupDisplayLink();
  void startMacDisplayLink();
  void stopMacDisplayLink();
  void displayLinkCallback(const platform::media::DisplayTimeStamp& timeStamp);
  void render();

  // The hand-over slot.
  void setCurrentPixelBuffers(std::shared_ptr<PixelBuffers> buffers, const Matrix& frameStabilizationMatrix,
                              std::optional<int64_t> frameERSStabilizationArrayIndex,
                              std::optional<int64_t> warpFileFrameIndex, std::optional<int64_t> nadirFileFrameIndex,
                              const Matrix& frameIORIMatrix, Time sampleTime,
                              std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata);
  bool hasNewPixelBuffer() override;
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override;
  void clearCurrentPixelBuffer() override;
  std::shared_ptr<PixelBuffers> getCurrentPixelBuffer();
  Matrix getCurrentFrameStabilizationMatrix();
  Matrix getCurrentFrameIORIMatrix();
  std::optional<int64_t> getCurrentFrameERSStabilizationArrayIndex();
  std::shared_ptr<ZVSphericalFrameMetadata> getCurrentFrameMetadata();
  std::optional<int64_t> nadirFileFrameIndex();
  Time sampleTime();

  // What the renderer set-up asks of the frame source.
  int32_t expectedNumberOfPixelBuffers();
  bool mediaNeedsToBeStitched() const;
  int64_t sourceProjection() const;
  platform::Value getEACOverlapScales() const;
  std::shared_ptr<ZVERSStabilizationParser> getERSStabilizationParser() const;
  std::shared_ptr<ZVWarpSerializer> getWarpSerializer() override;
  std::shared_ptr<ZVNadirSerializer> getNadirSerializer() override;

  // Live preview and nadir.
  void sampleBuffersUpdated(const std::vector<platform::media::SampleBufferPtr>& sampleBuffers) override;
  std::optional<platform::Dictionary> nextSampleBufferFrameData(
      const std::vector<platform::media::SampleBufferPtr>& sampleBuffers);
  bool enableNadir(bool on);
  void updateNadirFrameIndex();

  // Accessors.
  const Provider& assetProvider() const { return assetProvider_; }
  std::shared_ptr<ZVSphericalPlayerViewDelegate> playerDelegate() const { return playerDelegate_.lock(); }
  void setPlayerDelegate(std::weak_ptr<ZVSphericalPlayerViewDelegate> d) { playerDelegate_ = std::move(d); }
  const platform::ErrorPtr& error() const { return error_; }
  const platform::ErrorPtr& rendererFailedError() const { return rendererFailedError_; }
  std::shared_ptr<ZVRenderer> renderer() const { return renderer_.load(); }
  const std::shared_ptr<ZVRendererMetalLayer>& metalLayer() const { return metalLayer_; }
  const std::shared_ptr<TarvikEyesCamera>& camera() const { return tarvikCamera_; }
  const std::shared_ptr<MotionMap>& framoraMotionMap() const { return framoraMotionMap_; }
  const platform::media::DisplayLinkPtr& macDisplayLink() const { return macDisplayLink_; }
  const platform::DispatchQueuePtr& pixelBufferSerialQueue() const { return pixelBufferSerialQueue_; }
  const platform::media::PixelBufferPtr& initialFrame() const { return initialFrame_; }
  bool wasGivenInitialFrame() const { return wasGivenInitialFrame_; }
  bool singleFrame() const { return singleFrame_; }
  bool cleanedUp() const { return cleanedUp_; }
  bool readyToGrabPixelBuffers() const { return readyToGrabPixelBuffers_; }
  bool framoraIsPortrait() const { return framoraIsPortrait_; }
  uint64_t deviceAspectRatio() const { return deviceAspectRatio_; }
  void setDeviceAspectRatio(uint64_t code) { deviceAspectRatio_ = code; }
  bool keyframeModeEnabled() const { return keyframeModeEnabled_; }
  float frameRate() const { return frameRate_; }
  float isogDelay() const { return isogDelay_; }

  // Stabilization and camera controls
  void enableMotionControls(bool on);
  bool isMotionControlsEnabled() const;
  void enableOrientationChangeControls(bool on);
  bool orientationChangeControlsEnabled() const;
  void enableStabilizationControls(bool on);
  bool isStabilizationControlsEnabled() const { return currentStabilizationMode_ != 0; }
  void setStabilizationMode(uint64_t mode);
  uint64_t currentStabilizationMode() const { return currentStabilizationMode_; }
  bool doesCurrentPlayerSupportStabilizationMode(uint64_t mode) const;
  void setZVMFStabilizationState(uint64_t state);
  uint64_t currentZVMFStabilizationState() const { return currentZVMFStabilizationState_; }
  bool doesCurrentPlayerUseZVMFStabilizationState() const;
  // The newest stabilization computed for the current time; kept while stabilization is off.
  Matrix currentStabilizationMatrix() const;
  std::optional<int64_t> currentERSStabilizationArrayIndex() const;
  Time currentStabilizationTime() const;
  void setCurrentStabilizationTime(Time time);
  void startLittlePlanetAnimation();
  bool startedLittlePlanetAnimation() const { return startedLittlePlanetAnimation_; }
  void recenter();
  void recenterHorizon();
  void reorientPlayerWithDuration(double seconds, std::function<void()> completionHandler);
  void setInitialRotation(const platform::GLKMatrix4& rotation);
  platform::GLKMatrix4 initialRotation() const { return initialRotation_; }
  // The player is reached through masterPlayer; this one answers none.
  std::shared_ptr<platform::media::Player> getMasterPlayer() const { return nullptr; }
  void setPIPPosition(platform::Rect, platform::Size) {}

  // Keyframe mode
  bool canMakeKeyframePlayer() const;
  bool isKeyframeModeEnabled() const { return keyframeModeEnabled_; }
  void enableKeyframeMode(bool on, platform::ErrorPtr* error);
  void enableKeyframeModeWithKeyframeModeAspectRatio(bool on, uint64_t ratio, platform::ErrorPtr* error);
  void enableKeyframeModeWithKeyframeModeAspectRatio(bool on, uint64_t ratio, uint64_t zvmfState,
                                                     platform::ErrorPtr* error);
  std::shared_ptr<CocoaKeyframingState> enableKeyframeModeWithState(bool on, std::optional<platform::Bytes> state,
                                                                    platform::ErrorPtr* error);
  std::shared_ptr<CocoaKeyframingState> enableKeyframeModeWithState(bool on, std::optional<platform::Bytes> state,
                                                                    uint64_t ratio, uint64_t zvmfState,
                                                                    platform::ErrorPtr* error);
  std::shared_ptr<CocoaKeyframingState> updateKeyframeModeState(platform::Bytes state, platform::ErrorPtr* error);
  std::optional<platform::Bytes> getCurrentKeyframingStateData();
  bool hasKeyframingStateChangedSinceLastStatePull() const;
  bool isKeyframingStateInitial() const;
  static KeyframingAspectRatio playerAspectRatioFromKeyframeModeAspectRatio(uint64_t ratio);
  static uint64_t keyframeModeAspectRatioFromPlayerAspectRatio(KeyframingAspectRatio pair);
  void setKeyframeModeAspectRatio(uint64_t ratio);
  uint64_t currentKeyframeModeAspectRatio() const { return keyframeModeAspectRatio_; }
  KeyframingAspectRatio keyframingAspectRatio() const { return keyframingAspectRatio_; }
  void keyframeModeResize();
  void motionBlurPlaybackCheckForMotionBlurOn(bool on, bool motionBlurQualityChange = false);
  void setMotionBlurPlaybackQuality(uint64_t quality);
  uint64_t currentMotionBlurPlaybackQuality() const { return motionBlurQuality_; }
  bool isMotionBlurActive() const { return keyframeModeEnabled_ && motionBlurOn_; }
  // The level the renderer should be at: the client's, or the lower one motion blur forces.
  uint64_t qualityLevelInForce() const;
  const std::shared_ptr<KeyframingPlayer>& keyframingPlayer() const { return keyframingPlayer_; }
  bool keyframingFirstPunch() const { return keyframingFirstPunch_; }
  bool doesKeyframingFirstPunchReset() const { return doesKeyframingFirstPunchReset_; }
  bool keyframeUpdate() const { return keyframeUpdate_; }
  void setKeyframeUpdate(bool on) { keyframeUpdate_ = on; }

  // Keyframe edits
  using ModificationResult = std::shared_ptr<CocoaKeyframingModificationResult>;
  ModificationResult addKeyframeAtPresentationTime(const Time& time);
  ModificationResult addMomentForTimeRange(const platform::media::TimeRange& range);
  ModificationResult updateMoment(const std::shared_ptr<CocoaMoment>& moment, const Time& newDuration);
  ModificationResult deleteKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe);
  ModificationResult deleteMoment(const std::shared_ptr<CocoaMoment>& moment);
  ModificationResult updateAllKeyframeTransitionsToMotionBlurEnabled(bool enabled);
  bool updateKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe);
  bool updateEasingForKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, uint64_t easing);
  bool updateEasingForAllKeyframeTransitionsToEasing(uint64_t easing);
  bool updateMotionBlurForKeyframe(const std::shared_ptr<CocoaKeyframe>& keyframe, bool motionBlurEnabled,
                                   float motionBlurShutterAngle);
  bool updateAllMotionBlurEnabledKeyframesToMotionBlurShutterAngle(float motionBlurShutterAngle);
  uint32_t numberOfKeyframes() const;
  void clearAll();
  void updatedKeyframeAtTime(const Time&) { keyframeUpdate_ = true; }
  void updatedKeyframe() { keyframeUpdate_ = true; }
  void tappedKeyframeAtTime(const Time&) { keyframeTap_ = true; }
  bool keyframeTap() const { return keyframeTap_; }

  // Director-track recording
  // The first argument is always null; the URL is absent when nothing was saved.
  using StopRecordingCompletion = std::function<void(
      const platform::Value&, const std::optional<std::filesystem::path>&, const platform::ErrorPtr&)>;
  using DirectorTrackCompletion =
      std::function<void(const std::optional<std::filesystem::path>&, const platform::ErrorPtr&)>;
  void startRecordingWithPathToSaveDirectorTrack(const std::filesystem::path& folder, bool isPortraitOrientation);
  void stopRecording(StopRecordingCompletion completion);
  void takeReframePhotoWithWithPathToSaveDirectorTrack(const std::filesystem::path& folder,
                                                      DirectorTrackCompletion completion);
  void takePhotoWithWithPathToSaveDirectorTrack(const std::filesystem::path&, bool, DirectorTrackCompletion) {}
  uint64_t framoraStatus() const { return framoraStatus_; }
  // The start of the recording, which names its file.
  std::chrono::system_clock::time_point dateForFileName() const { return dateForFileName_; }
  const std::filesystem::path& directoryPathForFile() const { return directoryPathForFile_; }
  // Stores the status and tells the framora delegate.
  void setFramoraStatus(uint64_t status);
  void setFramoraDelegate(std::weak_ptr<ZVSphericalPlayerFramoraDelegate> delegate) {
    framoraDelegate_ = std::move(delegate);
  }
  // A copy of the recorded segments, taken on their queue; absent before a recording.
  std::optional<std::vector<std::shared_ptr<MotionSegment>>> motionSegments();
  const platform::DispatchQueuePtr& motionSegmentsQueue() const { return motionSegmentsQueue_; }

  // Interaction and motion track
  using ImageCompletion = std::function<void(const std::shared_ptr<void>&)>;
  void enableTouchAndGestures(bool on) { touchAndGesturesEnabled_ = on; }
  bool touchAndGesturesEnabled() const { return touchAndGesturesEnabled_; }
  void dragZoomModeEnable(bool on) { dragZoomEnabled_ = on; }
  void dragRotateModeEnable(bool on) { dragRotateEnabled_ = on; }
  void setTouchingScrubber(bool on) { touchingScrubber_ = on; }
  void rotateWithGestureRecognizer(const platform::RotationGestureRecognizer& recognizer);
  void magnifyWithGestureRecognizer(const platform::MagnificationGestureRecognizer& recognizer);
  void mouseDown(const platform::MouseEvent& event) override;
  void mouseDragged(const platform::MouseEvent& event) override;
  void mouseUp(const platform::MouseEvent& event) override;
  void scrollWheel(const platform::MouseEvent& event) override;
  void update(double fov) override;
  void userMadePerspectiveChange() override;
  void updateMotionTrackWithFOV(float fov, const platform::GLKMatrix4& cameraRotation, bool forFramoraVideo,
                                std::function<void()> completion, ImageCompletion imageCompletion);
  void updateMotionTrackWithFOV(float fov, const platform::GLKMatrix4& cameraRotation, bool forFramoraVideo,
                                std::function<void()> completion) {
    updateMotionTrackWithFOV(fov, cameraRotation, forFramoraVideo, std::move(completion), nullptr);
  }

 private:
  ZVSphericalPlayerView() = default;
  std::shared_ptr<ZVSphericalPlayerView> self() {
    return std::static_pointer_cast<ZVSphericalPlayerView>(shared_from_this());
  }
  std::weak_ptr<ZVSphericalPlayerView> weakSelf() { return self(); }
  void assetSetupCompleted(const platform::ErrorPtr& error);
  bool hasDirectorTrack() const;
  ZVRendererSettings settingsFor(bool fullScreen) const;
  std::shared_ptr<class ZVSphericalVideoAssetProvider> videoProvider() const;

  platform::gpu::DevicePtr device_;
  std::atomic<std::shared_ptr<ZVRenderer>> renderer_;
  std::shared_ptr<TarvikEyesCamera> tarvikCamera_;
  platform::media::DisplayLinkPtr macDisplayLink_;
  std::shared_ptr<ZVRendererMetalLayer> metalLayer_;
  std::unique_ptr<ZVRendererPunch> rendererPunch_;
  bool gesturesAdded_ = false;

  std::weak_ptr<ZVSphericalPlayerViewDelegate> playerDelegate_;
  Provider assetProvider_;
  platform::ErrorPtr error_, rendererFailedError_;
  platform::Value options_;
  platform::media::PixelBufferPtr initialFrame_;
  bool wasGivenInitialFrame_ = false;
  std::shared_ptr<MotionMap> framoraMotionMap_;

  std::atomic<int64_t> currentStatus_{NotReady};
  std::atomic<bool> active_{true}, readyToGrabPixelBuffers_{false}, singleFrame_{false};
  bool cleanedUp_ = false;
  bool keyframeModeEnabled_ = false;
  bool framoraIsPortrait_ = false;
  float frameRate_ = 0, isogDelay_ = 0;
  uint64_t playBackQualityLevel_ = kQualityNotChosen, currentRenderingQualityLevel_ = kQualityNotChosen;
  uint64_t outputProjection_ = 0;
  uint64_t framoraAspectRatio_ = 0, deviceAspectRatio_ = 0;
  platform::Size workingTextureSize_, punchTextureSize_;
  std::optional<int32_t> correctNumberOfPixelBuffers_;

  // Guarded by pixelBufferSerialQueue_.
  platform::DispatchQueuePtr pixelBufferSerialQueue_;
  std::shared_ptr<PixelBuffers> pixelBuffers_;
  Matrix frameStabilizationMatrix_, frameIORIMatrix_;
  std::optional<int64_t> frameERSStabilizationArrayIndex_, warpFileFrameIndex_, nadirFileFrameIndex_;
  Time sampleTime_ = Time::invalid();
  std::shared_ptr<ZVSphericalFrameMetadata> frameMetaData_;
  bool isNewPixelBuffers_ = false;

  // Stabilization and camera controls
  void stabilizationLookUpWithState(uint64_t state);
  void setFramePair(const Matrix& matrix, std::optional<int64_t> ersIndex);
  std::pair<Matrix, std::optional<int64_t>> framePair();
  void markNewPixelBuffers();
  std::atomic<uint64_t> currentStabilizationMode_{2}, currentZVMFStabilizationState_{4};
  mutable std::mutex currentStabilizationMutex_;  // the current pair and its time
  Matrix currentStabilizationMatrix_ = platform::matrix_identity_float4x4;
  std::optional<int64_t> currentERSStabilizationArrayIndex_;
  Time currentStabilizationTime_ = Time::zero();
  platform::GLKMatrix4 initialRotation_ = platform::GLKMatrix4Identity;
  bool startedLittlePlanetAnimation_ = false;

  // Keyframe mode
  std::shared_ptr<CocoaKeyframingState> internalMethodForEnableKeyframeMode(bool on,
                                                                            std::optional<platform::Bytes> state,
                                                                            uint64_t ratio, uint64_t zvmfState,
                                                                            platform::ErrorPtr* error);
  std::shared_ptr<KeyframingPlayer> makeKeyframingPlayer(const std::optional<platform::Bytes>& state,
                                                         uint64_t zvmfState) const;
  void applyQualityLevelInForce();
  // The media player under a movie (the keyframing player starts from it); none until one plays.
  std::shared_ptr<platform::media::Player> currentMasterPlayer() const;
  // Hands the periodic time observer to the keyframing player, or back to the media player.
  void keyframeModeTransitionTimeObserver(bool toMediaPlayer);
  uint64_t keyframeModeAspectRatio_ = 0;
  KeyframingAspectRatio keyframingAspectRatio_{3, false};
  std::shared_ptr<KeyframingPlayer> keyframingPlayer_;
  bool keyframingFirstPunch_ = false, doesKeyframingFirstPunchReset_ = false;
  std::atomic<bool> keyframeUpdate_{false}, keyframeTap_{false}, motionBlurOn_{false};
  uint64_t motionBlurQuality_ = 1;

  // Director-track recording
  std::string directorTrackStem() const;
  std::shared_ptr<MotionMap> directorTrackMap(std::optional<std::vector<std::shared_ptr<MotionSegment>>> segments,
                                              const std::string& name, bool keyframing) const;
  std::atomic<uint64_t> framoraStatus_{0};
  std::weak_ptr<ZVSphericalPlayerFramoraDelegate> framoraDelegate_;
  std::filesystem::path directoryPathForFile_;
  std::chrono::system_clock::time_point dateForFileName_;
  // Guarded by motionSegmentsQueue_.
  platform::DispatchQueuePtr motionSegmentsQueue_ =
      platform::DispatchQueue::createSerial("com.motion.segments.serialQueue");
  std::optional<std::vector<std::shared_ptr<MotionSegment>>> motionSegments_;
  std::optional<platform::Clock::TimePoint> framoraVideoFromPhotoStartTime_;

  // Interaction and motion track
  std::optional<platform::Rect> windowFrame() const;
  // The camera's field of view and its view matrix (the inverse model view), zero without a camera.
  std::pair<float, platform::GLKMatrix4> cameraView() const;
  std::atomic<bool> touchAndGesturesEnabled_{true}, dragZoomEnabled_{false}, dragRotateEnabled_{false},
      touchingScrubber_{false};
  ZVRotationGestureTracker rotationGesture_;
};
