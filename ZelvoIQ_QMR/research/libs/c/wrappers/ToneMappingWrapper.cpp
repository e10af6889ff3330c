/*
 * Drives the LI14 engine in up to two steps that share one input record, one result record and one
 * context. The black-point step either runs the engine at once or only sets the mode so that the
 * table step does both jobs; the table step then stores the coefficients in params_.lut, from
 * which the float texture is made. Inputs are rebuilt from params_, so fillToneCurve must run
 * before reInitializeInputsWithWidth for a new curve to reach the engine.
 */
#include "ZelvoIQ_QMR/research/libs/c/wrappers/ToneMappingWrapper.h"

#include <algorithm>
#include <cstring>

#include "ZelvoIQ_QMR/research/libs/c/wrappers/AWBWrapper.h"

namespace {
// Numbered from 1, so 7 selects index 6, TC_full_direct.
constexpr int kFullDirectCurve = 7;
}

// The default table holds 128 throughout, which the division in updateGTMLutWithGTMLutTexture
// turns into a gain of 1.0.
ToneMappingWrapper::ToneMappingWrapper()
    : full_(std::make_unique<GTMFullParams>()), defaultLut_(LI14_LUT_SIZE, int16_t{128}) {
  gltm::initGLTM(&params_, &context_);
  params_.subsampling = 0;
  full_->tcFullDirect = ToneCurveWrapper::getToneCurveDataWith(kFullDirectCurve);
  full_->gtmLutCoeffsDefault = defaultLut_.data();
  full_->gtmLutCoeffsNumBytes = defaultLut_.size() * sizeof(int16_t);
}

ToneMappingWrapper::~ToneMappingWrapper() { gltm::uninitGLTM(&params_, &context_); }

void ToneMappingWrapper::setGtmFullParams(const GTMFullParams& full) {
  *full_ = full;
  full_->gtmLutCoeffsDefault = defaultLut_.data();  // the default table stays the wrapper's own
}

void ToneMappingWrapper::updateInputParamsGTMWithIntensitySliderValue(uint8_t slider) {
  // The stored exposure time and gain are passed back in, so the slider is the only new input.
  gltm::updateInputParams(&params_, {params_.expotime, params_.gain}, &context_, slider);
}

void ToneMappingWrapper::fillToneCurve() {
  const ToneCurveData& curve = full_->tcFullDirect;
  if (!curve.toneCurve) return;
  // A negative size copies nothing and a long curve is cut to the array; after a shorter one the
  // tail of params_.tonecurve keeps its old values.
  const size_t n = std::min<size_t>(static_cast<size_t>(std::max(curve.size, 0)), LI14_TONE_CURVE_SIZE);
  std::copy(curve.toneCurve, curve.toneCurve + n, params_.tonecurve);
}

void ToneMappingWrapper::reInitializeInputsWithWidth(int width, int height) {
  QMRCC_LI14_Inputs& in = full_->li14Inputs;
  // This also clears the statistics pointers, which makes the next computeGTMLutWithStats set them
  // again.
  std::memset(&in, 0, sizeof(in));
  in.time = {33333, 33333};
  in.usEVBias = 64;
  // Each subsampling step halves both sides: 1920 × 960 at 1 counts 960 × 480 = 460800 pixels.
  const uint32_t w = static_cast<uint32_t>(std::max(width, 0)) >> params_.subsampling;
  const uint32_t h = static_cast<uint32_t>(std::max(height, 0)) >> params_.subsampling;
  in.nBayerImage = w * h;
  in.gain = static_cast<uint16_t>(params_.gain >> 8);
  std::memcpy(in.usToneCurve, params_.tonecurve, sizeof(in.usToneCurve));
}

void ToneMappingWrapper::reInitializeResults() {
  QMRCC_LI14_Results& r = full_->li14Results;
  std::copy(defaultLut_.begin(), defaultLut_.end(), r.pLUTCoeffs);
  r.bpStatSlicing = 0;
  r.histoSampling = 0;
  r.stBlackPointRGB = {0, 0, 0};
  r.stUSMWeights = {1, 1};
}

void ToneMappingWrapper::pointAtStats(const gltm::stats* stats) {
  // The inputs borrow the caller's arrays, so the statistics must outlive the engine runs that use
  // them.
  full_->li14Inputs.stats = gltm::statsPointers(*stats);
}

void ToneMappingWrapper::estimateBlackpointWithStats(gltm::stats* stats) {
  if (!stats || !params_.liveParams) return;
  QMRCC_LI14_Inputs& in = full_->li14Inputs;
  if (!params_.enableBPestimation) {
    // The table run then estimates black points too: it gets this record's statistics.
    pointAtStats(stats);
    in.eMode = LI14_MODE_TABLE_AND_BLACK_POINTS;
    return;
  }
  // This overwrites the caller's own histogram, which stays flat until the caller refills it.
  std::fill(stats->histoY, stats->histoY + LI14_HISTO_SIZE, uint16_t{256});
  pointAtStats(stats);
  in.eMode = LI14_MODE_BLACK_POINTS;
  QMRCC_LI14_Execute(params_.liveParams.get(), &in, &context_, &full_->li14Results);
  params_.bpR = full_->li14Results.stBlackPointRGB.uiR;
  params_.bpG = full_->li14Results.stBlackPointRGB.uiG;
  params_.bpB = full_->li14Results.stBlackPointRGB.uiB;
  // The black points are done, so the next engine run only has to build the table.
  in.eMode = LI14_MODE_TABLE;
}

void ToneMappingWrapper::computeGTMLutWithStats(gltm::stats* stats) {
  if (!stats || !params_.liveParams) return;
  QMRCC_LI14_Inputs& in = full_->li14Inputs;
  // Statistics never reach the engine missing, whichever step ran before.
  if (!in.stats.histoR || !in.stats.histoG || !in.stats.histoB || !in.stats.thumbY) pointAtStats(stats);
  in.stats.histoY = stats->histoY;
  QMRCC_LI14_Execute(params_.liveParams.get(), &in, &context_, &full_->li14Results);
  // The cast keeps the bits of a negative coefficient: -64 is stored as 65472, and the texture
  // step casts it back to get -0.5.
  for (uint32_t i = 0; i < LI14_LUT_SIZE; ++i) params_.lut[i] = static_cast<uint16_t>(full_->li14Results.pLUTCoeffs[i]);
}

std::vector<float> ToneMappingWrapper::updateGTMLutWithGTMLutTexture() const {
  // Entry 0 of the table is left out, so texture[0] comes from lut[1].
  std::vector<float> texture(gtmLutSize());
  for (uint32_t i = 0; i < gtmLutSize(); ++i)
    texture[i] = static_cast<float>(static_cast<int16_t>(params_.lut[i + 1])) / 128.0f;
  return texture;
}

void ToneMappingWrapper::updateSkynessCorrectionWithAWBWrapper(const AWBWrapper& awb, const vrqpreInputParams& front,
                                                               const vrqpreInputParams& back) {
  // The back lens goes first here, the reverse of the parameter order. The result lands in
  // context_, which later engine runs receive.
  gltm::updateSkynessCorrection(awb.wrapperContext(), {back.gain, front.gain, back.exposureTime, front.exposureTime},
                                &context_);
}
