#pragma once
// The nadir shear correction of dual-track EAC media. Per frame it renders a narrow strip across
// the seam of the two tracks, reads it back, and on its own serial queue, while the command
// buffer waits on a shared event, measures the shear with the seam library and blends it into
// the renderer's nadir fix buffer; a 40-texel correction texture made from that buffer then feeds
// the cube-map correction pass. For the nadir-file destination the samples go to the writing
// serializer instead; a reading serializer supplies stored samples without any strip.
// Starts, the correction and free() run on the stitch thread; the CPU stage on the nadir queue
// between the GPU's signal 1 and its wait for 2, so the two never touch the buffers at once. The
// event always reaches 2, even when the step is gone, so the GPU never waits for ever.

#include <atomic>
#include <memory>
#include <optional>
#include <string_view>

#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/Renderer/ZVTexture.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/RenderPipelineState.h"
#include "platform/gpu/SharedEvent.h"
#include "platform/gpu/SharedEventListener.h"

class ZVNadirKernel;
class ZVRendererStateManager;

inline constexpr std::string_view kZVRendererStepNadirErrorDomain = "ZVRendererStepNadir";

class ZVRendererStepNadir : public std::enable_shared_from_this<ZVRendererStepNadir> {
 public:
  static constexpr int kSampleCount = 40;
  static constexpr int kSearchRange = 80;
  static constexpr int kStripMargin = 8;
  static constexpr int kBytesPerPixel = 4;

  static std::shared_ptr<ZVRendererStepNadir> init();
  // The stitch steps drive it through these entry points; their tests stand in for it.
  virtual ~ZVRendererStepNadir() = default;

  // A measured frame from the tracks' Y and CbCr planes, or from their RGB textures: the
  // correction texture, or none for the nadir-file destination. Errors: 1 without a serializer,
  // 2 with one in read mode.
  virtual ZVTexturePtr startWithStateManager(const std::shared_ptr<ZVRendererStateManager>& stateManager,
                                     ZVTexturePtr textureYTop, ZVTexturePtr textureCbCrTop,
                                     ZVTexturePtr textureYBottom, ZVTexturePtr textureCbCrBottom,
                                     platform::gpu::BufferPtr ioriBuffer, int overlapSize, int overlapWidth,
                                     std::shared_ptr<ZVNadirSerializer> nadirSerializer,
                                     const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  virtual ZVTexturePtr startWithStateManager(const std::shared_ptr<ZVRendererStateManager>& stateManager,
                                     ZVTexturePtr textureRGBTop, ZVTexturePtr textureRGBBottom,
                                     platform::gpu::BufferPtr ioriBuffer, int overlapSize, int overlapWidth,
                                     std::shared_ptr<ZVNadirSerializer> nadirSerializer,
                                     const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  // A stored frame: errors 3 without a frame index, 4 without a serializer in read mode. A file
  // whose header cannot describe the 40 samples (another count, a range or height of 0) gives no
  // correction rather than a wrong one.
  virtual ZVTexturePtr startWithStateManager(const std::shared_ptr<ZVRendererStateManager>& stateManager,
                                     std::shared_ptr<ZVNadirSerializer> nadirSerializer,
                                     std::optional<int> nadirFileFrameIndex,
                                     const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);

  // The correction render pass of one cube map into `passDescriptor`.
  virtual void nadirCubeMapCorrectionOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer,
                                             const ZVTexturePtr& inputCubeMapTexture,
                                             const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                             const ZVTexturePtr& nadirFixTexture,
                                             const platform::gpu::BufferPtr& ioriBuffer, bool front);

  bool generatingNadirFile() const;
  // The row pitch of n 16-bit samples (n·2 rounded up to 256); makes the fix buffer when absent.
  size_t setupNadirFixBufferForNumberOfSamples(int n);
  // Uploads the fix buffer's 40 samples into the correction texture, made when absent.
  ZVTexturePtr finishProcessNadirOffsetsWithOutputBytesPerRow(size_t bytesPerRow,
                                                            const platform::gpu::CommandBufferPtr& commandBuffer);
  // The CPU stage over a read-back strip of `width` × `height` pixels.
  void processBottomImageBuffer(const platform::gpu::BufferPtr& buffer, int samples, int bytesPerPixel,
                                size_t bytesPerRow, int width, int height);
  // Ends a render: the inputs, serializer and frame index dropped, the textures back to the pool.
  virtual void free();

  float nadirShiftAmount() const { return nadirShiftAmount_; }
  int32_t leftEdge() const { return leftEdge_; }
  int32_t rightEdge() const { return rightEdge_; }
  const platform::gpu::BufferPtr& nadirFixBuffer() const { return nadirFixBuffer_; }
  void setNadirFixBuffer(platform::gpu::BufferPtr buffer) { nadirFixBuffer_ = std::move(buffer); }
  const std::shared_ptr<ZVNadirSerializer>& nadirSerializer() const { return nadirSerializer_; }
  std::optional<int> nadirFileFrameIndex() const { return nadirFileFrameIndex_; }
  const ZVTexturePtr& sheerTexture() const { return sheerTexture_; }
  const ZVTexturePtr& nadirFixTexture() const { return nadirFixTexture_; }
  const platform::gpu::BufferPtr& bottomImageBuffer() const { return bottomImageBuffer_; }
  const platform::gpu::SharedEventPtr& coordinationEvent() const { return coordinationEvent_; }
  const platform::DispatchQueuePtr& nadirDispatchQueue() const { return nadirDispatchQueue_; }
  // The correction pass's pipeline ("vertexTransformCubeFace" with
  // "fragmentShaderNadirCorrectionCube", six RGBA8Unorm faces); without one, the state manager's.
  void setNadirCubeMapCorrectionPipelineState(platform::gpu::RenderPipelineStatePtr state) {
    correctionPipeline_ = std::move(state);
  }

 protected:
  ZVRendererStepNadir() = default;

 private:
  ZVTexturePtr dualTrackEACOverlapSheerCalculation(bool yCbCrInput, int overlapSize, int overlapWidth,
                                                   const platform::gpu::CommandBufferPtr& commandBuffer);
  // What both strip starts keep; false, with error 1 or 2, for a serializer they cannot write.
  bool beginStripStart(const std::shared_ptr<ZVRendererStateManager>& stateManager,
                       std::shared_ptr<ZVNadirSerializer> nadirSerializer, platform::gpu::BufferPtr ioriBuffer,
                       platform::ErrorPtr* error);
  ZVTexturePtr nadirSerializerStart(const platform::gpu::CommandBufferPtr& commandBuffer);
  std::shared_ptr<ZVNadirKernel> kernel();
  void clearInputs();

  std::weak_ptr<ZVRendererStateManager> stateManager_;
  std::atomic<float> nadirShiftAmount_{0.0f};
  int32_t leftEdge_ = 0, rightEdge_ = 0;
  platform::gpu::BufferPtr nadirFixBuffer_;
  std::shared_ptr<ZVNadirSerializer> nadirSerializer_;
  std::optional<int> nadirFileFrameIndex_;
  ZVTexturePtr sheerTexture_, nadirFixTexture_;
  ZVTexturePtr textureYTop_, textureCbCrTop_, textureYBottom_, textureCbCrBottom_, textureRGBTop_, textureRGBBottom_;
  platform::gpu::BufferPtr ioriBuffer_;
  platform::gpu::BufferPtr bottomImageBuffer_;
  platform::gpu::SharedEventPtr coordinationEvent_;
  platform::DispatchQueuePtr nadirDispatchQueue_;
  platform::gpu::SharedEventListenerPtr sharedEventListener_;
  std::shared_ptr<ZVNadirKernel> kernel_;
  platform::gpu::RenderPipelineStatePtr correctionPipeline_;
};
