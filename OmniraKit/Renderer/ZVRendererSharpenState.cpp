/*
 * Turns the sharpening wrapper's results into the bytes the GPU passes read. Setup computes the
 * kernel weights once and, on devices with little memory, uploads the enhancement mask. For each
 * frame one of the two update methods feeds both lenses' parameters to the wrapper, then reads the
 * results back and writes them into buffers kept in the post-stitch parameters, which are reused
 * from frame to frame.
 */
#include "OmniraKit/Renderer/ZVRendererSharpenState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gpu/Region.h"

std::shared_ptr<ZVRendererSharpenState> ZVRendererSharpenState::initWithMetalState(
    std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVTextureManager> textureManager,
    uint16_t sharpenSliderValue) {
  std::shared_ptr<ZVRendererSharpenState> state(
      new ZVRendererSharpenState(std::move(metalState), std::move(textureManager), sharpenSliderValue));
  state->setupSharpening();
  return state;
}

ZVRendererSharpenState::~ZVRendererSharpenState() {
  // The mask texture was lent by the texture manager, so it goes back there.
  if (enhancementMaskTexture_ && textureManager_) textureManager_->freeTexture(enhancementMaskTexture_);
}

std::vector<float> ZVRendererSharpenState::gaussianWeights(uint16_t radius) {
  double sum = 0;
  for (int i = 0; i <= radius; ++i) sum += 2 * std::exp(-i * i / 2.0);
  // The loop adds i = 0 twice, so 1 comes off. For radius 2 the sum is 3.484, s is 2.484, and the
  // weights are about 0.403, 0.244 and 0.054.
  const auto s = static_cast<float>(sum - 1);
  std::vector<float> w(2 * size_t{radius} + 1);
  for (int i = 0; i <= radius; ++i) w[i] = static_cast<float>(std::exp(-i * i / 2.0)) / s;
  for (size_t i = radius + 1u; i < w.size(); ++i) w[i] = w[2 * size_t{radius} - i];
  return w;
}

// A maxVal of 512 gives level 2, so the result is 1 when edges increase and -0.5 when they do not;
// 256 gives level 1 and 0 either way.
float ZVRendererSharpenState::edgeFactor(uint16_t maxVal, bool increaseEdges) {
  const auto level = static_cast<float>((uint32_t{maxVal} + 128) / 256);
  // A maxVal below 128 gives no level to divide by: no edge change then.
  if (!increaseEdges && level == 0) return 0.0f;
  return increaseEdges ? level - 1 : 1 / level - 1;
}

uint8_t ZVRendererSharpenState::sliderByte(uint16_t sliderValue) {
  return static_cast<uint8_t>(std::min<uint16_t>(sliderValue, 255));
}

void ZVRendererSharpenState::setupSharpening() {
  if (metalState_ && metalState_->twoGBOrLessMemoryDevice()) setupSharpeningEnhancementMask();
  const std::vector<float> w = gaussianWeights(sharpenWrapper_.radius());
  // The older form holds exactly five values, whatever the radius.
  for (size_t i = 0; i < sharpenKernelValues_.size(); ++i) sharpenKernelValues_[i] = i < w.size() ? w[i] : 0.0f;
}

void ZVRendererSharpenState::setupSharpeningEnhancementMask() {
  constexpr uint32_t W = kEnhancementMaskWidth, H = kEnhancementMaskHeight;
  // Both halves are needed: a mask already filled in the wrapper but without a texture must still
  // be uploaded.
  if (sharpenWrapper_.checkEnhancementMaskForWidth(W, H) && enhancementMaskTexture_) return;
  // Height comes first here, while the check above takes the width first.
  sharpenWrapper_.fillEnhancementMaskWithHeight(H, W, 8);
  if (!textureManager_) return;
  if (!enhancementMaskTexture_) enhancementMaskTexture_ = textureManager_->getTextureWithUsage(ZVTextureUsageEnhancementMask, W, H);
  if (!enhancementMaskTexture_ || !enhancementMaskTexture_->texture()) return;
  const uint16_t* mask = sharpenWrapper_.enhancementMask();
  std::vector<float> values(size_t{W} * H);
  // Scales the mask so that 512 becomes 1.0 and 256 becomes 0.5.
  for (size_t i = 0; i < values.size(); ++i) values[i] = mask[i] / 512.0f;
  enhancementMaskTexture_->texture()->replaceRegion(platform::gpu::Region::make2D(0, 0, W, H), 0, values.data(),
                                                    W * sizeof(float));
}

// Keeps a buffer that is long enough, even if longer than asked. Null when a new one is needed and
// there is no device, so callers test before they copy.
platform::gpu::BufferPtr ZVRendererSharpenState::bufferOf(platform::gpu::BufferPtr existing, size_t length) const {
  if (existing && existing->length() >= length) return existing;
  return metalState_ && metalState_->device() ? metalState_->device()->newBuffer(length) : nullptr;
}

void ZVRendererSharpenState::updateNewSharpenParamsWithFrontParams(
    const vrqpreInputParams& front, const vrqpreInputParams& back,
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  if (!postStitchParams) return;
  auto params = bufferOf(postStitchParams->testNewSharpeningParamsBuffer(), 20);
  auto luma = bufferOf(postStitchParams->rgb2LumaParamsBuffer(), 16);
  postStitchParams->setTestNewSharpeningParamsBuffer(params);
  postStitchParams->setRgb2LumaParamsBuffer(luma);
  // Must run before the radius, intensity and edge values are read, since it works them out for
  // this frame. The back lens goes first, the reverse of this method's own order.
  sharpenWrapper_.updateSharpenInputParamsWithBack(back, front, sliderByte(sharpenSliderValue_));
  const std::vector<float> w = gaussianWeights(sharpenWrapper_.radius());
  // Three weights, whatever the radius (the shader reads w0, w1, w2).
  const float values[5] = {w.size() > 0 ? w[0] : 0.0f, w.size() > 1 ? w[1] : 0.0f, w.size() > 2 ? w[2] : 0.0f,
                           sharpenWrapper_.intensity() / 256.0f,
                           edgeFactor(sharpenWrapper_.maxVal(), sharpenWrapper_.increaseEdges())};
  if (params) std::memcpy(params->contents(), values, sizeof values);
  if (luma) std::memcpy(luma->contents(), kRGB2LumaParams.data(), 16);
}

void ZVRendererSharpenState::updateSharpenParamsWithFrontParams(
    const vrqpreInputParams& front, const vrqpreInputParams& back,
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  if (!postStitchParams) return;
  auto params = bufferOf(postStitchParams->sharpeningParamsBuffer(), 24);
  postStitchParams->setSharpeningParamsBuffer(params);
  sharpenWrapper_.updateSharpenInputParamsWithBack(back, front, sliderByte(sharpenSliderValue_));
  // Intensity is this frame's; the five kernel values are those setupSharpening stored.
  float values[6] = {sharpenWrapper_.intensity() / 256.0f};
  std::copy(sharpenKernelValues_.begin(), sharpenKernelValues_.end(), values + 1);
  if (params) std::memcpy(params->contents(), values, sizeof values);
}

extern "C" uint64_t rightShiftRounded(uint64_t value, uint32_t shift) {
  if (shift == 0) return value;
  // A shift of 64 still rounds, giving 1 from 2^63 up. Beyond 64 the half exceeds the largest
  // value, so the result is 0. In the usual case 384 shifted by 8 is (384 + 128) >> 8 = 2.
  if (shift > 64) return 0;
  // In 128 bits, so that adding the half cannot wrap for values near the top.
  const unsigned __int128 sum = static_cast<unsigned __int128>(value) + (static_cast<unsigned __int128>(1) << (shift - 1));
  return static_cast<uint64_t>(sum >> shift);
}
