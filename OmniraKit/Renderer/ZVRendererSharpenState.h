#pragma once
// The sharpening of the stitched cube map as the GPU passes read it: the image-quality library's
// sharpening parameters for the frame (from both lenses' gain and exposure time and the user's
// slider) turned into the small parameter buffers of the post-stitch parameters, the Gaussian
// weights of the wrapper's radius, and on small-memory devices the enhancement mask as a texture.
// Used from the render thread.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "OmniraKit/Renderer/ZVTexture.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/SharpenWrapper.h"

class ZVRendererSharpenState {
 public:
  static constexpr uint32_t kEnhancementMaskWidth = 126;
  static constexpr uint32_t kEnhancementMaskHeight = 84;
  // 77/256, 141/256, 38/256 and a zero.
  static constexpr std::array<float, 4> kRGB2LumaParams = {0.30078125f, 0.55078125f, 0.1484375f, 0.0f};

  static std::shared_ptr<ZVRendererSharpenState> initWithMetalState(std::shared_ptr<ZVRendererMetalState> metalState,
                                                                    std::shared_ptr<ZVTextureManager> textureManager,
                                                                    uint16_t sharpenSliderValue);
  ~ZVRendererSharpenState();
  ZVRendererSharpenState(const ZVRendererSharpenState&) = delete;
  ZVRendererSharpenState& operator=(const ZVRendererSharpenState&) = delete;

  // w[i] = exp(−i²/2) for i = 0 … radius over the sum from −radius to radius; then mirrored, so
  // radius 2 gives w0 w1 w2 w1 w0.
  static std::vector<float> gaussianWeights(uint16_t radius);
  // (maxVal + 128) / 256 in integers as L; L − 1 when edges increase, else 1/L − 1.
  static float edgeFactor(uint16_t maxVal, bool increaseEdges);
  // The slider as the library takes it: one byte, values above 255 held at 255.
  static uint8_t sliderByte(uint16_t sliderValue);

  void setupSharpening();
  void setupSharpeningEnhancementMask();
  // 20 bytes: w0, w1, w2, intensity / 256, edge factor; and the 16-byte RGB-to-luma record.
  // Nothing without parameters.
  void updateNewSharpenParamsWithFrontParams(const vrqpreInputParams& front, const vrqpreInputParams& back,
                                             const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);
  // The older form, 24 bytes: intensity / 256 and the five kernel values.
  void updateSharpenParamsWithFrontParams(const vrqpreInputParams& front, const vrqpreInputParams& back,
                                          const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);

  uint16_t sharpenSliderValue() const { return sharpenSliderValue_; }
  void setSharpenSliderValue(uint16_t v) { sharpenSliderValue_ = v; }
  const ZVTexturePtr& enhancementMaskTexture() const { return enhancementMaskTexture_; }
  const std::shared_ptr<ZVRendererMetalState>& metalState() const { return metalState_; }
  const std::shared_ptr<ZVTextureManager>& textureManager() const { return textureManager_; }
  SharpenWrapper& sharpenWrapper() { return sharpenWrapper_; }
  const std::array<float, 5>& sharpenKernelValues() const { return sharpenKernelValues_; }

 private:
  ZVRendererSharpenState(std::shared_ptr<ZVRendererMetalState> metalState,
                         std::shared_ptr<ZVTextureManager> textureManager, uint16_t sharpenSliderValue)
      : metalState_(std::move(metalState)),
        textureManager_(std::move(textureManager)),
        sharpenSliderValue_(sharpenSliderValue) {}
  platform::gpu::BufferPtr bufferOf(platform::gpu::BufferPtr existing, size_t length) const;

  std::shared_ptr<ZVRendererMetalState> metalState_;
  std::shared_ptr<ZVTextureManager> textureManager_;
  uint16_t sharpenSliderValue_ = 128;
  ZVTexturePtr enhancementMaskTexture_;
  SharpenWrapper sharpenWrapper_;
  std::array<float, 5> sharpenKernelValues_{};
};

// (value + 2^(shift−1)) >> shift, for a shift of at least 1; a shift of 0 returns the value.
extern "C" uint64_t rightShiftRounded(uint64_t value, uint32_t shift);
