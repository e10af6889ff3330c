/*
 * Prepares and maintains the white-balance context around the per-frame estimate. Init clears the
 * context, copies the tuning into it and moves each scale by this unit's difference from the gold
 * unit, then seeds the temporal state and the first results. Query reads the lux level and
 * standard scales held in that temporal state and interpolates the live parameters that depend on
 * them. Save and Restore move only the temporal part, so a restore has to follow Init, which would
 * otherwise clear it again.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"

#include <algorithm>
#include <cstring>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Interpolate.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/AWB_Estimation.h"

namespace {

constexpr QMRCC_AWB_Version QmrccAwbVersion{};

// The sum is formed in signed 32 bits, so a negative delta stops at 0 instead of wrapping: 100
// with a delta of -150 gives 0, not 65486.
uint16_t addClampedAtZero(uint16_t v, int32_t delta) { return static_cast<uint16_t>(std::max<int32_t>(v + delta, 0)); }

// Adds a per-unit delta to a pair of scales, only when the pair is set.
void adjustPair(uint16_t* pair, int32_t dR, int32_t dB) {
  // A zero in either place marks the pair as unset; adding a delta would turn it into a tiny but
  // seemingly real scale.
  if (pair[0] == 0 || pair[1] == 0) return;
  pair[0] = addClampedAtZero(pair[0], dR);
  pair[1] = addClampedAtZero(pair[1], dB);
}

}  // namespace

const QMRCC_AWB_Version* QMRCC_AWB_GetVersion() { return &QmrccAwbVersion; }

int32_t QMRCC_AWB_Init(const QMRCC_AWB_InitParams* init, const QMRCC_AWB_PerUnitInfo* perUnit,
                       QMRCC_AWB_Context* ctx, QMRCC_AWB_Results* results) {
  // Must come first: the later code sets only some fields and relies on the others, such as the
  // lux level and smoothing history, being zero.
  std::memset(ctx, 0, sizeof(*ctx));
  QMRCC_AWB_LogInit(ctx);
  ctx->isFirstCall = 1;
  std::memcpy(ctx->stPresetsList, init->stPresetsList, sizeof(ctx->stPresetsList));
  std::memcpy(ctx->ucPresetToIlluminantType, init->ucPresetToIlluminantType, sizeof(ctx->ucPresetToIlluminantType));
  ctx->stCMInterpolation = init->stCMInterpolation;
  std::memcpy(ctx->usFdNeutralGrs, init->usFdNeutralGrs, sizeof(ctx->usFdNeutralGrs));
  std::memcpy(ctx->usFdNeutralGbs, init->usFdNeutralGbs, sizeof(ctx->usFdNeutralGbs));

  // This unit's deviation from the gold unit under illuminants A and D50.
  int32_t dAR = 0, dAB = 0, dDR = 0, dDB = 0;
  // With no per-unit record, or with enableWB at 0, the four deltas stay 0 and the additions below
  // leave the tuning values unchanged. A unit A red scale of 280 against a gold 274 gives dAR = 6.
  if (perUnit && perUnit->enableWB) {
    dAR = perUnit->stUnitA.usScaleR - perUnit->stGoldA.usScaleR;
    dAB = perUnit->stUnitA.usScaleB - perUnit->stGoldA.usScaleB;
    dDR = perUnit->stUnitD50.usScaleR - perUnit->stGoldD50.usScaleR;
    dDB = perUnit->stUnitD50.usScaleB - perUnit->stGoldD50.usScaleB;
  }

  ctx->uiNeutralGrForGreenD54 = addClampedAtZero(init->uiNeutralGrForGreenD54, dDR);
  ctx->uiNeutralGbForGreenD54 = addClampedAtZero(init->uiNeutralGbForGreenD54, dDB);
  ctx->uiNeutralGrForGreenD65 = addClampedAtZero(init->uiNeutralGrForGreenD65, dDR);
  ctx->uiNeutralGbForGreenD65 = addClampedAtZero(init->uiNeutralGbForGreenD65, dDB);

  for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
    // Type 0 presets follow the deviation measured under A, all others the one under D50. The
    // types were copied into the context above, so that copy has to stay before this loop.
    const bool incandescent = ctx->ucPresetToIlluminantType[p] == 0;
    const int32_t dR = incandescent ? dAR : dDR;
    const int32_t dB = incandescent ? dAB : dDB;
    AWB_tsPreset& preset = ctx->stPresetsList[p];
    adjustPair(preset.usGreyScales, dR, dB);
    for (uint32_t c = 0; c < E_AWB_NB_COLORS; ++c) adjustPair(&preset.usColorScales[2 * c], dR, dB);
  }

  for (uint32_t i = 0; i < D_AWB_NB_FORCED_TEMPS; ++i) {
    // 4000 still counts as incandescent, so the default table splits into 2300 to 4000 (A deltas)
    // and 4500 to 6500 (D50 deltas).
    const bool incandescent = init->usForcedTempValues[i] < 4001;
    ctx->usForcedTempValues[i] = init->usForcedTempValues[i];
    ctx->usForcedTempScaleGr[i] = addClampedAtZero(init->usForcedTempScaleGr[i], incandescent ? dAR : dDR);
    ctx->usForcedTempScaleGb[i] = addClampedAtZero(init->usForcedTempScaleGb[i], incandescent ? dAB : dDB);
  }

  // Shifting a 32-bit value by 32 or more is undefined, hence the cap at 31.
  const int32_t shiftSlope = std::min<int32_t>(init->usGWSlopeShift, 31);
  // Moves both intercepts by slope × mean red delta + mean blue delta. With slope 601, shift 8,
  // red deltas 10 and 20 and blue deltas 4 and 8: 15 × 601 >> 8 = 35, plus 6 gives 41, so 1212
  // becomes 1253.
  const int16_t shift = static_cast<int16_t>(((((dAR + dDR) / 2) * static_cast<int32_t>(init->usGWSlope)) >> shiftSlope) +
                                             (dAB + dDB) / 2);
  ctx->usGWYinterceptMin = static_cast<uint16_t>(init->usGWYinterceptMin + shift);
  ctx->usGWYinterceptMax = static_cast<uint16_t>(init->usGWYinterceptMax + shift);
  ctx->usGWSlope = init->usGWSlope;
  ctx->usGWSlopeShift = init->usGWSlopeShift;
  // The blue floor can only go down, by the larger blue drop and no further than 0. From 200,
  // deltas of -12 and 5 give 188.
  ctx->usGWBlueMin = static_cast<uint16_t>(
      init->usGWBlueMin - std::min<int32_t>(std::max({-dAB, 0, -dDB}), init->usGWBlueMin));

  // Upper bounds take the larger delta and never shrink, while lower bounds take the smaller one,
  // so the range covers both illuminants. Red deltas of 6 and -4 raise the maximum by 6 and lower
  // the minimum by 4.
  const int32_t upR = std::max({dAR, 0, dDR});
  const int32_t upB = std::max({dAB, 0, dDB});
  ctx->usRedSaturationThreshold = static_cast<uint16_t>(init->usRedSaturationThreshold + upR);
  ctx->usBlueSaturationThreshold = static_cast<uint16_t>(init->usBlueSaturationThreshold + upB);
  ctx->stScalesLimit.usMinGr = addClampedAtZero(init->stScalesLimit.usMinGr, std::min(dAR, dDR));
  ctx->stScalesLimit.usMaxGr = static_cast<uint16_t>(init->stScalesLimit.usMaxGr + upR);
  ctx->stScalesLimit.usMinGb = addClampedAtZero(init->stScalesLimit.usMinGb, std::min(dAB, dDB));
  ctx->stScalesLimit.usMaxGb = static_cast<uint16_t>(init->stScalesLimit.usMaxGb + upB);

  AWB_ApplyPerUnit_InterpGr(ctx->stCMInterpolation.usInterpControlGrToCT, ctx->stCMInterpolation.usInterpValuesGrToCt,
                            static_cast<int8_t>(dAR & 0xFF), static_cast<int8_t>(dDR & 0xFF));

  // Works in place on the copies made at the start; the first four entries are the
  // incandescent-type lights, the last two daylight.
  for (uint32_t i = 0; i < QMRCC_AWB_FDNEUTRALS; ++i) {
    const bool incandescent = i < 4;
    ctx->usFdNeutralGrs[i] = addClampedAtZero(ctx->usFdNeutralGrs[i], incandescent ? dAR : dDR);
    ctx->usFdNeutralGbs[i] = addClampedAtZero(ctx->usFdNeutralGbs[i], incandescent ? dAB : dDB);
  }

  ctx->stPrivateResults.eIlluminantType = 1;
  ctx->temporal.forcedSmoothingCoeff = init->forcedSmoothingCoeff;
  ctx->temporal.forcedSmoothingCoeffRemainingDuration = init->forcedSmoothingCoeffRemainingDuration;
  ctx->temporal.stTemporalSmoothing.ui_noSuddenChangeCount = 1;
  ctx->temporal.stTemporalSmoothing.ePreset = 5;

  // Read from init, not from the context, so these starting scales carry no per-unit shift.
  const uint16_t* referenceGrey = init->stPresetsList[5].usGreyScales;
  ctx->previousFinalScales[0] = referenceGrey[0];
  ctx->previousFinalScales[1] = referenceGrey[1];
  std::memcpy(ctx->stPRMInitParameters.llsMap, init->llsMap, sizeof(init->llsMap));
  if (perUnit) ctx->perUnitInfo = *perUnit;

  std::memset(results, 0, sizeof(*results));
  results->usWBScales[0] = referenceGrey[0];
  results->usWBScales[1] = referenceGrey[1];
  results->ePreset = 5;
  results->colorTemperature = init->defaultColorTemperature;
  std::memcpy(results->colorMatrix, init->defaultColorMatrix, sizeof(results->colorMatrix));
  return 0;
}

int32_t QMRCC_AWB_Uninit(QMRCC_AWB_Context* ctx) {
  QMRCC_AWB_LogUninit(ctx);
  return 0;
}

int32_t QMRCC_AWB_Query(const QMRCC_AWB_QueryParams* qp, const QMRCC_AWB_QueryInputs* qi,
                        const QMRCC_AWB_Context* ctx, QMRCC_AWB_LiveParams* live) {
  // Indexes past the table read its last row rather than beyond it.
  const uint32_t row = std::min<uint64_t>(uint64_t{qi->uiSetIndex} * 3 + qi->uiSubsetIndex, 5);
  const uint32_t lux = ctx->temporal.luxLevel;
  AWB_tsTemporalSmoothingParameters& ts = live->stTemporalSmoothingParameters;
  qmrcc::QMRCC_Interpolate1D(qp->uiLuxControlForCvg, qp->uiKCvgMinValues[row], 3, lux, 1, &ts.ui_k_cvg_min);
  qmrcc::QMRCC_Interpolate1D(qp->uiLuxControlForCvg, qp->uiKCvgMaxValues[row], 3, lux, 1, &ts.ui_k_cvg_max);
  // Has to precede the two table lookups below, which use this temperature as their first axis.
  live->stdCT = AWB_ColorTemperatureOfRedScale(&ctx->stCMInterpolation, ctx->temporal.stStdWBScales.usLocalRBScales[0]);
  const uint32_t ct = live->stdCT;
  // One lookup yields all 18 coefficients. At 6500 K and 5000 lux the default table hits cell
  // [2][2] exactly, so coefficient 0 is 0.24.
  qmrcc::QMRCC_Interpolate2D(qp->uiCtControlForBlend, qp->uiLuxControlForBlend, &qp->fBlendTable[0][0][0], 4u, 4u, ct,
                             lux, D_AWB_PRM_NB_BLENDING_COEFFS, live->stPRMLiveParameters.blendCoeffs);
  qmrcc::QMRCC_Interpolate2D(qp->uiCtControlForBias, qp->uiLuxControlForBias, &qp->cTuningBiasTable[0][0][0], 8u, 10u,
                             ct, lux, 2u, live->cAdditiveTuningBias);
  return 0;
}

// The buffer needs room for QMRCC_AWB_PERSISTENT_STATE_SIZE bytes; tuning and per-window data are
// not included.
int32_t QMRCC_AWB_SavePersistentState(const QMRCC_AWB_Context* ctx, void* buffer) {
  std::memcpy(buffer, &ctx->temporal, QMRCC_AWB_PERSISTENT_STATE_SIZE);
  return 0;
}

int32_t QMRCC_AWB_RestorePersistentState(const void* buffer, QMRCC_AWB_Context* ctx) {
  std::memcpy(&ctx->temporal, buffer, QMRCC_AWB_PERSISTENT_STATE_SIZE);
  return 0;
}

// Init calls this right after clearing the context, so a body added here would see only zeros.
void QMRCC_AWB_LogInit(const QMRCC_AWB_Context*) {}
void QMRCC_AWB_LogUninit(const QMRCC_AWB_Context*) {}
void QMRCC_AWB_LogVersion(const QMRCC_AWB_Version*) {}
void QMRCC_AWB_LogObj(const QMRCC_AWB_Context*, int) {}
void QMRCC_AWB_LogSaveExecuteIn(const QMRCC_AWB_LiveParams*, const QMRCC_AWB_Inputs*, const QMRCC_AWB_Context*) {}
void QMRCC_AWB_LogSaveExecuteOut(const QMRCC_AWB_Context*, const QMRCC_AWB_Results*) {}
