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
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/Live/ZVSphericalLTPAssetProviderDelegate.h"
#include "OmniraKit/AssetProviders/ZVSphericalAssetProviderProtocol.h"
#include "OmniraKit/Players/TarvikEyesCamera.h"
#include "OmniraKit/Players/ZVSphericalPlayerViewDelegate.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRenderer.h"
#include "OmniraKit/Renderer/ZVRendererMetalLayer.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Device.h"
#include "platform/media/DisplayLink.h"
#include "platform/media/SampleBuffer.h"
#include "platform/ui/View.h"

class MotionMap;

class ZVSphericalPlayerView : public platform::View,
                              public ZVSphericalLTPAssetProviderDelegate,
                              public ZVPixelBufferProvider {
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
};
