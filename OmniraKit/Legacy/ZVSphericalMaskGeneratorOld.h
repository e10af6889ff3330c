#pragma once
// The older renderer's stitch mask: once per renderer configuration it draws the newer renderer's
// mask (ZVSphericalMaskGenerator: level 0 by the mask shader and, with the multiband blend, each
// coarser level blurred from the one above) into its pyramid, on a command buffer of its own on
// the stitch queue, and marks the mask generated when that command buffer has completed without
// error. The completion tells the caller how it went: no error, the pipeline that could not be
// built, or the GPU's error; a mask that failed stays not generated, so no stitch uses it.
// Started on the caller's thread; the completion runs on the GPU's completion thread, or at once
// on the caller's thread when nothing could be submitted. `maskGenerated` may be read anywhere.

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>

#include "OmniraKit/Legacy/ZVRendererStitchSettings.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "platform/foundation/Error.h"

inline constexpr std::string_view kZVSphericalMaskGeneratorOldErrorDomain = "ZVSphericalMaskGeneratorOld";
// No command buffer could be had from the stitch queue.
inline constexpr int64_t kZVSphericalMaskGeneratorOldNoCommandBuffer = 1;

class ZVSphericalMaskGeneratorOld : public std::enable_shared_from_this<ZVSphericalMaskGeneratorOld> {
 public:
  using Completion = std::function<void(const platform::ErrorPtr& error)>;

  // Takes the mask pyramid from the texture manager at once; builds no pipeline. None when a
  // collaborator is missing.
  static std::shared_ptr<ZVSphericalMaskGeneratorOld> initWithTextureManager(
      std::shared_ptr<ZVTextureManager> textureManager, std::shared_ptr<ZVRendererKernels> kernels,
      std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVSphericalWorkingTextureState> textureState,
      std::shared_ptr<const ZVRendererStitchSettings> stitchSettings);
  ZVSphericalMaskGeneratorOld(const ZVSphericalMaskGeneratorOld&) = delete;
  ZVSphericalMaskGeneratorOld& operator=(const ZVSphericalMaskGeneratorOld&) = delete;

  // Encodes and commits the mask work and returns; the completion (if any) runs exactly once. A
  // later call draws the mask again into the same pyramid.
  void generateMaskWithCompletion(Completion completion);

  bool maskGenerated() const { return maskGenerated_.load(); }
  void setMaskGenerated(bool v) { maskGenerated_.store(v); }
  const ZVTexturePyramidPtr& maskPyramid() const { return mask_->maskPyramid(); }
  const std::shared_ptr<ZVSphericalMaskGenerator>& mask() const { return mask_; }
  const std::shared_ptr<ZVRendererMetalState>& metalState() const { return metalState_; }
  const std::shared_ptr<const ZVRendererStitchSettings>& stitchSettings() const { return stitchSettings_; }
  const std::shared_ptr<ZVSphericalWorkingTextureState>& textureState() const { return textureState_; }
  const platform::gpu::RenderPipelineStatePtr& maskCreationCubePipelineState() const {
    return mask_->maskCreationCubePipelineState();
  }
  const platform::gpu::RenderPipelineStatePtr& maskGaussianCubePipelineState() const {
    return mask_->maskGaussianCubePipelineState();
  }

 private:
  ZVSphericalMaskGeneratorOld() = default;

  std::atomic<bool> maskGenerated_{false};
  std::shared_ptr<ZVSphericalMaskGenerator> mask_;
  std::shared_ptr<ZVRendererMetalState> metalState_;
  std::shared_ptr<const ZVRendererStitchSettings> stitchSettings_;
  std::shared_ptr<ZVSphericalWorkingTextureState> textureState_;
};
