#pragma once
// The stitch mask of a renderer, drawn once on the GPU and then read by every blend: an R8 cube
// pyramid of the working texture size, level 0 drawn by the mask shader and, in multiband mode,
// every further level blurred from the one above. Generation is encoded into the caller's
// command buffer, ahead of the blend that reads it, and ends with a signal whose listener marks
// the mask generated; until then each pass encodes it again (the same values). The mode is fixed
// at creation: a caller whose mode changes makes a new generator (`matchesMultiband`). The mask
// pyramid goes back to the texture manager when the generator goes. Encoded on the stitch
// pipeline's thread; `maskGenerated` may be read from any thread.

#include <atomic>
#include <memory>
#include <string_view>

#include "OmniraKit/Renderer/Kernels/ZVCreateMaskKernel.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/SharedEvent.h"

inline constexpr std::string_view kZVSphericalMaskGeneratorErrorDomain = "ZVSphericalMaskGenerator";
inline constexpr int64_t kZVSphericalMaskGeneratorNoCreationPipeline = 1;
inline constexpr int64_t kZVSphericalMaskGeneratorNoGaussianPipeline = 2;

class ZVSphericalMaskGenerator : public std::enable_shared_from_this<ZVSphericalMaskGenerator> {
 public:
  static std::shared_ptr<ZVSphericalMaskGenerator> initWithTextureManager(
      std::shared_ptr<ZVTextureManager> textureManager, std::shared_ptr<ZVRendererKernels> kernels,
      std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVSphericalWorkingTextureState> textureState,
      bool useMultiband);
  ~ZVSphericalMaskGenerator();
  ZVSphericalMaskGenerator(const ZVSphericalMaskGenerator&) = delete;
  ZVSphericalMaskGenerator& operator=(const ZVSphericalMaskGenerator&) = delete;

  // Encodes the mask passes and the completion signal. False with error 1 or 2 ("Mask not
  // generated.") when a pipeline cannot be built (nothing signalled; `maskGenerated` turns NO),
  // or with error 1 when the mask pyramid cannot be had.
  bool generateMaskOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer, platform::ErrorPtr* error);
  void generateMaskPyramid();
  bool createMaskCreationCubePipelineState();
  bool createMaskGaussianPipelineState();

  bool maskGenerated() const { return maskGenerated_.load(); }
  void setMaskGenerated(bool v) { maskGenerated_.store(v); }
  bool useMultiband() const { return useMultiband_; }
  // Whether this generator's mask serves a blend in the given mode: a mask-only generator never
  // drew the levels a multiband blend reads.
  bool matchesMultiband(bool multiband) const { return useMultiband_ == multiband; }
  const ZVTexturePyramidPtr& maskPyramid() const { return maskPyramid_; }
  const platform::gpu::RenderPipelineStatePtr& maskCreationCubePipelineState() const { return maskCreationPipeline_; }
  const platform::gpu::RenderPipelineStatePtr& maskGaussianCubePipelineState() const { return maskGaussianPipeline_; }
  const platform::gpu::SharedEventPtr& coordinationEvent() const { return coordinationEvent_; }
  const std::shared_ptr<platform::DispatchQueue>& maskDispatchQueue() const { return maskDispatchQueue_; }
  const std::shared_ptr<ZVCreateMaskKernel>& createMaskKernel() const { return createMaskKernel_; }

 private:
  ZVSphericalMaskGenerator() = default;
  bool fail(int64_t code, platform::ErrorPtr* error);
  platform::gpu::RenderPipelineStatePtr build(const char* label, const char* vertex, const char* fragment);

  std::atomic<bool> maskGenerated_{false};
  bool useMultiband_ = false;
  ZVTexturePyramidPtr maskPyramid_;
  std::shared_ptr<ZVRendererMetalState> metalState_;
  std::shared_ptr<ZVTextureManager> textureManager_;
  std::shared_ptr<ZVRendererKernels> kernels_;
  std::shared_ptr<ZVSphericalWorkingTextureState> textureState_;
  std::shared_ptr<ZVCreateMaskKernel> createMaskKernel_;
  platform::gpu::RenderPipelineStatePtr maskCreationPipeline_, maskGaussianPipeline_;
  platform::gpu::SharedEventPtr coordinationEvent_;
  std::shared_ptr<platform::DispatchQueue> maskDispatchQueue_;
  platform::gpu::SharedEventListenerPtr sharedEventListener_;
};
