/*
 * Ties the sh block's functions to one context and one parameter record; the mask lives in the
 * context, and filling it reads the parameters, so updates belong before the fill.
 */
#include "ZelvoIQ_QMR/research/libs/c/wrappers/SharpenWrapper.h"

SharpenWrapper::SharpenWrapper() {
  sh::initSharpen(&params_, &context_);
  // Set after initSharpen, which is handed the same record and could otherwise overwrite it.
  params_.proj_mode = sh::kProjectionEAC;
}

bool SharpenWrapper::checkEnhancementMaskForWidth(int width, int height) {
  return sh::checkEnhancementMask(&context_, width, height);
}

void SharpenWrapper::fillEnhancementMaskWithHeight(uint16_t height, uint16_t width, uint16_t frac) {
  // Only the element count is compared: 960 × 1920 and 1920 × 960 both need 1843200 entries.
  // Widening to size_t keeps the product of two large 16-bit sizes from overflowing int.
  if (context_.enhancementMask.size() != size_t{height} * width) sh::checkEnhancementMask(&context_, width, height);
  sh::fillEnhancementMask(context_.enhancementMask.data(), height, width, params_, frac);
}

void SharpenWrapper::updateSharpenInputParamsWithBack(const vrqpreInputParams& back, const vrqpreInputParams& front,
                                                      uint8_t slider) {
  sh::updateInputParams(&params_, vrqpost::fromVrqPreInputParams(back), vrqpost::fromVrqPreInputParams(front),
                        &context_, slider);
}

void SharpenWrapper::queryWithParams(const SHARPEN_QueryParams* params, uint32_t gain, uint32_t deltaEV,
                                     SHARPEN_LiveParams* out) {
  sh::query(params, gain, deltaEV, out);
}
