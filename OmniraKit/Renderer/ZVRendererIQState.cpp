/*
 * Ties together the white balance, tone mapping and sharpening states of one renderer and picks
 * the colour LUTs that suit the measured light. Most methods pass the call on to one of the three
 * states and do nothing, or return an empty value, when it is absent. The LUT choice is made here:
 * the AWB state's colour temperature selects two textures and their weights, which go into the
 * post-stitch parameters. It therefore has to follow the white balance update to reflect the
 * current frame.
 */
#include "OmniraKit/Renderer/ZVRendererIQState.h"

#include <cstdlib>
#include <cstring>

#include "OmniraKit/Renderer/ZVRendererGTMState.h"
#include "OmniraKit/Renderer/ZVRendererSharpenState.h"

// Sets up only the white balance; the overload with a texture manager adds tone mapping and
// sharpening.
std::shared_ptr<ZVRendererIQState> ZVRendererIQState::initWithMetalState(
    std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVRendererIQTextures> iqLutTextures,
    platform::Size eacTextureSize, ZVIQSliderValues sliderValues) {
  std::shared_ptr<ZVRendererIQState> state(
      new ZVRendererIQState(std::move(metalState), std::move(iqLutTextures), sliderValues));
  const double height = eacTextureSize.height;
  // Converting a double outside the int32_t range is undefined, so such heights become 0. NaN
  // fails both comparisons and ends up there as well.
  const int32_t h = height > 0 && height < 2147483647.0 ? static_cast<int32_t>(height) : 0;
  const int32_t w = roundUpNumber(h, 45);
  // A multiple of 45 divides by 3 without remainder, giving an exact 3:2 size: a height of 1000
  // rounds up to 1035 and yields 1035 × 690. The product is formed in 64 bits so that doubling
  // cannot overflow.
  const int32_t statsHeight = static_cast<int32_t>((int64_t{2} * w) / 3);
  // Uses the state's own pointer, as the metalState parameter has been moved from by now.
  state->awbState_ = ZVRendererAWBState::initWithMetalState(state->metalState_, platform::Size{double(w), double(statsHeight)},
                                                            sliderValues.colorTempSliderValue,
                                                            sliderValues.tintSliderValue);
  return state;
}

std::shared_ptr<ZVRendererIQState> ZVRendererIQState::initWithMetalState(
    std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVRendererIQTextures> iqLutTextures,
    std::shared_ptr<ZVTextureManager> textureManager, platform::Size eacTextureSize, ZVIQSliderValues sliderValues) {
  // metalState is copied here, not moved, because the two states below need it as well.
  std::shared_ptr<ZVRendererIQState> state =
      initWithMetalState(metalState, std::move(iqLutTextures), eacTextureSize, sliderValues);
  state->gtmState_ = ZVRendererGTMState::initWithMetalState(metalState, sliderValues.gtmIntensitySliderValue);
  state->sharpenState_ =
      ZVRendererSharpenState::initWithMetalState(metalState, std::move(textureManager), sliderValues.sharpenSliderValue);
  return state;
}

// Rounds n up to a multiple of m, whose sign is ignored; with m = 0, n comes back unchanged. 100
// and 45 leave 10, so 35 is added to give 135.
int32_t ZVRendererIQState::roundUpNumber(int32_t n, int32_t m) {
  // Widening before taking the absolute value matters for the smallest int32_t, whose magnitude
  // does not fit in 32 bits.
  const int64_t step = std::llabs(int64_t{m});
  if (step == 0) return n;
  const int64_t remainder = int64_t{n} % step;
  if (remainder == 0) return n;
  // Toward +∞ for negative numbers too: −10 rounds up to 0.
  return static_cast<int32_t>(remainder > 0 ? n + (step - remainder) : n - remainder);
}

// Picks the two LUTs whose temperatures enclose t and weights them linearly. Without textures the
// result is a default pair.
ZVLut3DInterpolationParams ZVRendererIQState::get3DLutsToInterpolate(uint16_t t,
                                                                     const ZVRendererIQTextures* textures) {
  if (!textures) return {};
  const uint16_t a = textures->lutATemperature(), d50 = textures->lutD50Temperature(),
                 d78 = textures->lutD78Temperature();
  // At or beyond either end the same texture fills both sides, so the blend gives that LUT
  // whichever side the full weight is on.
  if (t <= a) return {textures->lutATexture(), textures->lutATexture(), 1, 0};
  if (t >= d78) return {textures->lutD78Texture(), textures->lutD78Texture(), 0, 1};
  ZVLut3DInterpolationParams pair;
  uint16_t lo, hi;
  // A temperature equal to d50 falls in this branch with x = 0, which puts all the weight on the
  // D50 LUT. Just above it the other branch starts with nearly all the weight on the same LUT, so
  // there is no jump.
  if (t <= d50) {
    pair.left = textures->lutATexture();
    pair.right = textures->lutD50Texture();
    lo = a;
    hi = d50;
  } else {
    pair.left = textures->lutD50Texture();
    pair.right = textures->lutD78Texture();
    lo = d50;
    hi = d78;
  }
  // lo < t ≤ hi here, so the span is never zero.
  const float x = static_cast<float>(int32_t{hi} - t) / static_cast<float>(int32_t{hi} - lo);
  // w1 belongs to the left texture and w0 to the right. If d50 were 5000 and d78 7800, t = 5700
  // would give x = 2100 / 2800 = 0.75: three quarters D50, one quarter D78.
  pair.w1 = x;
  pair.w0 = 1 - x;
  return pair;
}

void ZVRendererIQState::iq3DLutAnalysisToPostStitchParams(
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  // Without an AWB state the temperature is 0, which is never above lutATemperature(), so the A
  // LUT is chosen.
  const uint16_t t = awbState_ ? awbState_->colorTemperature() : 0;
  const ZVLut3DInterpolationParams pair = get3DLutsToInterpolate(t, IQLutTextures_.get());
  updateLut3DInterpolationParams(&pair, postStitchParams);
}

void ZVRendererIQState::updateLut3DInterpolationParams(
    const ZVLut3DInterpolationParams* pair, const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  if (!pair || !postStitchParams) return;
  // The order in memory is w0, then w1, so the right texture's weight comes first.
  const float weights[2] = {pair->w0, pair->w1};
  platform::gpu::BufferPtr buffer = postStitchParams->interpolationWeightsBuffer();
  // An existing buffer of at least 8 bytes is overwritten in place; otherwise a new one is made.
  // With neither a fitting buffer nor a device the weights are left as they were, though the
  // textures below still change.
  if (buffer && buffer->length() >= sizeof(weights)) {
    std::memcpy(buffer->contents(), weights, sizeof(weights));
  } else if (metalState_ && metalState_->device()) {
    postStitchParams->setInterpolationWeightsBuffer(metalState_->device()->newBuffer(weights, sizeof(weights)));
  }
  postStitchParams->setLeft3DLutTexture(pair->left);
  postStitchParams->setRight3DLutTexture(pair->right);
}

void ZVRendererIQState::createAWBParamsBufferForPostStitchParams(
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  if (awbState_) awbState_->createAWBParamsBufferForPostStitchParams(postStitchParams);
}

void ZVRendererIQState::updateAWBScalesAndColorCorrectionMatrixToPostStitchParams(
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  if (awbState_) awbState_->updateAWBScalesAndColorCorrectionMatrixWithPostStitchParams(postStitchParams);
}

std::string ZVRendererIQState::awbStatsString() const { return awbState_ ? awbState_->awbStatsString() : ""; }

platform::gpu::BufferPtr ZVRendererIQState::awbThumbDataBuffer() const {
  return awbState_ ? awbState_->awbThumbDataBuffer() : nullptr;
}

platform::Size ZVRendererIQState::awbTextureSize() const {
  return awbState_ ? awbState_->awbTextureSize() : platform::Size{};
}

void ZVRendererIQState::updateAWBWithStatsBuffer(const platform::gpu::BufferPtr& statsBuffer,
                                                 const std::shared_ptr<ZVSphericalImageParams>& imageParams,
                                                 const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams,
                                                 bool needsReset) {
  if (!awbState_) return;
  // Missing image parameters become value-initialised ones for both lenses, so the update still
  // runs.
  const vrqpreInputParams front = imageParams ? imageParams->inputParamsFront() : vrqpreInputParams{};
  const vrqpreInputParams back = imageParams ? imageParams->inputParamsBack() : vrqpreInputParams{};
  awbState_->updateAWBWithStatsBuffer(statsBuffer, front, back, postStitchParams, needsReset);
}

void ZVRendererIQState::updateNewSharpenParamsWithFrontParams(
    const vrqpreInputParams& front, const vrqpreInputParams& back,
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  if (sharpenState_) sharpenState_->updateNewSharpenParamsWithFrontParams(front, back, postStitchParams);
}

void ZVRendererIQState::updateSharpenParamsWithFrontParams(
    const vrqpreInputParams& front, const vrqpreInputParams& back,
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams) {
  if (sharpenState_) sharpenState_->updateSharpenParamsWithFrontParams(front, back, postStitchParams);
}

ZVTexturePtr ZVRendererIQState::sharpeningEnhancementMask() const {
  return sharpenState_ ? sharpenState_->enhancementMaskTexture() : nullptr;
}

void ZVRendererIQState::setupDefaultGTMLutTextureInPostStitchParams(
    const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams, ZVTextureManager& textureManager) {
  if (gtmState_) gtmState_->setupDefaultGTMLutTextureInPostStitchParams(postStitchParams, textureManager);
}

void ZVRendererIQState::updateGTMParamsWithSphericalImageParams(
    const std::shared_ptr<ZVSphericalImageParams>& imageParams, int32_t downsampleWidth, int32_t downsampleHeight) {
  if (gtmState_) gtmState_->updateGTMParamsWithSphericalImageParams(imageParams, downsampleWidth, downsampleHeight);
}

void ZVRendererIQState::updateSkynessCorrectionWithSphericalImageParams(
    const std::shared_ptr<ZVSphericalImageParams>& imageParams) {
  // Needs tone mapping, white balance and the latter's wrapper, because the correction is derived
  // from the AWB results; if one is missing, the earlier correction stays.
  if (gtmState_ && awbState_ && awbState_->awbWrapper())
    gtmState_->updateSkynessCorrectionWithAWBWrapper(*awbState_->awbWrapper(), imageParams);
}

bool ZVRendererIQState::computeGTMLutOnTexture(const platform::gpu::TexturePtr& texture,
                                               const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams,
                                               const platform::gpu::CommandBufferPtr& commandBuffer,
                                               const platform::gpu::DevicePtr& device) {
  // False also when there is no tone mapping state. awbState_ may be null here: the luma stage
  // then works from a zero matrix.
  return gtmState_ && gtmState_->computeGTMLutOnTexture(texture, awbState_, postStitchParams, commandBuffer, device);
}
