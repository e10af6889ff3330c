#pragma once
// The input preparation of a stitching pass: it takes the frame source's current frame, makes
// the plane textures of its pixel buffers, runs the start stage the source asks for, and hands
// the prepared texture over to the state manager as its in-process render texture, which becomes
// ready to present when the GPU reaches the pass's signal. Built here: flat pictures, one
// equirectangular picture (Y/CbCr or RGB), two-track EAC, dual fisheyes of a version 2
// calibration, dual fisheyes of a version 1 calibration through the image-quality chain and two
// overlapped EAC tracks; then the stabilization and sharpening stages when switched on. Textures
// live for one pass and go back to the texture manager in free(). Used by one pipeline, on its
// pass thread; the ready signal arrives on the preparation's own serial queue, and the pass goes on
// only once it is marked.
#include <memory>
#include <string_view>
#include <vector>
#include "OmniraKit/Renderer/ZVRendererStabilizationUniforms.h"
#include "OmniraKit/Renderer/ZVTexture.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/SharedEvent.h"
#include "platform/gpu/SharedEventListener.h"
#include "platform/ui/Geometry.h"

class ZVRendererStateManager;
class ZVRendererStepSingle;
class ZVRendererStepFisheyeToCube;
class ZVRendererStepEACDualTrack;
class ZVRendererStepStitchEACOverlapDualTrack;
class ZVRendererStepTwinaraFisheyeToCube;
class ZVSphericalWorkingTextureState;
class ZVNewIQPostStitchParams;
class ZVSphericalImageParams;
class ZVTexturePyramid;
class ZVRenderTexture;
class ZVFrameData;

inline constexpr std::string_view kZVRendererInputPrepGenerateErrorDomain = "ZVRendererInputPrepGenerate";

class ZVRendererInputPrepGenerate : public std::enable_shared_from_this<ZVRendererInputPrepGenerate> {
 public:
  static std::shared_ptr<ZVRendererInputPrepGenerate> initWithStateManager(std::weak_ptr<ZVRendererStateManager> manager);
  ~ZVRendererInputPrepGenerate();

  // The prepared texture (by then emptied by the hand-over), or none with the error: 599 "Empty
  // pixel buffers", 14 "Invalid pixel buffer array count for media.", 1 "Didn't receive two pixel
  // buffers from array.", 3 "Didn't receive pixel buffer from array.", 2 "Invalid pixel buffer
  // array count for stitching.", 15 for flat RGB input of another size than the working size,
  // 16 for a source whose start stage is not built here (a calibration of neither version 1 nor
  // 2), 18 "No stabilization texture." when the stabilization stage has no output texture, 19 "No
  // sharpening textures." when the sharpening stage has none; or the steps' own errors. Stitched
  // media (dual fisheyes, through the image-quality chain for a version 1 calibration; overlapped
  // EAC tracks) go into the front and back cubes, the mask is drawn while it is not yet
  // generated, then the multiband or mask-only blend, all on the one command buffer.
  ZVTexturePtr prepareInputOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                           platform::ErrorPtr* error);
  void free();

  void setStateManager(std::weak_ptr<ZVRendererStateManager> manager);
  const ZVTexturePtr& preparedTexture() const { return preparedTexture_; }
  const ZVTexturePtr& firstTextureFirstPlane() const { return firstTextureFirstPlane_; }
  const ZVTexturePtr& firstTextureSecondPlane() const { return firstTextureSecondPlane_; }
  const ZVTexturePtr& normalTextureOutput() const { return normalTextureOutput_; }
  const ZVTexturePtr& stitchedCubeOutput() const { return stitchedCubeOutput_; }
  const std::shared_ptr<ZVRenderTexture>& inProcessRenderTexture() const { return inProcessRenderTexture_; }
  const std::shared_ptr<ZVRendererStepSingle>& singleStep() const { return singleStep_; }
  const ZVTexturePtr& stabilizationOutput() const { return stabilizationOutput_; }
  const ZVTexturePtr& sharpeningOutput() const { return sharpeningOutput_; }
  const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams() const { return sphericalImageParams_; }
  // The stabilization matrix, ERS block and ERS quaternion buffers, made on the first pass and
  // kept as long as the preparation.
  const ZVRendererStabilizationUniforms* stabilizationUniforms() const { return stabilizationUniforms_.get(); }

 private:
  explicit ZVRendererInputPrepGenerate(std::weak_ptr<ZVRendererStateManager> manager)
      : stateManager_(std::move(manager)) {}
  void processTexturesOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                      const ZVFrameData& frameData, platform::ErrorPtr* error);
  ZVTexturePtr normalSingleBufferStart(const platform::gpu::CommandBufferPtr& commandBuffer, platform::Size textureSize,
                                       platform::ErrorPtr* error);
  // The stitch of two lenses or two overlapped EAC tracks, the mask and the blend; false with the
  // error written when a step failed. `image` is the blend's result as later stages read it,
  // `result` the texture to hand over when no later stage follows.
  bool stitchFisheyeOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer, ZVRendererStateManager& manager,
                                    const ZVFrameData& frameData, bool stepAfter, platform::gpu::TexturePtr* image,
                                    ZVTexturePtr* result, platform::ErrorPtr* error);
  void dualTrackEACOverlapStartOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                               ZVRendererStateManager& manager, const ZVFrameData& frameData,
                                               const ZVSphericalWorkingTextureState& textureState,
                                               platform::ErrorPtr* error);
  void stitchFramesStartOmbrelOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                              platform::ErrorPtr* error);
  // Both lens cubes through the image-quality chain (a version 1 calibration).
  void stitchFramesStartIQ8OnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                           ZVRendererStateManager& manager, const ZVFrameData& frameData,
                                           platform::ErrorPtr* error);
  void dualTrackEACStartOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void sphericalSingleBufferStartOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                 const ZVFrameData& frameData, bool stabilizationFollows,
                                                 platform::ErrorPtr* error);
  // The cube stabilization of `image` into the stabilization output; false when no output texture
  // could be had.
  bool stabilizeOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer, ZVRendererStateManager& manager,
                                const ZVFrameData& frameData, const platform::gpu::TexturePtr& image);
  ZVRendererStabilizationUniforms& stabilizationUniforms(ZVRendererStateManager& manager);
  // The four sharpening passes of `image` into the sharpening output; false when a texture could
  // not be had.
  bool sharpenOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer, ZVRendererStateManager& manager,
                              const platform::gpu::TexturePtr& image);
  void savePreparedTextureOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer);
  void giveBack(ZVTexturePtr& texture);

  std::weak_ptr<ZVRendererStateManager> stateManager_;
  ZVTexturePtr firstTextureFirstPlane_, firstTextureSecondPlane_, secondTextureFirstPlane_, secondTextureSecondPlane_;
  ZVTexturePtr preparedTexture_;
  ZVTexturePtr normalTextureOutput_;
  platform::gpu::RenderPassDescriptorPtr normalTextureOutputPassDesc_;
  ZVTexturePtr stitchedCubeOutput_;
  platform::gpu::RenderPassDescriptorPtr stitchedCubeOutputPassDesc_;
  std::shared_ptr<ZVRendererStepSingle> singleStep_;
  std::shared_ptr<ZVRendererStepFisheyeToCube> fisheyeToCubeStep_;
  std::shared_ptr<ZVRendererStepTwinaraFisheyeToCube> twinaraFisheyeToCubeStep_;
  std::shared_ptr<ZVRendererStepEACDualTrack> stitchEACDualTrackStep_;
  std::shared_ptr<ZVRendererStepStitchEACOverlapDualTrack> stitchEACOverlapDualTrackStep_;
  ZVTexturePtr stabilizationOutput_;
  platform::gpu::RenderPassDescriptorPtr stabilizationOutputPassDesc_;
  ZVTexturePtr sharpeningOutput_, iqPostStitchLumaTexture_, iqPostStitchEdgeTexture_, iqPostStitchDilatedEdgeTexture_;
  platform::gpu::RenderPassDescriptorPtr sharpeningOutputPassDesc_, iqPostStitchLumaTexturePassDesc_,
      iqPostStitchEdgeTexturePassDesc_, iqPostStitchDilatedEdgeTexturePassDesc_;
  std::shared_ptr<ZVSphericalImageParams> sphericalImageParams_;
  std::shared_ptr<ZVNewIQPostStitchParams> workingPostStitchParams_;
  std::unique_ptr<ZVRendererStabilizationUniforms> stabilizationUniforms_;
  // The lens cubes: pyramids (multiband) or single cubes (mask-only), with their descriptors.
  std::shared_ptr<ZVTexturePyramid> frontTexturePyramid_, backTexturePyramid_, finalLaplacianPyramid_;
  ZVTexturePtr frontTexture_, backTexture_, finalLaplacianTopTexture_;
  std::vector<platform::gpu::RenderPassDescriptorPtr> frontTexturePassDescriptors_, backTexturePassDescriptors_,
      finalLaplacianPyramidPassDescriptors_;
  std::shared_ptr<ZVRenderTexture> inProcessRenderTexture_;
  std::shared_ptr<platform::DispatchQueue> preparedTextureDispatchQueue_;
  platform::gpu::SharedEventPtr coordinationEvent_;
  platform::gpu::SharedEventListenerPtr sharedEventListener_;
};
