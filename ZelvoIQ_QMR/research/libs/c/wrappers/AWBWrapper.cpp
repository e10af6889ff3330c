/*
 * Keeps one parameter record and one engine context that initialisation, updates and estimation
 * all share, so the lens values and sliders must be updated before executeAWBWithStats for a run
 * to see them.
 */
#include "ZelvoIQ_QMR/research/libs/c/wrappers/AWBWrapper.h"

AWBWrapper::AWBWrapper() : context_(std::make_unique<QMRCC_AWB_Context>()) { awb::initAWB(&params_, context_.get()); }

void AWBWrapper::reset() { awb::initAWB(&params_, context_.get()); }

void AWBWrapper::updateAWBParamsWithFrontParams(const vrqpreInputParams& front, const vrqpreInputParams& back,
                                                uint16_t colorTempSliderValue, uint16_t tintSliderValue,
                                                bool isFirstRender) {
  // Averaged in 64 bits so that large values cannot wrap.
  params_.exposureTime = static_cast<uint32_t>((uint64_t{front.exposureTime} + back.exposureTime) >> 1);
  // The low eight bits are dropped after averaging, not before: 384 and 640 give 512 and then 2,
  // while shifting each first would give 1.
  params_.gain = static_cast<uint32_t>(((uint64_t{front.gain} + back.gain) >> 1) >> 8);
  params_.deltaColorTemp = colorTempSliderValue;
  params_.tint = tintSliderValue;
  // The seed uses the averages just stored, so it has to come after them.
  if (isFirstRender) context_->temporal.luxLevel = awb::seedLuxLevel(params_.exposureTime, params_.gain);
}

int32_t AWBWrapper::executeAWBWithStats(const awb::stats* stats, uint16_t height, uint16_t width) {
  return awb::executeAWB(stats, &params_, context_.get(), height, width);
}
