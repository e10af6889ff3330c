#pragma once
// The stitch start of the earlier dual-lens camera's two fisheye images, with the whole
// image-quality chain of that camera on the way to the two lens cubes: per-lens exposure
// compensation; every 0.09 s of media time the white-balance statistics (a statistics image, its
// 45 × 30 thumbnail copied for the CPU) and the white balance itself, computed on the step's
// serial queue while the command buffer waits on a shared event (signal 1, wait for 2), with the
// tone-mapping analysis where it runs; the choice of the two colour LUTs; and each lens's cube
// pass with white balance, LUTs, tone curves and, as switched on, tone mapping and the seam warp.
//
// Frames arrive as Y and CbCr planes of both lenses (video) or one RGB image per lens (photo).
// Starts and free() run on the stitch thread; one stitch is in flight, so one set of working
// textures serves every frame. The listener holds the step weakly and always signals 2.

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Renderer/Kernels/ZVIQThumbnailKernel.h"
#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVTexture.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/RenderPipelineState.h"
#include "platform/gpu/SharedEvent.h"
#include "platform/gpu/SharedEventListener.h"

class ZVIQPreStitchKernel;
class ZVRendererIQState;
class ZVRendererOptionsState;
class ZVRendererStateManager;
class ZVRendererStepWarp;
class ZVSphericalImageParams;
class ZVSphericalWorkingTextureState;

inline constexpr std::string_view kZVRendererStepTwinaraFisheyeToCubeErrorDomain = "ZVRendererStepTwinaraFisheyeToCube";

class ZVRendererStepTwinaraFisheyeToCube : public std::enable_shared_from_this<ZVRendererStepTwinaraFisheyeToCube> {
 public:
  using PassPtr = platform::gpu::RenderPassDescriptorPtr;
  using CommandBufferPtr = platform::gpu::CommandBufferPtr;

  // The white balance's cadence: no new statistics within this much media time of the last ones;
  // a jump of more than twice as much starts the white balance afresh.
  static constexpr double kStatisticsInterval = 0.09;
  static constexpr double kResetInterval = 0.18;
  // The white-balance thumbnail: 45 × 30 windows of four 16-bit values.
  static constexpr uint32_t kThumbWidth = 45, kThumbHeight = 30;

  static std::shared_ptr<ZVRendererStepTwinaraFisheyeToCube> initWithStateManager(
      std::weak_ptr<ZVRendererStateManager> stateManager);

  // A video frame. Errors: 1 "No YCbCr textures." (a plane missing, nothing encoded), 3
  // "Missing warpFileFrameIndex.", 4 "Warp texture failed to generate.", 5 "No lens calibration
  // for stitching." (the renderer's calibration has no lens buffers: no stitch).
  void startWithTextureYFront(const ZVTexturePtr& textureYFront, const ZVTexturePtr& textureCbCrFront,
                              const ZVTexturePtr& textureYBack, const ZVTexturePtr& textureCbCrBack,
                              const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams,
                              const PassPtr& frontPassDescriptor, const PassPtr& backPassDescriptor,
                              const std::shared_ptr<ZVSphericalWorkingTextureState>& textureState,
                              const std::shared_ptr<ZVRendererOptionsState>& optionsState,
                              const std::shared_ptr<ZVRendererIQState>& iqState, const CommandBufferPtr& commandBuffer,
                              platform::ErrorPtr* error);
  // A photo; 2 "No RGB textures." when an image is missing, otherwise as above.
  void startWithTextureRGBFront(const ZVTexturePtr& textureRGBFront, const ZVTexturePtr& textureRGBBack,
                                const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams,
                                const PassPtr& frontPassDescriptor, const PassPtr& backPassDescriptor,
                                const std::shared_ptr<ZVSphericalWorkingTextureState>& textureState,
                                const std::shared_ptr<ZVRendererOptionsState>& optionsState,
                                const std::shared_ptr<ZVRendererIQState>& iqState,
                                const CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  // The frame sequence over the inputs kept by a start.
  void processWithFrontPassDescriptor(const PassPtr& frontPassDescriptor, const PassPtr& backPassDescriptor,
                                      const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams,
                                      const std::shared_ptr<ZVSphericalWorkingTextureState>& textureState,
                                      const std::shared_ptr<ZVRendererOptionsState>& optionsState,
                                      const std::shared_ptr<ZVRendererIQState>& iqState,
                                      const CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);

  // The stages of a frame.
  // The two exposure outputs at this frame's size: video the front Y plane divided by the
  // thumbnail division value, photo the front image's size. Kept while the size holds.
  void exposureCompensationTextureSetupWithYCbCrInput(bool ycbcr, ZVSphericalWorkingTextureState& textureState);
  void exposureCompensationIQ8WithYCbCrInput(bool ycbcr, const platform::gpu::BufferPtr& imageParamsFrontBuffer,
                                             const platform::gpu::BufferPtr& imageParamsBackBuffer,
                                             const ZVRendererIQState& iqState, const CommandBufferPtr& commandBuffer);
  // Ends without tone mapping and LUT choice when no statistics buffer can be had.
  void IQ8StatsEstimationOnCommandBuffer(const CommandBufferPtr& commandBuffer,
                                         const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams,
                                         const std::shared_ptr<ZVRendererIQState>& iqState);
  // The CPU part of a statistics update, on the step's queue.
  void iqUpdateCPUwithAWBStatsBuffer(const platform::gpu::BufferPtr& statsBuffer,
                                     const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams,
                                     ZVRendererIQState& iqState, bool needsReset);
  void iqGTMAnalysisCPUWorkWithImageParams(const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams,
                                           ZVRendererIQState& iqState);
  void IQ8FishEyeCubeWithGTM(bool gtm, const ZVTexturePtr& warpTexture, const PassPtr& frontPassDescriptor,
                             const PassPtr& backPassDescriptor, ZVRendererIQState& iqState,
                             const CommandBufferPtr& commandBuffer);
  // Drops the inputs, gives the working textures back and frees the warp step: the next frame
  // takes new ones.
  void free();

  // What the older renderer's dual-fisheye chain shares with this step.
  // The exposure outputs' size: a video frame's front luma plane divided by the thumbnail division
  // value (at least 1), a photo's front image as it is; 0 × 0 without the input.
  static std::pair<uint64_t, uint64_t> exposureCompensationOutputSize(bool ycbcr,
                                                                      const platform::gpu::TexturePtr& frontInput,
                                                                      ZVSphericalWorkingTextureState& textureState);
  struct CubePipelines {
    platform::gpu::RenderPipelineStatePtr gtmWarp, warp, gtm, plain;
  };
  struct CubeLens {
    CommandBufferPtr commandBuffer;
    PassPtr pass;
    platform::gpu::TexturePtr input;
    platform::gpu::BufferPtr calibration;
    bool front;
  };
  // Each lens's cube pass with the colour chain: the variant by warp texture and tone mapping,
  // which runs only once its LUT and buffers exist; before any LUT choice the neutral pair.
  static void encodeCubePasses(ZVIQPreStitchKernel& kernel, const CubePipelines& pipelines,
                               const platform::gpu::BufferPtr& quad, const platform::gpu::TexturePtr& warp, bool gtm,
                               const std::shared_ptr<ZVNewIQPostStitchParams>& params, ZVRendererIQState& iqState,
                               const CubeLens (&lenses)[2]);

  bool willRunGTM() const { return willRunGTM_; }
  bool isPhoto() const { return isPhoto_; }
  const std::shared_ptr<ZVWarpSerializer>& warpSerializer() const { return warpSerializer_; }
  void setWarpSerializer(std::shared_ptr<ZVWarpSerializer> s) { warpSerializer_ = std::move(s); }
  // None: no frame index.
  const std::optional<int>& warpFileFrameIndex() const { return warpFileFrameIndex_; }
  void setWarpFileFrameIndex(std::optional<int> i) { warpFileFrameIndex_ = i; }
  const std::shared_ptr<ZVNewIQPostStitchParams>& workingPostStitchParams() const { return workingPostStitchParams_; }
  void setWorkingPostStitchParams(std::shared_ptr<ZVNewIQPostStitchParams> p) { workingPostStitchParams_ = std::move(p); }
  const std::shared_ptr<ZVRendererStepWarp>& warpStep() const { return warpStep_; }
  const ZVTexturePtr& frontExposureCompensationOutputTexture() const { return frontExposure_; }
  const ZVTexturePtr& backExposureCompensationOutputTexture() const { return backExposure_; }
  const ZVTexturePtr& eacStatsEstimationOutputTexture() const { return statsImage_; }
  const platform::gpu::SharedEventPtr& coordinationEvent() const { return coordinationEvent_; }
  const platform::DispatchQueuePtr& twinaraFisheyeDispatchQueue() const { return queue_; }

 private:
  explicit ZVRendererStepTwinaraFisheyeToCube(std::weak_ptr<ZVRendererStateManager> stateManager)
      : stateManager_(std::move(stateManager)) {}
  void giveBack(ZVTexturePtr& texture);
  ZVTexturePtr take(uint64_t usage, uint64_t width, uint64_t height);

  std::weak_ptr<ZVRendererStateManager> stateManager_;
  // Set while encoding, read by the listener of the same frame.
  std::atomic<bool> willRunGTM_{false};
  bool isPhoto_ = false;
  std::shared_ptr<ZVWarpSerializer> warpSerializer_;
  std::optional<int> warpFileFrameIndex_;
  std::shared_ptr<ZVNewIQPostStitchParams> workingPostStitchParams_;
  std::shared_ptr<ZVRendererStepWarp> warpStep_;
  ZVTexturePtr textureYFront_, textureCbCrFront_, textureYBack_, textureCbCrBack_, textureRGBFront_, textureRGBBack_;
  ZVTexturePtr frontExposure_, backExposure_, statsImage_;
  platform::gpu::SharedEventPtr coordinationEvent_;
  platform::gpu::SharedEventListenerPtr sharedEventListener_;
  platform::DispatchQueuePtr queue_;
  std::shared_ptr<ZVIQThumbnailKernel> thumbnailKernel_;
};
