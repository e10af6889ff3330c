#pragma once
// The nadir step as the stitch steps drive it: it works out the nadir fix texture of a frame (from
// the frame's bottom-track strip, or read from a nadir file) and writes the corrected cube of one
// side into a destination pass. What is built here is the part every caller relies on: its
// nadir fix buffer, its argument checks and their errors (domain "ZVRendererStepNadir": 1 no
// serializer, 2 a serializer in read mode where one that writes is needed, 3 no frame index, 4
// no serializer in read mode). Beyond the checks it finds no fix yet and encodes nothing. Errors
// are handed back only through a given error argument. Called on the thread that encodes the frame.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/Renderer/ZVTexture.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"

class ZVRendererStateManager;

inline constexpr std::string_view kZVRendererStepNadirErrorDomain = "ZVRendererStepNadir";

class ZVRendererStepNadir {
 public:
  virtual ~ZVRendererStepNadir() = default;

  const platform::gpu::BufferPtr& nadirFixBuffer() const { return nadirFixBuffer_; }
  void setNadirFixBuffer(platform::gpu::BufferPtr buffer) { nadirFixBuffer_ = std::move(buffer); }
  // Drops the frame's resources.
  virtual void free() {}

  // The fix worked out from a Y/CbCr frame, or none.
  virtual ZVTexturePtr startWithStateManager(ZVRendererStateManager& stateManager, const ZVTexturePtr& textureYTop,
                                             const ZVTexturePtr& textureCbCrTop, const ZVTexturePtr& textureYBottom,
                                             const ZVTexturePtr& textureCbCrBottom,
                                             const platform::gpu::BufferPtr& ioriBuffer, int32_t overlapSize,
                                             int32_t overlapWidth,
                                             const std::shared_ptr<ZVNadirSerializer>& nadirSerializer,
                                             const platform::gpu::CommandBufferPtr& commandBuffer,
                                             platform::ErrorPtr* error);
  // The fix worked out from an RGB frame, or none.
  virtual ZVTexturePtr startWithStateManager(ZVRendererStateManager& stateManager, const ZVTexturePtr& textureRGBTop,
                                             const ZVTexturePtr& textureRGBBottom,
                                             const platform::gpu::BufferPtr& ioriBuffer, int32_t overlapSize,
                                             int32_t overlapWidth,
                                             const std::shared_ptr<ZVNadirSerializer>& nadirSerializer,
                                             const platform::gpu::CommandBufferPtr& commandBuffer,
                                             platform::ErrorPtr* error);
  // The fix read for the frame from a reading serializer, or none.
  virtual ZVTexturePtr startWithStateManager(ZVRendererStateManager& stateManager,
                                             const std::shared_ptr<ZVNadirSerializer>& nadirSerializer,
                                             std::optional<int64_t> nadirFileFrameIndex,
                                             const platform::gpu::CommandBufferPtr& commandBuffer,
                                             platform::ErrorPtr* error);
  // One render pass that writes the corrected cube of one side into the destination.
  virtual void nadirCubeMapCorrectionOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                                     const ZVTexturePtr& inputCubeMapTexture,
                                                     const platform::gpu::RenderPassDescriptorPtr& destinationPassDescriptors,
                                                     const ZVTexturePtr& nadirFixTexture,
                                                     const platform::gpu::BufferPtr& ioriBuffer, bool front);

 private:
  // Error 1 or 2 when the serializer cannot take the fix of a frame; false then.
  static bool checkWritingSerializer(const std::shared_ptr<ZVNadirSerializer>& serializer, platform::ErrorPtr* error);

  platform::gpu::BufferPtr nadirFixBuffer_;
};
