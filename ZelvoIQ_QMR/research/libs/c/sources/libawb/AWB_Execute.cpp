// The per-frame decision of the white-balance engine: votes or grey world, the brightest-window
// blend, biases, temporal smoothing, forced modes, lock, colour temperature and matrix.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_FixedPoint.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Interpolate.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/AWB_Estimation.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"

namespace {

// Halves go away from zero whatever the floating-point rounding mode: 2.5 gives 3 and −2.5 gives
// −3.
float roundHalfAway(float v) { return v >= 0.0f ? std::floor(v + 0.5f) : std::ceil(v - 0.5f); }

// The clamp comes before the cast because converting an out-of-range float to an integer is
// undefined: −3 becomes 0 and 70000 becomes 65535.
uint16_t toScale(float v) {
  const float r = roundHalfAway(v);
  return static_cast<uint16_t>(std::clamp(r, 0.0f, 65535.0f));
}

void setScales(AWB_tsScales& s, float r, float b) {
  s.usLocalRBScales[0] = toScale(r);
  s.usLocalRBScales[1] = toScale(b);
  s.bIsValid = 1;
}

// The brightest-window method: blends the scales of the brightest grey windows with the standard
// scales and the presets' greys, then protects against implausible moves.
void blendWithBrightestWindows(const QMRCC_AWB_LiveParams* live, QMRCC_AWB_Context* ctx, QMRCC_AWB_Results* res) {
  const AWB_tsPRMLiveParameters& prm = live->stPRMLiveParameters;
  // With no valid source the function returns early, so the results keep the standard scales and
  // the step records stay as Execute cleared them.
  const AWB_tsScales& source = prm.nbStatUsed >= 2 ? ctx->stAverageLumaScales : ctx->stMaxLumaScales;
  if (!source.bIsValid) return;
  float pr = source.usLocalRBScales[0];
  float pb = source.usLocalRBScales[1];
  // The standard scales of this same frame: Execute stores them just before the call, and every
  // protection below pulls back towards them.
  const float sr = ctx->temporal.stStdWBScales.usLocalRBScales[0];
  const float sb = ctx->temporal.stStdWBScales.usLocalRBScales[1];
  ctx->stPRMfullScales = source;
  ctx->stPRMfullScales.bIsValid = 1;

  if (prm.useDistanceClipping) {
    // A zero limit counts as 1. The clipped point stays on the line from the standard scales: from
    // 256/256 to 286/296 the distance is 50, so a limit of 25 gives 271/276.
    const float dmax = prm.maxDistSTDtoPRM ? prm.maxDistSTDtoPRM : 1;
    const float d = std::sqrt((pr - sr) * (pr - sr) + (pb - sb) * (pb - sb));
    if (d > dmax) {
      pr = roundHalfAway(sr + (pr - sr) * dmax / d);
      pb = roundHalfAway(sb + (pb - sb) * dmax / d);
      setScales(ctx->stPRMdistScales, pr, pb);
    }
  }

  // Even coefficients act on red and odd ones on blue; the last pair is a constant offset. Preset
  // 3 comes before preset 2 in the coefficient order, and preset 4 takes no part. With 0.5 on both
  // the window and standard scales and 0 elsewhere, 271 and 256 give 263.5, rounded to 264.
  std::memcpy(ctx->blendCoeffs, prm.blendCoeffs, sizeof(ctx->blendCoeffs));
  const float* c = ctx->blendCoeffs;
  const uint16_t* g0 = ctx->stPresetsList[0].usGreyScales;
  const uint16_t* g1 = ctx->stPresetsList[1].usGreyScales;
  const uint16_t* g2 = ctx->stPresetsList[2].usGreyScales;
  const uint16_t* g3 = ctx->stPresetsList[3].usGreyScales;
  const uint16_t* g5 = ctx->stPresetsList[5].usGreyScales;
  const uint16_t* g6 = ctx->stPresetsList[6].usGreyScales;
  float R = c[0] * pr + c[2] * sr + c[4] * g0[0] + c[6] * g1[0] + c[8] * g3[0] + c[10] * g2[0] + c[12] * g5[0] +
            c[14] * g6[0] + c[16];
  float B = c[1] * pb + c[3] * sb + c[5] * g0[1] + c[7] * g1[1] + c[9] * g3[1] + c[11] * g2[1] + c[13] * g5[1] +
            c[15] * g6[1] + c[17];
  R = roundHalfAway(R);
  B = roundHalfAway(B);
  setScales(ctx->stPRMblendScales, R, B);

  // Red and blue moving the same way from the standard point is refused. From 256/256, a blend of
  // 260/262 returns to 256/256, while 260/250 is kept; a blend equal to the standard on one axis
  // also passes.
  if (prm.useQuadrantProtection && ((R < sr && B < sb) || (R > sr && B > sb))) {
    R = sr;
    B = sb;
    setScales(ctx->stPRMquadrantScales, R, B);
  }

  if (prm.useCCTminClipping || prm.useCCTmaxClipping) {
    const AWB_tsCMInterpolation* cm = &ctx->stCMInterpolation;
    // Signed temperature change caused by the blend. It is computed once, so the maximum check
    // below still judges the blended point even when the minimum check has moved R. Both checks
    // rely on the temperature rising with the red scale.
    const int16_t delta = static_cast<int16_t>(AWB_ColorTemperatureOfRedScale(cm, toScale(R)) - ctx->stdColorTemperature);
    const auto redScaleAtOffset = [&](int32_t offset) {
      return static_cast<float>(AWB_RedScaleOfColorTemperature(
          cm, static_cast<uint16_t>(std::clamp<int32_t>(ctx->stdColorTemperature + offset, 0, 65535))));
    };
    if (prm.useCCTminClipping) {
      const int32_t m = prm.minDeltaCCT;
      // The temperature lookup can show no change although red has dropped; when no drop is
      // allowed, the standard scales are restored here.
      if (sr > R && delta == 0 && m >= 0) {
        ctx->usColorTempMinGr = toScale(sr);
        ctx->stPRMcolorTempScales.bIsValid = 1;
        R = sr;
        B = sb;
      } else if (delta < std::min(m, 0)) {
        // A minimum of zero or more makes the standard red scale itself the limit. Otherwise the
        // limit is the red scale at the standard temperature plus m, capped at sr.
        const float limit = std::min(sr, m >= 0 ? sr : redScaleAtOffset(m));
        ctx->usColorTempMinGr = toScale(limit);
        if (limit > R) {
          // Blue keeps the same share of its move as red. With sr 300, R 200 and limit 250, t is
          // 0.5, so blue going from 200 to 240 stops at 220. Since R < limit ≤ sr, the divisor
          // cannot be zero.
          const float t = std::clamp((sr - limit) / (sr - R), 0.0f, 1.0f);
          B = roundHalfAway(sb + (B - sb) * t);
          R = limit;
          setScales(ctx->stPRMcolorTempScales, limit, B);
        }
      }
    }
    if (prm.useCCTmaxClipping) {
      const int32_t M = prm.maxDeltaCCT;
      if (R > sr && M == 0 && delta == 0) {
        ctx->usColorTempMaxGr = toScale(sr);
        ctx->stPRMcolorTempScales.bIsValid = 1;
        R = sr;
        B = sb;
      } else if (delta > M) {
        // Mirror of the minimum case: the limit is at least sr, so R > limit also guarantees a
        // positive R − sr in the division below.
        const float limit = std::max(sr, M == 0 ? sr : redScaleAtOffset(M));
        ctx->usColorTempMaxGr = toScale(limit);
        if (R > limit) {
          const float t = std::clamp((limit - sr) / (R - sr), 0.0f, 1.0f);
          B = roundHalfAway(sb + (B - sb) * t);
          R = limit;
          setScales(ctx->stPRMcolorTempScales, limit, B);
        }
      }
    }
  }

  res->usWBScales[0] = toScale(R);
  res->usWBScales[1] = toScale(B);
  ctx->stPRMfinalScales = {{res->usWBScales[0], res->usWBScales[1]}, 1};
}

}  // namespace

// Returns −1 before touching anything when a pointer or one of the four statistics planes is null,
// otherwise 0. The order matters: standard scales are fixed before the window blend, biases
// precede smoothing, forced modes override the smoothed result, and limits come last before the
// matrix. The live parameters are not const because the first call may write blend coefficients
// into them.
int32_t QMRCC_AWB_Execute(QMRCC_AWB_LiveParams* live, const QMRCC_AWB_Inputs* in, QMRCC_AWB_Context* ctx,
                          QMRCC_AWB_Results* res) {
  if (!live || !in || !ctx || !res || !in->stats.r || !in->stats.g || !in->stats.b || !in->stats.noSat) return -1;
  QMRCC_AWB_LogSaveExecuteIn(live, in, ctx);
  QMRCC_AWB_Temporal& temporal = ctx->temporal;
  AWB_tsTemporalSmoothing& smoothing = temporal.stTemporalSmoothing;
  // Saved now because the stored results are overwritten at the end of an unlocked call.
  ctx->previousFinalScales[0] = temporal.results.usWBScales[0];
  ctx->previousFinalScales[1] = temporal.results.usWBScales[1];

  const int f = live->ucGlobalFixedPart;
  const uint32_t gain = static_cast<uint32_t>(qmrcc::shiftBy(in->gain, f - 8));
  // Number of fractional bits in the smoothing state's applied and smoothed scales; only the low
  // byte counts.
  const uint32_t k = live->stTemporalSmoothingParameters.ui_k_prec & 0xFF;
  const uint32_t exposure = static_cast<uint32_t>(qmrcc::shiftBy(in->uiFrameExpoTime, f - 16));
  temporal.luxLevel = AWB_ComputeLuxLevel(exposure, gain, in->uiFrameAperture, live->usLuxValues);
  const uint32_t lux = temporal.luxLevel;

  AWB_PrepareStats(live, in, ctx);
  AWB_ComputeGreyVotes(live, lux, ctx);
  AWB_ComputeColorsContributions(live, lux, ctx);
  AWB_PenalyzeCWPatch(live, ctx);
  AWB_tsPrivateResults& priv = ctx->stPrivateResults;
  priv.eIlluminantType = AWB_ComputeIlluminantType(ctx->ucPresetToIlluminantType, ctx->stVotesAndWeightedGrey);
  AWB_ComputeIlluminantScales(live, ctx);
  AWB_ComputeFinalAndGWScales(live, ctx, res);

  const uint8_t best = AWB_FindIndexOfMax(E_CC_NB_AWB_PRESET, priv.uiIlluminantComposition);
  // The compositions are unsigned, so a largest value of zero means that no preset received a
  // share, and the grey-world scales are taken instead.
  const bool greyWorld = priv.uiIlluminantComposition[best] == 0;
  if (greyWorld) {
    res->usWBScales[0] = priv.usGreyWorldScales[0];
    res->usWBScales[1] = priv.usGreyWorldScales[1];
    res->ePreset = 5;
    priv.ucIsGreyworld = 1;
  } else {
    res->ePreset = best;
    priv.ucIsGreyworld = 0;
  }

  // The compensation works from the illuminant composition, which is all zero in the grey-world
  // case.
  if (in->clsCorrection != 2 && !greyWorld) ApplyLSCompensationOnScalesToApply(live, priv.uiIlluminantComposition, res);

  const uint32_t allowGreyWorldGain = live->stTemporalSmoothingParameters.ui_AllowGWGainThresh;
  // Grey world at or above the gain threshold, or a zero scale, is replaced by the last applied
  // scales, or by preset 5's greys when nothing has been applied yet. With k = 4, an applied value
  // of 4800 reads back as 300. If both sources hold a zero, the scales stay as they are.
  if ((greyWorld && gain >= allowGreyWorldGain) || res->usWBScales[0] == 0 || res->usWBScales[1] == 0) {
    const uint32_t* applied = smoothing.usPreviousScalesApplied;
    const uint16_t* reference = ctx->stPresetsList[5].usGreyScales;
    if (applied[0] && applied[1]) {
      // This is still the preset of an earlier call, because the smoothing state receives the new
      // one only further down.
      res->ePreset = smoothing.ePreset;
      res->usWBScales[0] = static_cast<uint16_t>(qmrcc::shiftBy(applied[0], -static_cast<int>(k)));
      res->usWBScales[1] = static_cast<uint16_t>(qmrcc::shiftBy(applied[1], -static_cast<int>(k)));
    } else if (reference[0] && reference[1]) {
      res->usWBScales[0] = reference[0];
      res->usWBScales[1] = reference[1];
    }
  }

  // Recorded after the fallback but before blend and biases; the blend measures its distance and
  // temperature change from these two values.
  temporal.stStdWBScales = {{res->usWBScales[0], res->usWBScales[1]}, 1};
  ctx->stdColorTemperature = AWB_ColorTemperatureOfRedScale(&ctx->stCMInterpolation, res->usWBScales[0]);
  res->usFdSkinScales[0] = res->usFdSkinScales[1] = 0;
  res->usFdGrayScales[0] = res->usFdGrayScales[1] = 0;

  AWB_tsPRMLiveParameters& prm = live->stPRMLiveParameters;
  // Only the first call fills the coefficients, from the default tables at this frame's
  // temperature and lux. They remain in the live parameters for later calls, so the temperature
  // has to be computed before this point.
  if (ctx->isFirstCall == 1 && prm.usePRM) {
    const QMRCC_AWB_QueryParams* q = QMRCC_AWB_getDefaultQueryParams();
    qmrcc::QMRCC_Interpolate2D(q->uiCtControlForBlend, q->uiLuxControlForBlend, &q->fBlendTable[0][0][0], 4u, 4u,
                               uint32_t{ctx->stdColorTemperature}, lux, D_AWB_PRM_NB_BLENDING_COEFFS, prm.blendCoeffs);
  }

  // Cleared on every frame, so a step that does not run leaves an invalid record instead of the
  // previous frame's scales.
  const AWB_tsScales cleared{{0, 0}, 0};
  ctx->stPRMfullScales = ctx->stPRMdistScales = ctx->stPRMblendScales = cleared;
  ctx->stPRMquadrantScales = ctx->stPRMcolorTempScales = ctx->stPRMfinalScales = cleared;
  ctx->usColorTempMinGr = ctx->usColorTempMaxGr = 0;
  if (prm.usePRM) blendWithBrightestWindows(live, ctx, res);

  bool smooth = true;
  smoothing.ePreset = res->ePreset;
  if (greyWorld) {
    // Grey-world scales get no tuning bias and are smoothed only below the gain threshold.
    smooth = gain < allowGreyWorldGain;
  } else {
    for (int c = 0; c < 2; ++c) {
      // A bias that would bring the scale to zero or below is dropped: 300 with −20 gives 280, but
      // 10 with −20 stays 10.
      const int32_t biased = static_cast<int16_t>(res->usWBScales[c]) + live->cAdditiveTuningBias[c];
      if (biased > 0) res->usWBScales[c] = static_cast<uint16_t>(biased);
    }
  }

  if (smooth && in->ucServo) {
    // A zero smoothed scale marks an empty history. It is seeded from this frame, whose scales go
    // out unsmoothed; with k = 4, a scale of 300 is stored as 4800.
    if (smoothing.usPreviousScalesSmoothed[0] == 0 || smoothing.usPreviousScalesSmoothed[1] == 0) {
      smoothing.usPreviousGreyWorldScales[0] = priv.usGreyWorldScales[0];
      smoothing.usPreviousGreyWorldScales[1] = priv.usGreyWorldScales[1];
      for (int c = 0; c < 2; ++c) {
        smoothing.usPreviousEstimatedScales[c] = res->usWBScales[c];
        const uint32_t seeded = static_cast<uint32_t>(qmrcc::shiftBy(res->usWBScales[c], static_cast<int>(k)));
        smoothing.usPreviousScalesApplied[c] = seeded;
        smoothing.usPreviousScalesSmoothed[c] = seeded;
      }
    } else {
      // Copied first because the smoothing writes its output into the same result array.
      const uint16_t estimated[2] = {res->usWBScales[0], res->usWBScales[1]};
      AWB_ApplyTemporalSmoothing(temporal.forcedSmoothingCoeffRemainingDuration, gain, priv.usGreyWorldScales,
                                 estimated, &smoothing, res->usWBScales, live->stTemporalSmoothingParameters, 1.0f,
                                 temporal.forcedSmoothingCoeff);
      // Counts down only on frames that really smooth; seeding frames and frames with the servo
      // off do not use up the forced duration.
      if (temporal.forcedSmoothingCoeffRemainingDuration) --temporal.forcedSmoothingCoeffRemainingDuration;
    }
  }

  // Moves the scales from 8 fractional bits to the live table's fixed part: with f = 10, 256
  // becomes 1024. It precedes the forced modes, whose values are taken as given.
  for (int c = 0; c < 2; ++c) res->usWBScales[c] = static_cast<uint16_t>(qmrcc::shiftBy(res->usWBScales[c], f - 8));

  bool forcedTemperatureFound = false;
  switch (in->eMode) {
    case QMRCC_AWB_MODE_FORCED_TEMPERATURE:
      res->ePreset = in->eForcedPreset;
      for (uint32_t i = 0; i < D_AWB_NB_FORCED_TEMPS; ++i) {
        // Only an exact match counts. Without one, the estimated scales stay and the temperature
        // is interpolated from them.
        if (ctx->usForcedTempValues[i] != in->usForcedColorTemperature) continue;
        res->usWBScales[0] = ctx->usForcedTempScaleGr[i];
        res->usWBScales[1] = ctx->usForcedTempScaleGb[i];
        forcedTemperatureFound = true;
        break;
      }
      break;
    case QMRCC_AWB_MODE_FORCED_PRESET:
      res->ePreset = in->eForcedPreset;
      // A preset past the table keeps the estimated scales.
      if (in->eForcedPreset < E_CC_NB_AWB_PRESET) {
        res->usWBScales[0] = ctx->stPresetsList[in->eForcedPreset].usGreyScales[0];
        res->usWBScales[1] = ctx->stPresetsList[in->eForcedPreset].usGreyScales[1];
      }
      break;
    case QMRCC_AWB_MODE_FORCED_SCALES:
      res->ePreset = in->eForcedPreset;
      res->usWBScales[0] = in->usForcedWBScales[0];
      res->usWBScales[1] = in->usForcedWBScales[1];
      break;
    default:
      break;
  }

  // Placed after the mode switch so that forced scales pass through the limits too.
  AWB_SatScales(res, ctx);

  if (in->forceIdentityCM) {
    // 512 stands for 1.0, on the diagonal entries 0, 4 and 8.
    for (int i = 0; i < 9; ++i) res->colorMatrix[i] = (i % 4 == 0) ? 512 : 0;
  } else {
    AWB_Interpolate(res->usWBScales[0], static_cast<uint16_t>(gain >> 8), &ctx->stCMInterpolation,
                    &res->colorTemperature, res->colorMatrix);
  }
  // Reports exactly the requested temperature instead of the one interpolated from its red scale.
  if (forcedTemperatureFound) res->colorTemperature = in->usForcedColorTemperature;

  // While locked, the caller gets the last stored results, but the steps above have still run, so
  // the lux level and smoothing state keep moving.
  if (in->isLocked) {
    *res = temporal.results;
  } else {
    temporal.results = *res;
  }

  QMRCC_AWB_LogSaveExecuteOut(ctx, res);
  ctx->isFirstCall = 0;
  return 0;
}
