#pragma once
// The older renderer's entry point. A player view, exporter or extractor makes one, hands it its
// providers, and asks it once per output frame for a punch, equirectangular or EAC view. Each
// request becomes a PunchState; a new source frame is stitched first (on screen asynchronously on
// the high-priority global queue, offline synchronously), and the last finished stitch is rendered
// through the state manager's pooled buffers. The requests of one renderer come from one thread at
// a time (the display link or the client's serial queue); the renderer takes no lock of its own.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "OmniraKit/Legacy/PunchState.h"
#include "OmniraKit/Legacy/ZVRendererStateManagerOld.h"
#include "OmniraKit/Legacy/ZVSphericalRenderErrorDelegate.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/dispatch/DispatchQueue.h"

inline constexpr std::string_view kZVSphericalRendererErrorDomain = "ZVSphericalRenderer";

// One sample of a motion-blur request: the camera rotation, then the field of view.
using MotionBlurPunchSample = ZVRendererMotionSample;

class ZVSphericalNewRenderer : public std::enable_shared_from_this<ZVSphericalNewRenderer> {
 public:
  // On screen: no writer.
  static std::shared_ptr<ZVSphericalNewRenderer> initWithMetalDevice(
      platform::gpu::DevicePtr device, uint64_t stitchLevel,
      const std::shared_ptr<ZVSphericalComputeRenderDestinationProvider>& renderDestinationProvider,
      const std::shared_ptr<ZVPixelBufferProviderOld>& pixelBufferProvider,
      std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider, platform::Size workingTextureSize,
      platform::Size punchTextureSize, uint64_t outputProjection, bool fullScreen,
      platform::media::PixelBufferPtr initialStitchedFrame, const platform::Value& options = {});
  // Offline: no render destination, not full screen, no initial frame.
  static std::shared_ptr<ZVSphericalNewRenderer> initWithMetalDevice(
      platform::gpu::DevicePtr device, uint64_t stitchLevel,
      const std::shared_ptr<ZVPixelBufferProviderOld>& pixelBufferProvider,
      const std::shared_ptr<ZVWriterProvider>& writerProvider,
      std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider, platform::Size workingTextureSize,
      platform::Size punchTextureSize, uint64_t outputProjection, const platform::Value& options = {});
  // Every initialiser ends here; none when the state manager can't be built.
  static std::shared_ptr<ZVSphericalNewRenderer> initWithMetalDevice(
      platform::gpu::DevicePtr device, uint64_t stitchLevel,
      const std::shared_ptr<ZVSphericalComputeRenderDestinationProvider>& renderDestinationProvider,
      const std::shared_ptr<ZVPixelBufferProviderOld>& pixelBufferProvider,
      const std::shared_ptr<ZVWriterProvider>& writerProvider,
      std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider, platform::Size workingTextureSize,
      platform::Size punchTextureSize, uint64_t outputProjection, bool fullScreen,
      platform::media::PixelBufferPtr initialStitchedFrame, const platform::Value& options);
  // Over a state manager already made (tests that need its GPU state).
  static std::shared_ptr<ZVSphericalNewRenderer> initWithStateManager(
      std::shared_ptr<ZVRendererStateManagerOld> stateManager);

  void updateOptions(const platform::Value& options) { stateManager_->updateOptions(options); }
  void updateFullScreen(bool fullScreen) { stateManager_->updateFullScreen(fullScreen); }
  void updateWithStitchLevel(uint64_t stitchLevel, platform::Size workingTextureSize, platform::Size punchTextureSize,
                             uint64_t outputProjection, bool fullScreen, const platform::Value& options) {
    stateManager_->updateWithStitchLevel(stitchLevel, workingTextureSize, punchTextureSize, outputProjection,
                                         fullScreen, options);
  }

  // One request each; the result (also told to the error delegate when it is an error).
  platform::ErrorPtr renderWithFOV(float fov, const platform::simd_float4x4& cameraRotationMatrix,
                                   uint64_t aspectRatio);
  // The first `sampleCount` samples, at most 33 and no more than `samples` holds; a negative count
  // is 0. The samples stay the caller's.
  platform::ErrorPtr renderWithMotion(std::span<const MotionBlurPunchSample> samples, int32_t sampleCount,
                                      uint64_t aspectRatio);
  platform::ErrorPtr beginRenderWithPunchState(const std::shared_ptr<PunchState>& punchState);
  bool hasNewPixelsToProcess() const;
  std::shared_ptr<PunchState> getPunchStateForFOV(float fov, const platform::simd_float4x4& cameraRotation,
                                                  uint64_t aspectRatio);
  std::shared_ptr<PunchState> getPunchStateWithMotionSamples(std::span<const MotionBlurPunchSample> samples,
                                                             int32_t sampleCount, uint64_t aspectRatio);
  // The range values and output flags of the punch record, for the snapshot's output projection.
  void updatePunchState(const std::shared_ptr<PunchState>& punchState, const ZVRendererStateOld& rendererState,
                        uint64_t aspectRatio);
  // One stitch pass, one render pass. Errors (domain "ZVSphericalRenderer"): 1 no stitch buffer
  // and no error, 2 nothing stitched yet to render, 3 no render buffer and no error, 4 a nadir file
  // read without a frame index for this frame.
  platform::ErrorPtr pixelFetchAndStitchWithPunchState(const std::shared_ptr<PunchState>& punchState);
  platform::ErrorPtr renderWithPunchState(const std::shared_ptr<PunchState>& punchState);

  const std::shared_ptr<ZVWarpSerializer>& getWritingWarpSerializer() const {
    return stateManager_->writingWarpSerializer();
  }
  const std::shared_ptr<ZVNadirSerializer>& getWritingNadirSerializer() const {
    return stateManager_->writingNadirSerializer();
  }

  std::shared_ptr<ZVSphericalRenderErrorDelegate> renderErrorDelagate() const { return renderErrorDelagate_.lock(); }
  void setRenderErrorDelagate(std::weak_ptr<ZVSphericalRenderErrorDelegate> d) { renderErrorDelagate_ = std::move(d); }
  const std::shared_ptr<ZVRendererStateManagerOld>& stateManager() const { return stateManager_; }
  const std::shared_ptr<platform::DispatchQueue>& renderQueue() const { return renderQueue_; }

 private:
  ZVSphericalNewRenderer() = default;

  std::weak_ptr<ZVSphericalRenderErrorDelegate> renderErrorDelagate_;
  std::shared_ptr<ZVRendererStateManagerOld> stateManager_;
  std::shared_ptr<platform::DispatchQueue> renderQueue_;
};
