#pragma once
// Turns one frame of a dual-track EAC recording with overlap (top and bottom track, as Y/CbCr
// planes or as RGB textures) into the front and back cube maps: one render pass of the
// colour-conversion kernel per side, front first, reading both tracks and the overlap scales.
// With nadir correction on, the nadir step first finds the frame's fix (or reads it from a nadir
// file); the sides are then drawn into cubes of the step's own and the nadir step writes the
// corrected cubes into the real targets, front before back. Errors (domain
// "ZVRendererStepStitchEACOverlapDualTrack", codes 1 to 4) go back only through a given error
// argument; a frame in error encodes nothing and the targets keep what they held. Made once per
// input preparation, used on the thread that encodes the frames.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/Renderer/Steps/ZVRendererStepNadir.h"
#include "OmniraKit/Renderer/ZVTexture.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/SIMD.h"

class ZVRendererOptionsState;
class ZVRendererStateManager;
class ZVSphericalWorkingTextureState;

inline constexpr std::string_view kZVRendererStepStitchEACOverlapDualTrackErrorDomain =
    "ZVRendererStepStitchEACOverlapDualTrack";

class ZVRendererStepStitchEACOverlapDualTrack {
 public:
  // Keeps the state manager weakly and reads its input bundle's overlap scales.
  explicit ZVRendererStepStitchEACOverlapDualTrack(const std::shared_ptr<ZVRendererStateManager>& stateManager);

  // Five numbers: three scales into the 12-byte scales buffer (made on the first call), then the
  // overlap size and width. Three or four numbers give the scales and leave both integers 0;
  // fewer, or none, change nothing.
  void setEACOverlapScales(const platform::Value& scales);
  // The matrix into bytes 0 to 63 of the 128-byte orientation buffer (made on first use), its
  // inverse into bytes 64 to 127; a matrix without an inverse gives the identity there.
  void setIORIMatrix(const platform::simd_float4x4& matrix);

  void startWithTextureYTop(const ZVTexturePtr& textureYTop, const ZVTexturePtr& textureCbCrTop,
                            const ZVTexturePtr& textureYBottom, const ZVTexturePtr& textureCbCrBottom,
                            const platform::gpu::RenderPassDescriptorPtr& frontPassDescriptor,
                            const platform::gpu::RenderPassDescriptorPtr& backPassDescriptor,
                            const ZVSphericalWorkingTextureState& textureState,
                            const ZVRendererOptionsState& optionsState,
                            const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void startWithTextureRGBTop(const ZVTexturePtr& textureRGBTop, const ZVTexturePtr& textureRGBBottom,
                              const platform::gpu::RenderPassDescriptorPtr& frontPassDescriptor,
                              const platform::gpu::RenderPassDescriptorPtr& backPassDescriptor,
                              const ZVSphericalWorkingTextureState& textureState,
                              const ZVRendererOptionsState& optionsState,
                              const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  // The stitch of the held input: Y/CbCr exactly when the top luma plane is held.
  void processWithFrontPassDescriptor(const platform::gpu::RenderPassDescriptorPtr& frontPassDescriptor,
                                      const platform::gpu::RenderPassDescriptorPtr& backPassDescriptor,
                                      const ZVSphericalWorkingTextureState& textureState,
                                      const ZVRendererOptionsState& optionsState,
                                      const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  // The two side passes, front then back.
  void dualTrackEACOverlapWithYCbCrInput(bool yCbCrInput, const platform::gpu::RenderPassDescriptorPtr& frontPassDescriptor,
                                         const platform::gpu::RenderPassDescriptorPtr& backPassDescriptor,
                                         const platform::gpu::CommandBufferPtr& commandBuffer);
  // A pooled cube of the working face size and its pass descriptor.
  void createNadirFrontTextureWithTextureState(const ZVSphericalWorkingTextureState& textureState);
  void createNadirBackTextureWithTextureState(const ZVSphericalWorkingTextureState& textureState);
  // Drops the frame's textures, gives the nadir cubes back to the pool and frees the nadir step;
  // the buffers, the integers and the nadir step stay.
  void free();

  int32_t overlapSize() const { return overlapSize_; }
  void setOverlapSize(int32_t v) { overlapSize_ = v; }
  int32_t overlapWidth() const { return overlapWidth_; }
  void setOverlapWidth(int32_t v) { overlapWidth_ = v; }
  const std::shared_ptr<ZVNadirSerializer>& nadirSerializer() const { return nadirSerializer_; }
  void setNadirSerializer(std::shared_ptr<ZVNadirSerializer> v) { nadirSerializer_ = std::move(v); }
  std::optional<int64_t> nadirFileFrameIndex() const { return nadirFileFrameIndex_; }
  void setNadirFileFrameIndex(std::optional<int64_t> v) { nadirFileFrameIndex_ = v; }
  std::shared_ptr<ZVRendererStateManager> stateManager() const { return stateManager_.lock(); }
  const std::shared_ptr<ZVRendererStepNadir>& nadirStep() const { return nadirStep_; }
  void setNadirStep(std::shared_ptr<ZVRendererStepNadir> v) { nadirStep_ = std::move(v); }
  const ZVTexturePtr& textureYTop() const { return textureYTop_; }
  const ZVTexturePtr& textureCbCrTop() const { return textureCbCrTop_; }
  const ZVTexturePtr& textureYBottom() const { return textureYBottom_; }
  const ZVTexturePtr& textureCbCrBottom() const { return textureCbCrBottom_; }
  const ZVTexturePtr& textureRGBTop() const { return textureRGBTop_; }
  const ZVTexturePtr& textureRGBBottom() const { return textureRGBBottom_; }
  const platform::gpu::BufferPtr& eacOverlapScalesBuffer() const { return eacOverlapScalesBuffer_; }
  const platform::gpu::BufferPtr& ioriBuffer() const { return ioriBuffer_; }
  const ZVTexturePtr& nadirFrontCubeMapTexture() const { return nadirFrontCubeMapTexture_; }
  const ZVTexturePtr& nadirBackCubeMapTexture() const { return nadirBackCubeMapTexture_; }
  const platform::gpu::RenderPassDescriptorPtr& nadirFrontCubeMapPassDesc() const { return nadirFrontCubeMapPassDesc_; }
  const platform::gpu::RenderPassDescriptorPtr& nadirBackCubeMapPassDesc() const { return nadirBackCubeMapPassDesc_; }

 private:
  void createNadirCube(const ZVSphericalWorkingTextureState& textureState, ZVTexturePtr& cube,
                       platform::gpu::RenderPassDescriptorPtr& pass);

  int32_t overlapSize_ = 0;
  int32_t overlapWidth_ = 0;
  std::shared_ptr<ZVNadirSerializer> nadirSerializer_;
  std::optional<int64_t> nadirFileFrameIndex_;
  std::weak_ptr<ZVRendererStateManager> stateManager_;
  std::shared_ptr<ZVRendererStepNadir> nadirStep_;
  ZVTexturePtr textureYTop_, textureCbCrTop_, textureYBottom_, textureCbCrBottom_, textureRGBTop_, textureRGBBottom_;
  platform::gpu::BufferPtr eacOverlapScalesBuffer_;
  platform::gpu::BufferPtr ioriBuffer_;
  ZVTexturePtr nadirFrontCubeMapTexture_, nadirBackCubeMapTexture_;
  platform::gpu::RenderPassDescriptorPtr nadirFrontCubeMapPassDesc_, nadirBackCubeMapPassDesc_;
};
