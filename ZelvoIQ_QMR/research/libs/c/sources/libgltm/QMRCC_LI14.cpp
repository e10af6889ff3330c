/*
 * Turns luma and colour histograms and a luma thumbnail into a gain table, black points and two
 * weights, smoothing the results over successive calls. Init sets up the context, Query fills part
 * of the live parameters from exposure, and Execute runs the stages selected by the mode. Black
 * points are handled before the table, because they refresh the smoothed gain correction that
 * scales the table's intensity. The history lives in the context's temporal block, which can be
 * saved and restored separately. Calls on one context therefore depend on their order.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/QMRCC_LI14.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Interpolate.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/LI14_TransferFunction.h"

namespace {

// A forced coefficient of zero for one run means that the first filtered result after Init ignores
// the history.
constexpr QMRCC_LI14_InitParams QmrccLI14InitParams = {0.0f, 1};

constexpr QMRCC_LI14_LiveParams makeLiveParams() {
  QMRCC_LI14_LiveParams p{};
  p.ucInvTargetMix = 2;
  p.ucIntensity = 128;
  p.ucTemporalStrength = 179;
  p.uniformity = {819, 717};
  p.ucIntensityFloor = 0;
  p.fGainCorrectionSmoothing = 0.77f;
  p.usThHighScale = 2560;
  p.usThLowScale = 409;
  p.usBpMax = 4;
  p.usBpCountThreshold = 2;
  p.usBpChromaWeight = 4096;
  p.reserved1[0] = p.reserved1[1] = 33333;
  // The three curves are 1.0 at every knot, so by default the average luma changes neither the
  // intensity nor the slope limits.
  constexpr float axis[LI14_CURVE_KNOTS] = {0, 0, 0, 0, 0, 0, 0.04f, 0.12f, 1, 1};
  for (uint32_t i = 0; i < LI14_CURVE_KNOTS; ++i) {
    p.fIntensityCurve[i] = p.fThLowCurve[i] = p.fThHighCurve[i] = 1.0f;
    p.fAverageLumaAxis[i] = axis[i];
  }
  return p;
}

// The exposure-index axis: the geometric series 6.25 × 2048000^(k / 19), in single precision.
constexpr float kExposureIndexAxis[LI14_QUERY_KNOTS] = {6.25f,
                                                        13.429358822003687f,
                                                        28.855628539220525f,
                                                        62.00201435002282f,
                                                        133.2235677429565f,
                                                        286.2571351628286f,
                                                        615.0799653536695f,
                                                        1321.620729433604f,
                                                        2839.7630403459393f,
                                                        6101.79149412316f,
                                                        13110.903589060788f,
                                                        28171.364604510956f,
                                                        60531.73820471541f,
                                                        130064.38919531413f,
                                                        279469.0163949778f,
                                                        600494.3521280948f,
                                                        1290280.6600503698f,
                                                        2772422.71438531f,
                                                        5957097.5100406f,
                                                        12800000.0f};

constexpr QMRCC_LI14_QueryParams makeQueryParams() {
  QMRCC_LI14_QueryParams p{};
  constexpr uint8_t strength[3][2] = {{243, 243}, {243, 243}, {205, 205}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 2; ++c) p.ucTemporalStrengthTable[r][c] = strength[r][c];
  for (uint32_t k = 0; k < LI14_QUERY_KNOTS; ++k) {
    p.ucIntensityTable[k] = 128;
    // Both slope limits are lowered together as the exposure index grows: full values up to knot 6
    // (about 615), three quarters at knot 7 (about 1322) and half from knot 8 (about 2840).
    p.usThLowScaleTable[k] = k < 7 ? 410 : (k == 7 ? 307 : 205);
    p.usThHighScaleTable[k] = k < 7 ? 2560 : (k == 7 ? 1920 : 1280);
    p.fExposureIndexAxis[k] = kExposureIndexAxis[k];
  }
  return p;
}

constexpr QMRCC_LI14_LiveParams QmrccLI14LiveParams = makeLiveParams();
constexpr QMRCC_LI14_QueryParams QmrccLI14QueryParams = makeQueryParams();
constexpr QMRCC_LI14_Version QmrccLI14Version{};

// The temporal retention of the filters: the forced coefficient while it lasts, else the strength.
int32_t retention(uint8_t strength, float exponent, float forcedCoeff, uint32_t remaining) {
  // The result is a weight out of 256 for the old value. Strength 179 with exponent 1 keeps
  // 179/256 of the history; a forced coefficient of 0 keeps none.
  const float q = remaining > 0 ? forcedCoeff : std::pow(strength / 256.0f, exponent);
  return static_cast<int32_t>(q * 256.0f);
}

template <typename T>
T saturate(float v, float max) {
  // Clamping comes before the conversion because a float outside the target type's range has no
  // defined integer value.
  return static_cast<T>(std::trunc(std::clamp(v, 0.0f, max)));
}

void testPattern(QMRCC_LI14_Context* ctx, QMRCC_LI14_Results* res) {
  std::fill(res->pLUTCoeffs, res->pLUTCoeffs + LI14_LUT_SIZE, int16_t{128});
  // A 256-entry window of zeros is cut into a unity table. The table is drawn before the window
  // moves, so a new start shows from the next call.
  std::fill(res->pLUTCoeffs + ctx->patternStart,
            res->pLUTCoeffs + std::min<uint32_t>(ctx->patternStart + 256u, LI14_LUT_SIZE), int16_t{0});
  if (ctx->patternCount == 30) {
    // The start advances in steps of 256 and wraps from 3584 back to 0.
    ctx->patternStart = static_cast<uint16_t>((ctx->patternStart + 256) % 3840);
    ctx->patternCount = 0;
  }
  // The counter is 0 to 29 here, so the sampling value runs through −1, 0 and 1 and the slicing
  // value through 0 to 4.
  res->histoSampling = static_cast<int8_t>(ctx->patternCount / 10 - 1);
  res->bpStatSlicing = static_cast<uint8_t>(ctx->patternCount / 6);
  ++ctx->patternCount;
  res->stBlackPointRGB = {0, 0, 0};
  res->stUSMWeights = {1, 1};
}

}  // namespace

// The getters hand out pointers to constants that live as long as the program. Callers copy the
// live parameters before changing them, for instance through Query.
const QMRCC_LI14_InitParams* QMRCC_LI14_getDefaultInitParams() { return &QmrccLI14InitParams; }
const QMRCC_LI14_LiveParams* QMRCC_LI14_getDefaultLiveParams() { return &QmrccLI14LiveParams; }
const QMRCC_LI14_QueryParams* QMRCC_LI14_getDefaultQueryParams() { return &QmrccLI14QueryParams; }
const QMRCC_LI14_Version* QMRCC_LI14_GetVersion() { return &QmrccLI14Version; }

void QMRCC_LI14_ResetResults(QMRCC_LI14_Results* res) {
  // 128 is unity in the table: the scaling stage stores a gain of 1024 shifted right by 3.
  std::fill(res->pLUTCoeffs, res->pLUTCoeffs + LI14_LUT_SIZE, int16_t{128});
  res->bpStatSlicing = 0;
  res->histoSampling = 0;
  res->stBlackPointRGB = {0, 0, 0};
  res->stUSMWeights = {1, 1};
}

uint64_t QMRCC_LI14_Init(const QMRCC_LI14_InitParams* init, const void*, QMRCC_LI14_Context* ctx,
                         QMRCC_LI14_Results* res) {
  // Clears everything first, so the non-zero defaults must be set after it. This also wipes the
  // history, so a saved state has to be restored after Init, not before.
  std::memset(ctx, 0, sizeof(*ctx));
  ctx->skynessCorrection = 1.0f;
  ctx->gainCorrection = 1024;
  ctx->temporal.prevGainCorrection = 1024;
  ctx->temporal.usPrevEvBias = 64;
  // The history keeps 3 more fractional bits than the table, so its unity is 1024 rather than 128.
  std::fill(ctx->temporal.pPreviousLUTCoeffs, ctx->temporal.pPreviousLUTCoeffs + LI14_LUT_SIZE, int16_t{1024});
  ctx->temporal.forcedSmoothingCoeff = init->fForcedSmoothingCoeff;
  // Black points and table have separate countdowns, since a call may run only one of the two
  // filters.
  ctx->temporal.forcedSmoothingCoeffRemainingDurationBP = init->uiForcedSmoothingDuration;
  ctx->temporal.forcedSmoothingCoeffRemainingDurationLUT = init->uiForcedSmoothingDuration;
  QMRCC_LI14_ResetResults(res);
  QMRCC_LI14_LogInit(ctx);
  return 0;
}

uint64_t QMRCC_LI14_Uninit(QMRCC_LI14_Context* ctx) {
  QMRCC_LI14_LogUninit(ctx);
  return 0;
}

uint64_t QMRCC_LI14_Query(const QMRCC_LI14_QueryParams* q, const QMRCC_LI14_QueryInputs* in, const void*,
                          QMRCC_LI14_LiveParams* live) {
  // The exposure index is gain times exposure time over 65536, and it is the position looked up on
  // the axis for the three tables below. Only the strength, the intensity and the two slope limits
  // are written; the caller must have filled in the other live parameters.
  const float x = static_cast<float>(in->usIsoGain) * static_cast<float>(in->uiExposureTime) * (1.0f / 65536.0f);
  // Indexes past the table read its last cell.
  live->ucTemporalStrength =
      q->ucTemporalStrengthTable[std::min<uint32_t>(in->uiRow, 2)][std::min<uint32_t>(in->uiColumn, 1)];
  qmrcc::QMRCC_Interpolate1D(q->fExposureIndexAxis, q->ucIntensityTable, LI14_QUERY_KNOTS, x, 1u, &live->ucIntensity);
  qmrcc::QMRCC_Interpolate1D(q->fExposureIndexAxis, q->usThLowScaleTable, LI14_QUERY_KNOTS, x, 1u, &live->usThLowScale);
  qmrcc::QMRCC_Interpolate1D(q->fExposureIndexAxis, q->usThHighScaleTable, LI14_QUERY_KNOTS, x, 1u,
                             &live->usThHighScale);
  return 0;
}

uint64_t QMRCC_LI14_SavePersistentState(const QMRCC_LI14_Context* ctx, void* buffer) {
  // Copies the raw bytes of the temporal block, so the buffer must hold at least
  // QMRCC_LI14_PERSISTENT_STATE_SIZE bytes and be read back with the same structure layout.
  std::memcpy(buffer, &ctx->temporal, QMRCC_LI14_PERSISTENT_STATE_SIZE);
  return 0;
}

uint64_t QMRCC_LI14_RestorePersistentState(const void* buffer, QMRCC_LI14_Context* ctx) {
  std::memcpy(&ctx->temporal, buffer, QMRCC_LI14_PERSISTENT_STATE_SIZE);
  return 0;
}

void LI14_EstimateBlackPoints(const QMRCC_LI14_Inputs* in, uint16_t countThreshold, uint16_t bpMax,
                              uint16_t chromaWeight, uint8_t, uint8_t slicing, uint8_t* outSlicing, uint16_t* out) {
  // The threshold is a share of the pixel count in 1/4096 units: a setting of 2 with 1000000
  // pixels gives 488.
  const uint32_t t = (static_cast<uint32_t>(countThreshold) * in->nBayerImage) >> 12;
  const auto index = [t](const uint16_t* histogram) -> int32_t {
    // A threshold of zero would be met by an empty first bin anyway. A histogram that never
    // reaches the threshold yields the last bin, 255.
    if (t == 0) return 0;
    uint32_t sum = 0;
    for (int32_t bin = 0; bin < 256; ++bin) {
      sum += histogram[bin];
      if (sum >= t) return bin;
    }
    return 255;
  };
  const int32_t R = index(in->stats.histoR), G = index(in->stats.histoG), B = index(in->stats.histoB);
  // A chroma weight of 4096 makes w zero, so red and blue take the green level; a weight of 0
  // leaves the three channels independent.
  const int32_t w = static_cast<uint16_t>(4096 - chromaWeight);
  const int32_t values[3] = {static_cast<int16_t>(G + (((R - G) * w) >> 12)), G,
                             static_cast<int16_t>(G + (((B - G) * w) >> 12))};
  const int32_t m = std::max({values[0], values[1], values[2]});
  uint8_t next = slicing;
  if (slicing <= 3 && m > 1434) {
    next = slicing + 1;
  } else if (slicing > 0 && m < 614) {
    next = slicing - 1;
  }
  *outSlicing = next;
  for (int c = 0; c < 3; ++c) {
    // Uses the slicing passed in, not the one just chosen for the output. Bin 3 with slicing 2
    // becomes 12, which a maximum of 4 then cuts to 4.
    const uint16_t shifted = static_cast<uint16_t>(static_cast<uint32_t>(values[c]) << std::min<uint8_t>(slicing, 16));
    out[c] = std::min(shifted, bpMax);
  }
}

void LI14_ComputeGainCorrection(const LI14_tsUniformity* u, const uint16_t* thumb, uint32_t* out) {
  constexpr int32_t W = LI14_THUMB_WIDTH, H = LI14_THUMB_HEIGHT;
  uint32_t histogram[50] = {};
  for (int32_t y = 0; y < H; ++y) {
    for (int32_t x = 0; x < W; ++x) {
      uint32_t mx = 0, mn = 0xFFFF;
      for (int32_t dy = -1; dy <= 1; ++dy) {
        // A row outside the thumbnail is replaced by the centre row, while a column outside it is
        // skipped. Either way the centre pixel takes part, so mn and mx are always set.
        const int32_t row = (y + dy < 0 || y + dy >= H) ? y : y + dy;
        for (int32_t dx = -1; dx <= 1; ++dx) {
          if (x + dx < 0 || x + dx >= W) continue;
          const uint32_t v = thumb[row * W + x + dx];
          mx = std::max(mx, v);
          mn = std::min(mn, v);
        }
      }
      // Local minimum over maximum, rounded into 50 bins: 90 against 100 gives bin 45. Low bins
      // mean strong local contrast, and an all-black neighbourhood counts as uniform.
      const uint32_t ratio = mx ? std::min<uint32_t>((mn * 50 + mx / 2) / mx, 49) : 49;
      ++histogram[ratio];
    }
  }
  uint32_t C[50];
  uint32_t running = 0;
  for (int i = 0; i < 50; ++i) {
    running += histogram[i];
    // The cumulative count is scaled by 24, so the 16384 tested below is reached at 683 pixels.
    C[i] = running * 24;
  }
  const uint32_t a = std::min<uint32_t>((uint32_t{u->usLowThreshold} * 49) >> 10, 49);
  const uint32_t b = std::min<uint32_t>((uint32_t{u->usHighThreshold} * 49) >> 10, 49);
  // Too few pixels up to bin a means a uniform picture and no correction gain; enough of them
  // already at bin b means full gain, 1024.
  if (C[a] < 16384) {
    *out = 0;
  } else if (C[b] >= 16384) {
    *out = 1024;
  } else {
    // C never decreases, so C[b] < 16384 <= C[a] proves a > b and the division is valid. With a =
    // 39, b = 34 and the crossing at c = 36, the result is 3072 / 5 = 614.
    uint32_t c = b + 1;
    while (c < a && C[c] < 16384) ++c;
    *out = ((a - c) << 10) / (a - b);
  }
}

void LI14_ApplyTemporalFilterOnBP(uint8_t strength, float exponent, uint16_t gainCorrection, float forcedCoeff,
                                  uint32_t remaining, const uint16_t* estimate, LI14_tsBlackPointRGB* state,
                                  ts_CC_LI14_BlackPointRGB* out) {
  const int32_t k = retention(strength, exponent, forcedCoeff, remaining);
  uint16_t* s[3] = {&state->uiR, &state->uiG, &state->uiB};
  uint16_t* o[3] = {&out->uiR, &out->uiG, &out->uiB};
  for (int c = 0; c < 3; ++c) {
    // The estimate is scaled by the gain correction before filtering, so the history holds
    // corrected values.
    const int64_t e = (int64_t{estimate[c]} * gainCorrection) >> 10;
    // The state has 4 fractional bits, which lets small changes build up over calls. With e = 4,
    // state 0 and k = 179, the state becomes 19 and the rounded output 1; with k = 0 they are 64
    // and 4.
    const int64_t next = ((e << 12) + (int64_t{*s[c]} - 16 * e) * k + 128) >> 8;
    *s[c] = static_cast<uint16_t>(next);
    *o[c] = static_cast<uint16_t>((*s[c] + 8) >> 4);
  }
}

void LI14_ApplyTemporalFilterOnLut(uint8_t strength, float exponent, uint16_t, float forcedCoeff, uint32_t remaining,
                                   int16_t* previous, int16_t* table) {
  const int32_t k = retention(strength, exponent, forcedCoeff, remaining);
  // The outer entries 0 and 4097 are not filtered and keep the values of the current table.
  for (uint32_t i = 1; i <= 4096; ++i) {
    const int32_t l = table[i];
    const int32_t p = previous[i];
    // The sum carries 11 fractional bits: shifted by 8 it is the new history, shifted by 11 the
    // table entry. For l = 192, p = 1024 and k = 179 it is 301696, which stores 1178 and outputs
    // 147.
    const int32_t a = static_cast<int32_t>(int64_t{2048} * l + int64_t{p - 8 * l} * k + 128);
    previous[i] = static_cast<int16_t>(std::clamp(a >> 8, -32768, 32767));
    table[i] = a < -(1 << 26) ? int16_t{-32768} : static_cast<int16_t>(std::min(a >> 11, 32767));
  }
}

void LI14_EstimateParamsUSM(const int16_t* table, uint16_t evBias, ts_CC_LI14_USMWeights* w) {
  // Twice the bias is the table value of a pure exposure gain: 128 for a bias of 64. Entries above
  // it count as amplification, entries below it as compression.
  const int32_t unity = static_cast<uint16_t>(2 * evBias);
  int32_t mn = 0, mx = 0;
  for (uint32_t i = 0; i < LI14_LUT_SIZE; ++i) {
    const int32_t d = unity - table[i];
    mn = std::min(mn, d);
    mx = std::max(mx, d);
  }
  // The floor of 8 prevents a division by zero. The weights stay within 8 to 128: an amplitude of
  // 256 gives 64, and one above 2048 gives 8.
  const int32_t A = mn < -8 ? -mn : 8;
  const int32_t B = mx > 7 ? mx : 8;
  w->uiInvMaxAmplification = static_cast<uint16_t>(A > 2048 ? 8 : std::min(16384 / A, 128));
  w->uiInvMaxCompression = static_cast<uint16_t>(B > 2048 ? 8 : std::min(16384 / B, 128));
}

void LI14_DynamicRangeExpansion(int16_t*, uint32_t) {}

uint64_t QMRCC_LI14_Execute(const QMRCC_LI14_LiveParams* live, const QMRCC_LI14_Inputs* in, QMRCC_LI14_Context* ctx,
                            QMRCC_LI14_Results* res) {
  QMRCC_LI14_LogSaveExecuteIn(live, in, ctx);
  // Only the low 8 bits select the mode, and an unknown value runs both the table and the black
  // points.
  int mode = in->eMode & 0xFF;
  if (mode != LI14_MODE_BLACK_POINTS && mode != LI14_MODE_TABLE && mode != LI14_MODE_RESET &&
      mode != LI14_MODE_TEST_PATTERN)
    mode = LI14_MODE_TABLE_AND_BLACK_POINTS;
  // Reset and test pattern return before the statistics are looked at, so they work without them.
  // Neither touches the temporal history.
  if (mode == LI14_MODE_RESET) {
    QMRCC_LI14_ResetResults(res);
    return 0;
  }
  if (mode == LI14_MODE_TEST_PATTERN) {
    testPattern(ctx, res);
    return 0;
  }

  const QMRCC_LI14_Stats& st = in->stats;
  const bool needsColour = mode != LI14_MODE_TABLE;
  // The table alone needs just the luma histogram. When a required input is absent, the results
  // become neutral and the history stays as it was.
  if (!st.histoY || (needsColour && (!st.histoR || !st.histoG || !st.histoB || !st.thumbY))) {
    QMRCC_LI14_ResetResults(res);
    return 0;
  }
  uint32_t total = 0, largest = 0, saturated = 0;
  uint64_t weighted = 0;
  for (uint32_t i = 0; i < LI14_HISTO_SIZE; ++i) {
    const uint16_t count = st.histoY[i];
    total += count;
    weighted += uint64_t{i} * count;
    largest = std::max<uint32_t>(largest, count);
    saturated += count == 65535;
  }
  if (total == 0) {
    QMRCC_LI14_ResetResults(res);
    return 0;
  }
  // The integer mean bin over 4096 gives a value below 1, which is the position on the luma axis
  // used for the three curves.
  ctx->averageLuma = static_cast<float>(weighted / total) / 4096.0f;

  float c1 = 1, c2 = 1, c3 = 1;
  qmrcc::QMRCC_Interpolate1D(live->fAverageLumaAxis, live->fIntensityCurve, LI14_CURVE_KNOTS, ctx->averageLuma, 1u,
                             &c1);
  qmrcc::QMRCC_Interpolate1D(live->fAverageLumaAxis, live->fThLowCurve, LI14_CURVE_KNOTS, ctx->averageLuma, 1u, &c2);
  qmrcc::QMRCC_Interpolate1D(live->fAverageLumaAxis, live->fThHighCurve, LI14_CURVE_KNOTS, ctx->averageLuma, 1u, &c3);
  ctx->uiIntensity = saturate<uint8_t>(live->ucIntensity * c1, 255.0f);
  ctx->uiThLow = saturate<uint16_t>(live->usThLowScale * c2, 65535.0f);
  ctx->uiThHigh = saturate<uint16_t>(live->usThHighScale * c3, 65535.0f);
  // A bin at the 16-bit ceiling has lost counts and gives −1; a peak of at most a quarter of the
  // range gives 1, and anything between gives 0.
  res->histoSampling = saturated > 0 ? -1 : (largest <= 16384 ? 1 : 0);

  // Both arrays stay unset in black-point mode, which returns before the table stage reads them.
  uint16_t compensation[LI14_COMPENSATION_SIZE];
  uint16_t gain[LI14_GAIN_CURVE_SIZE];
  if (mode != LI14_MODE_BLACK_POINTS) {
    uint16_t invTarget[LI14_INV_TARGET_SIZE];
    uint16_t slopes[LI14_SLOPES_SIZE] = {};
    uint16_t inverse[LI14_INV_TONE_CURVE_SIZE];
    LI14_ComputeAutoExposureCompensation(in->usEVBias, compensation);
    LI14_ComputeInvTarget(live->ucInvTargetMix, invTarget);
    // The array first receives 64 slopes. The integration then replaces them with a 65-knot
    // mapping, so these two calls and the gain computation cannot be reordered.
    LI14_GetTransferFunctionDerivative(in->usToneCurve, compensation, invTarget, st.histoY, total, slopes);
    LI14_IntegrateTransferFunction(ctx->uiThLow, ctx->uiThHigh, slopes);
    LI14_inverseToneCurve(in->usToneCurve, inverse);
    LI14_SwitchSpaceAndComputeGain(in->usToneCurve, inverse, slopes, gain);
  }

  QMRCC_LI14_Temporal& t = ctx->temporal;
  if (mode != LI14_MODE_TABLE) {
    uint16_t estimate[3];
    LI14_EstimateBlackPoints(in, live->usBpCountThreshold, live->usBpMax, live->usBpChromaWeight, in->ucStatsExpEnable,
                             in->bpStatSlicing, &res->bpStatSlicing, estimate);
    LI14_ComputeGainCorrection(&live->uniformity, st.thumbY, &ctx->gainCorrection);
    const float alpha = live->fGainCorrectionSmoothing;
    // A running average truncated to an integer: from 1024 with alpha 0.77 and a new value of 0 it
    // falls to 788. It is computed first because the filter below scales the estimates by it.
    const uint32_t g =
        static_cast<uint32_t>(std::max(0.0f, static_cast<float>(t.prevGainCorrection) * alpha +
                                                 (1.0f - alpha) * static_cast<float>(ctx->gainCorrection)));
    ctx->smoothedGainCorrection = t.prevGainCorrection = g;
    LI14_ApplyTemporalFilterOnBP(live->ucTemporalStrength, 1.0f, static_cast<uint16_t>(g), t.forcedSmoothingCoeff,
                                 t.forcedSmoothingCoeffRemainingDurationBP, estimate, &t.stBlackPointRGB,
                                 &res->stBlackPointRGB);
    if (t.forcedSmoothingCoeffRemainingDurationBP) --t.forcedSmoothingCoeffRemainingDurationBP;
    ts_CC_LI14_BlackPointRGB& bp = res->stBlackPointRGB;
    // Limits only the published values to 12 bits; the filter state keeps its own precision and
    // range.
    bp = {std::min<uint16_t>(bp.uiR, 4095), std::min<uint16_t>(bp.uiG, 4095), std::min<uint16_t>(bp.uiB, 4095)};
    if (mode == LI14_MODE_BLACK_POINTS) return 0;
  }

  // In table mode the smoothed correction is the one left by the last call that handled black
  // points. It is zero after Init, which brings the intensity down to ucIntensityFloor.
  LI14_ScaleGainAndFitSpline(gain, compensation, ctx->uiIntensity, live->ucIntensityFloor,
                             static_cast<uint16_t>(ctx->smoothedGainCorrection), ctx->skynessCorrection,
                             res->pLUTCoeffs);
  LI14_ApplyTemporalFilterOnLut(live->ucTemporalStrength, 1.0f, static_cast<uint16_t>(ctx->smoothedGainCorrection),
                                t.forcedSmoothingCoeff, t.forcedSmoothingCoeffRemainingDurationLUT,
                                t.pPreviousLUTCoeffs, res->pLUTCoeffs);
  if (t.forcedSmoothingCoeffRemainingDurationLUT) --t.forcedSmoothingCoeffRemainingDurationLUT;
  // Measured on the filtered table, before the clamp below narrows the entries to −4096 to 4095.
  LI14_EstimateParamsUSM(res->pLUTCoeffs, in->usEVBias, &res->stUSMWeights);
  for (int16_t& v : res->pLUTCoeffs) v = std::clamp<int16_t>(v, -4096, 4095);
  res->bpStatSlicing = std::min<uint8_t>(res->bpStatSlicing, 4);
  res->stUSMWeights.uiInvMaxAmplification = std::min<uint16_t>(res->stUSMWeights.uiInvMaxAmplification, 32767);
  res->stUSMWeights.uiInvMaxCompression = std::min<uint16_t>(res->stUSMWeights.uiInvMaxCompression, 32767);
  if (mode == LI14_MODE_TABLE) {
    const LI14_tsBlackPointRGB& s = t.stBlackPointRGB;
    // Table mode estimates no black points, so the stored state is published again with the same
    // rounding as in the filter.
    res->stBlackPointRGB = {static_cast<uint16_t>((s.uiR + 8) >> 4), static_cast<uint16_t>((s.uiG + 8) >> 4),
                            static_cast<uint16_t>((s.uiB + 8) >> 4)};
  }
  QMRCC_LI14_LogSaveExecuteOut(ctx, res);
  return 0;
}

// The logging hooks have empty bodies, so the calls from Init, Uninit and Execute have no effect
// on the results.
void QMRCC_LI14_LogVersion(const QMRCC_LI14_Version*) {}
void QMRCC_LI14_LogObj(const QMRCC_LI14_Context*, int) {}
void QMRCC_LI14_LogInit(const QMRCC_LI14_Context*) {}
void QMRCC_LI14_LogUninit(const QMRCC_LI14_Context*) {}
void QMRCC_LI14_LogSaveExecuteIn(const QMRCC_LI14_LiveParams*, const QMRCC_LI14_Inputs*, const QMRCC_LI14_Context*) {}
void QMRCC_LI14_LogSaveExecuteOut(const QMRCC_LI14_Context*, const QMRCC_LI14_Results*) {}
