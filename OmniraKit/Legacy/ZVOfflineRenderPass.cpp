/*
 * Adapts the older renderer to the offline pass interface by forwarding each call unchanged, so a
 * client depends on the interface alone and still gets the renderer's own errors and serializers.
 * The adapter class is private here and is reached through withNewRenderer().
 */
#include "OmniraKit/Legacy/ZVOfflineRenderPass.h"

#include "OmniraKit/Legacy/ZVSphericalNewRenderer.h"

namespace {

class NewRendererPass final : public ZVOfflineRenderPass {
 public:
  explicit NewRendererPass(std::shared_ptr<ZVSphericalNewRenderer> renderer) : renderer_(std::move(renderer)) {}
  platform::ErrorPtr renderWithFOV(float fov, const platform::simd_float4x4& cameraRotationMatrix,
                                   uint64_t aspectRatio) override {
    return renderer_->renderWithFOV(fov, cameraRotationMatrix, aspectRatio);
  }
  platform::ErrorPtr renderWithMotion(std::span<const ZVRendererMotionSample> samples, int32_t sampleCount,
                                      uint64_t aspectRatio) override {
    return renderer_->renderWithMotion(samples, sampleCount, aspectRatio);
  }
  std::shared_ptr<ZVWarpSerializer> getWritingWarpSerializer() const override {
    return renderer_->getWritingWarpSerializer();
  }
  std::shared_ptr<ZVNadirSerializer> getWritingNadirSerializer() const override {
    return renderer_->getWritingNadirSerializer();
  }

 private:
  // Shared ownership: the renderer lives at least as long as the pass.
  std::shared_ptr<ZVSphericalNewRenderer> renderer_;
};

}  // namespace

std::shared_ptr<ZVOfflineRenderPass> ZVOfflineRenderPass::withNewRenderer(
    std::shared_ptr<ZVSphericalNewRenderer> renderer) {
  // Tested here because the adapter's methods call through the pointer without a check.
  if (!renderer) return nullptr;
  return std::make_shared<NewRendererPass>(std::move(renderer));
}
