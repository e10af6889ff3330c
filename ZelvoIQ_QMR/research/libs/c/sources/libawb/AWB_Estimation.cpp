/*
 * Estimates the red and blue white-balance scales from a grid of window statistics.
 * AWB_PrepareStats comes first, since it fills the corrected per-window scales in the context that
 * the voting and averaging functions read. Grey and colour votes per preset are then turned into
 * weights and blended into final scales, which are refined by averaging the windows close to them.
 * Further functions bias, limit and smooth the scales and derive colour temperature and matrix
 * from the red one. A scale is green divided by the channel in fixed point, and a zero stands for
 * no estimate.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/AWB_Estimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_FixedPoint.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Interpolate.h"

using qmrcc::roundedDiv;
using qmrcc::shiftBy;

namespace {

using u128 = unsigned __int128;

constexpr uint32_t kAperture = 2007;

constexpr uint16_t sat16(uint64_t v) { return static_cast<uint16_t>(v > 65535 ? 65535 : v); }

// round(√q) for q = 0..511.
constexpr std::array<uint8_t, 512> makeSqrtTable() {
  std::array<uint8_t, 512> t{};
  for (uint32_t q = 0; q < 512; ++q) {
    // Counts k up while (k + 0.5)² is still within q, in integers by multiplying both sides by 4.
    // For q = 6 the limit is 24, so 9 passes and 25 stops at k = 2; for q = 7 the limit is 28 and
    // k becomes 3.
    uint32_t k = 0;
    while ((2 * k + 1) * (2 * k + 1) <= 4 * q) ++k;  // (k + 0.5)² ≤ q
    t[q] = static_cast<uint8_t>(k);
  }
  return t;
}
constexpr std::array<uint8_t, 512> ucSqrtTable = makeSqrtTable();

// The grey-world coordinate of a scale pair.
struct GreyWorldLine {
  int64_t slope;
  uint32_t shift;
  int64_t min;
  int64_t max;
  int64_t mid;

  explicit GreyWorldLine(const QMRCC_AWB_Context* ctx)
      : slope(ctx->usGWSlope),
        shift(std::min<uint32_t>(ctx->usGWSlopeShift, 15)),
        min(ctx->usGWYinterceptMin),
        max(ctx->usGWYinterceptMax),
        mid((ctx->usGWYinterceptMin + ctx->usGWYinterceptMax) >> 1) {}

  // Computes b + r * slope / 2^shift, rounded. b is scaled up first so that one right shift serves
  // both terms. With slope 512 and shift 9, r = 300 and b = 400 give (153600 + 204800 + 256) >> 9
  // = 700.
  int64_t y(uint32_t r, uint32_t b) const {
    const int64_t half = shift ? (int64_t{1} << (shift - 1)) : 0;
    return (static_cast<int64_t>(r) * slope + (static_cast<int64_t>(b) << shift) + half) >> shift;
  }
  // Both bounds are exclusive, so a value equal to min or max is outside.
  bool inside(int64_t v) const { return min < v && v < max; }
};

// Rotated-ellipse test of the grey masks and the hue mask, exact in 128 bits whatever the table.
struct Ellipse {
  int32_t width, height;
  int64_t sin, cos;
  uint64_t sqrB47;
  u128 ratio31;
  bool usable;

  // Precomputes b² with 47 fractional bits and b²/a² with 31, so that contains() needs no
  // division. Half axes a = 20 and b = 10 give a ratio of 0.25, stored as 536870912. A zero a
  // would divide by zero, so it marks the ellipse unusable and contains() then rejects every
  // point.
  Ellipse(uint8_t maskWidth, uint8_t maskHeight, uint8_t a, uint8_t b, int32_t s, int32_t c)
      : width(maskWidth), height(maskHeight), sin(s), cos(c), sqrB47(0), ratio31(0), usable(a != 0) {
    const uint64_t b2 = static_cast<uint64_t>(b) * b;
    sqrB47 = b2 << 47;
    if (usable) ratio31 = ((static_cast<u128>(b2) << 48) / (static_cast<uint64_t>(a) * a)) >> 17;
  }

  bool contains(int32_t dx, int32_t dy) const {
    // The box is half-open: with width 20, dx = -20 passes and dx = 20 is rejected.
    if (!usable || dx < -width || dx >= width || dy < -height || dy >= height) return false;
    // Rotates the offset into the ellipse's axes. With sine and cosine in 23 fractional bits, u
    // and v keep 8, and their squares 16.
    const int64_t u = (cos * dx - sin * dy + 16384) >> 15;
    const int64_t v = (sin * dx + cos * dy + 16384) >> 15;
    // Tests v² + u² * b²/a² < b². The 31 bits added here and the 16 of the squares match the 47
    // bits of sqrB47; a point exactly on the border is outside.
    const u128 lhs = static_cast<u128>(static_cast<uint64_t>(v * v)) << 31;
    return lhs + static_cast<u128>(static_cast<uint64_t>(u * u)) * ratio31 < sqrB47;
  }
};

// A gain of `frac` fractional bits applied to a scale, rounded.
uint16_t applyShadingGain(uint16_t gain, uint16_t scale, uint8_t frac) {
  // Doubling the product and adding 2^frac rounds to nearest with one shift. A gain of 384 with 8
  // fractional bits (1.5) on a scale of 300 gives (230400 + 256) >> 9 = 450.
  const uint64_t v = static_cast<uint64_t>(gain) * scale * 2 + shiftBy(1, frac);
  return sat16(shiftBy(v, -(static_cast<int>(frac) + 1)));
}

// Raises a vote to a small power. An exponent of 0 gives 1 even for a zero vote, so the votes then
// no longer influence the blend.
u128 voteWeight(uint64_t v, uint32_t exponent) {
  u128 w = 1;
  for (uint32_t e = 0; e < exponent; ++e) w *= v;
  return w;
}

// Rounds halves up: a sum of 7 over 2 gives (2 + 14) / 4 = 4. A zero count gives 0, which
// AWB_ComputeFinalAndGWScales reads as no estimate.
uint16_t roundedAverage(u128 sum, u128 count) {
  if (count == 0) return 0;
  const u128 v = (count + 2 * sum) / (2 * count);
  return static_cast<uint16_t>(v > 65535 ? 65535 : v);
}

}  // namespace

// Limits the configured window counts to the compile-time maxima. Windows are indexed as y *
// nbWinX + x with this limited width, so every function must take its grid from here.
AWB_tsGrid AWB_GetGrid(const QMRCC_AWB_LiveParams* live) {
  return {std::min<uint32_t>(live->ucStatistics_NbWinX, D_CC_AWB_NB_WINDOWS_X),
          std::min<uint32_t>(live->ucStatistics_NbWinY, D_CC_AWB_NB_WINDOWS_Y)};
}

// The result falls as exposure time times gain grows, and is capped at the last lux control point.
// Zero inputs count as 1, which keeps the divisor nonzero.
uint32_t AWB_ComputeLuxLevel(uint32_t exposureTime, uint32_t gain, uint32_t aperture, const uint16_t* luxValues) {
  const uint32_t g = gain ? gain : 1;
  uint32_t e = exposureTime ? exposureTime : 1;
  const uint32_t a = aperture ? aperture : 1;
  // Keeps e * g within 32 bits. The cap is at least 1 because g itself fits in 32 bits.
  e = std::min(e, 0xFFFFFFFFu / g);
  // 2700 is the largest aperture whose product still fits: 2700 * 1590320 is 4293864000, while
  // 2701 would exceed 4294967295.
  const uint32_t lux = std::min(a, 2700u) * 1590320u / (e * g);
  return std::min<uint32_t>(lux, luxValues[D_AWB_TEMP_LUX_NB - 1]);
}

uint32_t AWB_ComputeLuxLevelForFrame(uint32_t exposureTime, uint32_t gain, const QMRCC_AWB_LiveParams* live) {
  const int f = live->ucGlobalFixedPart;
  // Exposure time and gain are shifted to suit the global fixed part: with f = 8 the time loses 8
  // bits and the gain stays unchanged.
  const uint32_t e = static_cast<uint32_t>(shiftBy(exposureTime, f - 16));
  const uint32_t g = static_cast<uint32_t>(shiftBy(gain, f - 8));
  return AWB_ComputeLuxLevel(e, g, kAperture, live->usLuxValues);
}

// Keeps the largest luminances in ascending order, each with its window index. The return value is
// the position only for an insertion between existing entries; it is -1 when the value goes to
// either end or is dropped. lumMin and lumMax must match the list, or start as AWB_PrepareStats
// sets them.
int32_t AWB_insertLumInSortedArray(AWB_stSortedLuminances* list, uint32_t lum, uint16_t index) {
  const uint32_t capacity = std::min<uint32_t>(list->nbStatUsed, D_AWB_PRM_NB_LUM_MAX);
  uint32_t n = std::min<uint32_t>(list->nbSortedLum, capacity);
  if (capacity == 0) return -1;
  auto dropSmallest = [&] {
    for (uint32_t k = 1; k < n; ++k) {
      list->lumArray[k - 1] = list->lumArray[k];
      list->lumIndices[k - 1] = list->lumIndices[k];
    }
    --n;
  };
  int32_t position = -1;
  if (lum > list->lumMax) {
    if (n == capacity) dropSmallest();
    list->lumArray[n] = lum;
    list->lumIndices[n] = index;
    ++n;
    list->lumMax = lum;
  } else if (lum <= list->lumMin) {
    // A full list has no room for a value at or below its minimum.
    if (n == capacity) return -1;
    for (uint32_t k = n; k > 0; --k) {
      list->lumArray[k] = list->lumArray[k - 1];
      list->lumIndices[k] = list->lumIndices[k - 1];
    }
    list->lumArray[0] = lum;
    list->lumIndices[0] = index;
    ++n;
    list->nbSortedLum = static_cast<uint8_t>(n);
    list->lumMin = lum;
    return -1;
  } else {
    // The value lies above lumMin, so pos is at least 1 and the decrement below cannot wrap.
    // Inserting 25 into a full {10, 20, 30} finds pos 2; dropping 10 moves it to 1, and the list
    // becomes {20, 25, 30}.
    uint32_t pos = static_cast<uint32_t>(std::lower_bound(list->lumArray, list->lumArray + n, lum) - list->lumArray);
    if (n == capacity) {
      dropSmallest();
      --pos;
    }
    for (uint32_t k = n; k > pos; --k) {
      list->lumArray[k] = list->lumArray[k - 1];
      list->lumIndices[k] = list->lumIndices[k - 1];
    }
    list->lumArray[pos] = lum;
    list->lumIndices[pos] = index;
    ++n;
    position = static_cast<int32_t>(pos);
  }
  list->nbSortedLum = static_cast<uint8_t>(n);
  list->lumMin = list->lumArray[0];
  list->lumMax = list->lumArray[n - 1];
  return position;
}

// Makes one pass over the windows to store statistics, local scales and shading-corrected scales,
// and ranks candidate windows by luminance. The list then yields either the brightest window's
// scales or the average over the ranked windows.
void AWB_PrepareStats(const QMRCC_AWB_LiveParams* live, const QMRCC_AWB_Inputs* in, QMRCC_AWB_Context* ctx) {
  const AWB_tsPRMLiveParameters& prm = live->stPRMLiveParameters;
  const AWB_tsGrid grid = AWB_GetGrid(live);
  uint32_t nb = prm.nbStatUsed;
  // A configured count of zero is taken as 1, which selects the single brightest window at the
  // end.
  nb = nb == 0 ? 1 : std::min<uint32_t>(nb, D_AWB_PRM_NB_LUM_MAX);
  AWB_stSortedLuminances& list = ctx->stSortedLuminances;
  list.nbSortedLum = 0;
  list.nbStatUsed = static_cast<uint8_t>(nb);
  // Inverted starting bounds: the first nonzero luminance exceeds lumMax and is appended, while a
  // zero one goes in at the front.
  list.lumMin = 0xFFFFFFFFu;
  list.lumMax = 0;

  const GreyWorldLine line(ctx);
  const int precision = live->ucRawDataPrecision;
  // With 12-bit raw data the threshold moves up 4 bits and the offset moves down 4 bits.
  const uint64_t underExposure = shiftBy(live->usStatisticsUnderExposureThreshold, 16 - precision);
  const uint64_t offset = std::min<uint64_t>(shiftBy(live->usOffset, 8 - precision), 65535);
  const int fixedPart = live->ucGlobalFixedPart;

  // At least 1, so the divisions hold for an empty grid; the loops use the unadjusted counts and
  // then do not run.
  const uint32_t nx = std::max<uint32_t>(grid.nbWinX, 1);
  const uint32_t ny = std::max<uint32_t>(grid.nbWinY, 1);
  // Map cells (mw, mh) divide the whole image and statistics windows (ww, wh) divide the cropped
  // window, both in units of two pixels.
  const uint32_t mw = std::max<uint32_t>((live->imgSize.width / 2) / nx, 1);
  const uint32_t mh = std::max<uint32_t>((live->imgSize.height / 2) / ny, 1);
  const uint32_t ww = (in->geometry.window.width / 2u) / nx;
  const uint32_t wh = (in->geometry.window.height / 2u) / ny;
  const QMRCC_AWB_CLSMaps* inputMaps = in->clsMaps;
  // Mode 2 needs the maps passed with the inputs; when they are null the local scales are copied
  // uncorrected.
  const uint32_t correction = (in->clsCorrection == 2 && inputMaps == nullptr) ? 0 : in->clsCorrection;

  for (uint32_t y = 0; y < grid.nbWinY; ++y) {
    for (uint32_t x = 0; x < grid.nbWinX; ++x) {
      const uint32_t i = y * grid.nbWinX + x;
      // Turns the unsaturated share, in 1/65536, into a saturated percentage rounded down: noSat =
      // 49152 gives 16384 * 200 >> 17 = 25.
      uint32_t sp = ((65536u - in->stats.noSat[i]) * 200u) >> 17;
      const auto removeOffset = [&](uint16_t v) { return static_cast<uint16_t>(v > offset ? v - offset : 0); };
      const uint16_t R = removeOffset(in->stats.r[i]);
      const uint16_t G = removeOffset(in->stats.g[i]);
      const uint16_t B = removeOffset(in->stats.b[i]);
      ctx->pstStatistics[i] = {R, G, B, static_cast<uint16_t>(sp)};

      AWB_tsScales& local = ctx->pstLocalScales[i];
      const uint32_t brightest = std::max({R, G, B});
      // A window is valid if green over red and green over blue stay below their limits, its
      // brightest channel reaches the exposure threshold and few enough of its pixels are
      // saturated. The zero tests also guard the divisions below.
      if (R != 0 && B != 0 && uint64_t{ctx->usRedSaturationThreshold} * R > G &&
          uint64_t{ctx->usBlueSaturationThreshold} * B > G && brightest >= underExposure &&
          sp <= live->usStatisticsMaxSaturatedBayersThreshold) {
        const uint64_t shifted = shiftBy(G, fixedPart);
        local = {{sat16(roundedDiv(shifted, R)), sat16(roundedDiv(shifted, B))}, 1};
      } else {
        local = {{0, 0}, 0};
      }

      AWB_tsScales& corrected = ctx->pstLocalScales_ColoredLS_corr[i];
      if (correction == 2) {
        // With flip, row 0 reads map row 29; with mirror, column 0 reads map column 44. The stride
        // is the fixed maximum width, not the current grid's.
        const uint32_t j = (in->geometry.flip ? 29 - y : y) * D_CC_AWB_NB_WINDOWS_X +
                           (in->geometry.mirror ? 44 - x : x);
        corrected = {{applyShadingGain(inputMaps->r[j], local.usLocalRBScales[0], inputMaps->frac),
                      applyShadingGain(inputMaps->b[j], local.usLocalRBScales[1], inputMaps->frac)},
                     local.bIsValid};
      } else if (correction == 1) {
        // Finds the window's corner in the full image, reflects it if needed and picks the map
        // cell holding it. With ww = 20, mw = 40, nx = 45 and a halved start of 450, window 10
        // lies at 650, in column 16; mirrored it lies at 1149, in column 28.
        int64_t px = static_cast<int64_t>(ww) * x + in->geometry.window.xStart / 2;
        int64_t py = static_cast<int64_t>(wh) * y + in->geometry.window.yStart / 2;
        if (in->geometry.mirror) px = static_cast<int64_t>(nx) * mw - 1 - px;
        if (in->geometry.flip) py = static_cast<int64_t>(ny) * mh - 1 - py;
        // Positions outside the image are held to the border cells.
        const uint32_t column = std::min<uint32_t>(static_cast<uint32_t>(std::max<int64_t>(px, 0)) / mw, nx - 1);
        const uint32_t row = std::min<uint32_t>(static_cast<uint32_t>(std::max<int64_t>(py, 0)) / mh, ny - 1);
        const uint32_t j = row * nx + column;
        corrected = {{applyShadingGain(live->clsMaps.r[j], local.usLocalRBScales[0], live->clsMaps.frac),
                      applyShadingGain(live->clsMaps.b[j], local.usLocalRBScales[1], live->clsMaps.frac)},
                     local.bIsValid};
      } else if (correction == 0) {
        corrected = local;
      }

      if (!prm.usePRM || !corrected.bIsValid || corrected.usLocalRBScales[1] <= ctx->usGWBlueMin ||
          corrected.usLocalRBScales[0] == 0)
        continue;
      // The gain has 8 fractional bits and never falls below 256, that is 1.0. The luminance
      // inherits these bits, which is why the limits it is compared with are shifted by 8.
      const uint64_t lls = prm.useLLSmap ? std::max<uint32_t>(ctx->stPRMInitParameters.llsMap[i], 256) : 256;
      if (prm.useLLSmap && prm.useSatAfterLLS) {
        const uint64_t limit = static_cast<uint64_t>(prm.satAfterLLS) << 8;
        if (G * lls >= limit || R * lls >= limit || B * lls >= limit) {
          // If any channel reaches the limit once the gain is applied, the whole window counts as
          // fully saturated.
          sp = 100;
          ctx->pstStatistics[i].usSaturatedBayerPercentage = 100;
        }
      }
      // Cleared before the saturation test, so a window rejected there is left with a luminance of
      // 0.
      ctx->statsLuma[i] = 0;
      ctx->statsSat[i] = static_cast<uint8_t>(sp);
      if (sp > (prm.satBayerPercentageMax & 0xFFFF)) continue;
      const uint64_t base = prm.useRGBluma ? (uint64_t{R} * prm.lumaCoeffs[0] + uint64_t{G} * prm.lumaCoeffs[1] +
                                              uint64_t{B} * prm.lumaCoeffs[2] + 128) >> 8
                                           : G;
      const uint64_t luma = base * lls;
      ctx->statsLuma[i] = static_cast<uint32_t>(luma);
      if (luma < (uint64_t{prm.lumaThresholdMin} << 8) || luma > (uint64_t{prm.lumaThresholdMax} << 8)) continue;
      const int64_t gy = line.y(corrected.usLocalRBScales[0], corrected.usLocalRBScales[1]);
      // Only windows close enough to the middle of the grey-world band may enter the ranking.
      if (line.inside(gy) && std::llabs(gy - line.mid) <= static_cast<int64_t>(prm.uiMaxGWCheck))
        AWB_insertLumInSortedArray(&list, static_cast<uint32_t>(std::min<uint64_t>(luma, 0xFFFFFFFFu)),
                                   static_cast<uint16_t>(i));
    }
  }

  // Both flags are cleared before the early exits, so results of an earlier call never pass as
  // current.
  ctx->stMaxLumaScales.bIsValid = 0;
  ctx->stAverageLumaScales.bIsValid = 0;
  if (!prm.usePRM) return;
  const uint32_t n = list.nbSortedLum;
  if (n == 0) {
    ctx->GW_check = 0;
  } else if (nb == 1) {
    // The list is ascending, so its last entry is the brightest window.
    const uint16_t j = list.lumIndices[n - 1];
    ctx->stMaxLumaScales = ctx->pstLocalScales_ColoredLS_corr[j];
    ctx->usMaxLumaPos[0] = static_cast<uint16_t>(j % nx);
    ctx->usMaxLumaPos[1] = static_cast<uint16_t>(j / nx);
    const AWB_tsScales& s = ctx->stMaxLumaScales;
    ctx->GW_check = static_cast<uint32_t>(std::llabs(line.y(s.usLocalRBScales[0], s.usLocalRBScales[1]) - line.mid));
  } else {
    uint64_t sumR = 0, sumB = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const AWB_tsScales& s = ctx->pstLocalScales_ColoredLS_corr[list.lumIndices[k]];
      sumR += s.usLocalRBScales[0];
      sumB += s.usLocalRBScales[1];
    }
    AWB_tsScales& avg = ctx->stAverageLumaScales;
    avg.usLocalRBScales[0] = sat16(roundedDiv(sumR, n));
    avg.usLocalRBScales[1] = sat16(roundedDiv(sumB, n));
    const int64_t gy = line.y(avg.usLocalRBScales[0], avg.usLocalRBScales[1]);
    avg.bIsValid = line.inside(gy) ? 1 : 0;
    ctx->GW_check = static_cast<uint32_t>(std::llabs(gy - line.mid));
  }
}

// A step function of lux with a short ramp after each control point. The ramp covers the first
// fifth of an interval: with points 100 and 200 and weights 10 and 20, lux 110 is interpolated
// between the two, while lux 150 already gives 20. The points in L must ascend.
uint8_t ComputeWeight(uint32_t lux, const uint16_t* L, const uint8_t* W) {
  constexpr uint32_t last = D_AWB_TEMP_LUX_NB - 1;
  if (L[last] <= lux) return W[last];
  // The return above ensures that some L[k] exceeds lux, so this search ends. If k is 0, lo is
  // above lux, the ramp is skipped and W[k - 1] is not read.
  uint32_t k = 0;
  while (!(L[k] > lux)) ++k;
  const uint32_t lo = k == 0 ? L[0] : L[k - 1];
  const uint32_t t = lo + static_cast<uint32_t>(std::trunc((L[k] - lo) * 0.2));
  if (lo < lux && lux < t) {
    const uint32_t keys[2] = {lo, t};
    const uint8_t values[2] = {W[k - 1], W[k]};
    uint8_t out = W[k];
    qmrcc::QMRCC_Interpolate1D(keys, values, 2, lux, 1, &out);
    return out;
  }
  return W[k];
}

// Builds an ellipse for each enabled preset, marks the valid windows falling inside it, then
// derives the preset's grey vote and mean scales from the marks.
void AWB_ComputeGreyVotes(const QMRCC_AWB_LiveParams* live, uint32_t lux, QMRCC_AWB_Context* ctx) {
  const AWB_tsGrid grid = AWB_GetGrid(live);
  const uint32_t windows = grid.nbWinX * grid.nbWinY;
  std::array<std::optional<Ellipse>, E_CC_NB_AWB_PRESET> ellipses;
  for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
    const AWB_tsPreset& preset = ctx->stPresetsList[p];
    if (!preset.usEnable) continue;
    const AWB_tsGreyMask& m = preset.stGreyMask;
    ellipses[p].emplace(m.ucMaskWidth, m.ucMaskHeight, m.ucEllipseHalfWidth,
                                           m.ucEllipseHalfHeight, m.iSinA_24bit_0s23, m.iCosA_24bit_0s23);
    // These context fields mirror the mask's parameters; the test below works from the Ellipse
    // objects instead.
    AWB_tsQFncParams& q = ctx->pstQFncParams[p];
    q.iMainAxisRadius_8u0 = m.ucEllipseHalfWidth;
    q.iSecondaryAxisRadius_8u0 = m.ucEllipseHalfHeight;
    q.uiSqr_secondaryAxisRaduis_16u47 = ellipses[p]->sqrB47;
    q.uiSqr__secondary_div_main_0u31 = static_cast<uint32_t>(ellipses[p]->ratio31);
    q.iSinA_24bit_0s23 = m.iSinA_24bit_0s23;
    q.iCosA_24bit_0s23 = m.iCosA_24bit_0s23;
    q.ssMaskMinusWidthHalf = static_cast<int16_t>(-m.ucMaskWidth);
    q.ssMaskMinusHeightHalf = static_cast<int16_t>(-m.ucMaskHeight);
    q.ssMaskWidthMinusWidthHalf = m.ucMaskWidth;
    q.ssMaskHeightMinusHeightHalf = m.ucMaskHeight;
  }
  std::fill(ctx->puctInclusionTable, ctx->puctInclusionTable + windows, uint16_t{0});
  for (uint32_t i = 0; i < windows; ++i) {
    const AWB_tsScales& s = ctx->pstLocalScales_ColoredLS_corr[i];
    if (!s.bIsValid) continue;
    for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
      if (!ellipses[p]) continue;
      const uint16_t* grey = ctx->stPresetsList[p].usGreyScales;
      const int32_t dx = static_cast<int32_t>(s.usLocalRBScales[0]) - grey[0];
      // Blue is subtracted the other way round from red, so the vertical axis is reversed; the hue
      // mask uses the same convention, and the rotation angle depends on it.
      const int32_t dy = static_cast<int32_t>(grey[1]) - s.usLocalRBScales[1];
      // Bit p of a window's 16-bit entry stands for preset p, and a window may belong to several
      // presets.
      if (ellipses[p]->contains(dx, dy)) ctx->puctInclusionTable[i] |= static_cast<uint16_t>(1u << p);
    }
  }
  for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
    const AWB_tsPreset& preset = ctx->stPresetsList[p];
    uint64_t count = 0, sumR = 0, sumB = 0;
    if (preset.usEnable && preset.usGreyScales[0] && preset.usGreyScales[1] && windows) {
      for (uint32_t i = 0; i < windows; ++i) {
        if (!(ctx->puctInclusionTable[i] & (1u << p))) continue;
        ++count;
        sumR += ctx->pstLocalScales_ColoredLS_corr[i].usLocalRBScales[0];
        sumB += ctx->pstLocalScales_ColoredLS_corr[i].usLocalRBScales[1];
      }
      // Scaling count and sums alike leaves the averages unchanged and makes the vote twelve times
      // larger: 50 windows at lux weight 2 vote 1200.
      count *= 12;
      sumR *= 12;
      sumB *= 12;
    }
    AWB_tsVotesAndWeightedGrey& v = ctx->stVotesAndWeightedGrey[p];
    v.uiVoteGrey = uint64_t{ComputeWeight(lux, live->usLuxValues, live->ucLuxWeights[p][0])} * count;
    if (count) {
      v.usWeightedGrey[0] = sat16(roundedDiv(sumR, count));
      v.usWeightedGrey[1] = sat16(roundedDiv(sumB, count));
    } else {
      // With no window inside, the vote is 0 and the preset's own grey stands in, so the later
      // blend still has a usable target if the exponent is 0.
      v.usWeightedGrey[0] = preset.usGreyScales[0];
      v.usWeightedGrey[1] = preset.usGreyScales[1];
    }
  }
}

// For each preset and colour, adds the mask's centre weight once per valid window near the
// colour's scales, then multiplies the sum by a lux weight. It needs the corrected scales but not
// the grey votes.
void AWB_ComputeColorsContributions(const QMRCC_AWB_LiveParams* live, uint32_t lux, QMRCC_AWB_Context* ctx) {
  const AWB_tsGrid grid = AWB_GetGrid(live);
  const uint32_t windows = grid.nbWinX * grid.nbWinY;
  for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
    const AWB_tsPreset& preset = ctx->stPresetsList[p];
    for (uint32_t c = 0; c < E_AWB_NB_COLORS; ++c) {
      const AWB_tsColorMask& mask = live->stColorMasksList[p * E_AWB_NB_COLORS + c];
      const uint16_t cr = preset.usColorScales[2 * c];
      const uint16_t cb = preset.usColorScales[2 * c + 1];
      uint64_t contribution = 0;
      if (preset.usEnable && cr && cb && mask.ucMaskWidth && mask.ucMaskHeight) {
        // Reciprocals with 24 fractional bits, so the window loop multiplies instead of dividing;
        // the zero-size masks were excluded above.
        const uint64_t iw = 0x1000000u / mask.ucMaskWidth;
        const uint64_t ih = 0x1000000u / mask.ucMaskHeight;
        const uint32_t w = static_cast<uint8_t>(mask.cCenterWeight);
        for (uint32_t i = 0; i < windows; ++i) {
          const AWB_tsScales& s = ctx->pstLocalScales_ColoredLS_corr[i];
          if (!s.bIsValid) continue;
          const uint32_t dr = static_cast<uint32_t>(std::abs(static_cast<int32_t>(s.usLocalRBScales[0]) - cr));
          const uint32_t db = static_cast<uint32_t>(std::abs(static_cast<int32_t>(s.usLocalRBScales[1]) - cb));
          if (dr >= mask.ucMaskWidth || db >= mask.ucMaskHeight) continue;
          // Distances become fractions of the mask size in 1/256. With width 64 and dr = 32, qr is
          // 128, its square adds 64 to q, and the table gives 8 of 16, half the radius.
          const uint64_t qr = (iw * dr) >> 16;
          const uint64_t qb = (ih * db) >> 16;
          // Each offset is below the mask size, so qr and qb are at most 255 and q at most 508,
          // within the 512-entry table.
          const uint64_t q = ((qr * qr) >> 8) + ((qb * qb) >> 8);
          // Accepts root values below 16 - 8 / w: a weight of 100 allows up to 15, a weight of 4
          // up to 13, and a weight of 0 nothing.
          if (static_cast<int64_t>(ucSqrtTable[q]) * w < 16 * static_cast<int64_t>(w) - 8) contribution += w;
        }
      }
      // Lux weight 0 belongs to the grey vote, so colour c uses entry 1 + c.
      ctx->stVotesAndWeightedGrey[p].uiVotes[c] =
          uint64_t{ComputeWeight(lux, live->usLuxValues, live->ucLuxWeights[p][1 + c])} * contribution;
      if (p == 5 && c == 2) {
        const float den = static_cast<float>(live->ucLuxWeights[5][3][D_AWB_TEMP_LUX_NB - 1]) *
                          static_cast<float>(live->stColorMasksList[5].cCenterWeight) *
                          static_cast<float>(D_CC_AWB_NB_WINDOWS);
        // Reads the vote stored just above, so it must follow that assignment; a zero denominator
        // gives a fraction of 0.
        ctx->gtmSkynessParams.blueVotesFraction =
            den != 0.0f ? static_cast<float>(ctx->stVotesAndWeightedGrey[5].uiVotes[2]) / den : 0.0f;
        ctx->gtmSkynessParams.lux = static_cast<uint16_t>(lux);
      }
    }
  }
}

// Lowers preset 3's grey vote by the amount by which preset 5's colour vote 1 exceeds it. A vote
// of 100 against 130 drops to 70, and against 250 to 0. It must run after both voting functions
// and before AWB_ComputeIlluminantScales.
void AWB_PenalyzeCWPatch(const QMRCC_AWB_LiveParams*, QMRCC_AWB_Context* ctx) {
  const int64_t vote = static_cast<int64_t>(ctx->stVotesAndWeightedGrey[3].uiVoteGrey);
  const int64_t excess = std::max<int64_t>(static_cast<int64_t>(ctx->stVotesAndWeightedGrey[5].uiVotes[1]) - vote, 0);
  ctx->stVotesAndWeightedGrey[3].uiVoteGrey = static_cast<uint64_t>(std::max<int64_t>(vote - excess, 0));
}

// Adds up the votes by type and returns the stronger type. Presets with a type above 1 are left
// out, and a tie, including no votes at all, returns 1.
uint8_t AWB_ComputeIlluminantType(const uint8_t* types, const AWB_tsVotesAndWeightedGrey* votes) {
  u128 sums[2] = {0, 0};
  for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
    if (types[p] > 1) continue;
    sums[types[p]] += u128{votes[p].uiVoteGrey} + votes[p].uiVotes[0] + votes[p].uiVotes[1] + votes[p].uiVotes[2];
  }
  return sums[1] >= sums[0] ? 1 : 0;
}

// Takes a weighted mean over all presets, with votes raised to a power as weights. With grey votes
// of 100 at scale 400 and 300 at scale 500, power 1 gives 475 and power 2 gives 490, so a higher
// power favours the stronger preset.
void AWB_ComputeIlluminantScales(const QMRCC_AWB_LiveParams* live, QMRCC_AWB_Context* ctx) {
  const uint32_t pg = std::min<uint32_t>(live->ucPowGrey, 3);
  const uint32_t pc = std::min<uint32_t>(live->ucPowColor, 3);
  u128 total = 0, sumR = 0, sumB = 0;
  for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
    const AWB_tsVotesAndWeightedGrey& v = ctx->stVotesAndWeightedGrey[p];
    const uint16_t* grey = ctx->stPresetsList[p].usGreyScales;
    u128 composition = voteWeight(v.uiVoteGrey, pg);
    sumR += composition * v.usWeightedGrey[0];
    sumB += composition * v.usWeightedGrey[1];
    for (uint32_t c = 0; c < E_AWB_NB_COLORS; ++c) {
      const u128 w = voteWeight(v.uiVotes[c], pc);
      // A colour vote pulls towards the preset's grey, not towards the colour's own scales; colour
      // 1 of presets 5 and 6 has separate neutral targets.
      uint16_t targetR = grey[0], targetB = grey[1];
      if (c == 1 && p == 5) {
        targetR = ctx->uiNeutralGrForGreenD54;
        targetB = ctx->uiNeutralGbForGreenD54;
      } else if (c == 1 && p == 6) {
        targetR = ctx->uiNeutralGrForGreenD65;
        targetB = ctx->uiNeutralGbForGreenD65;
      }
      composition += w;
      sumR += w * targetR;
      sumB += w * targetB;
    }
    total += composition;
    // Only the stored composition is limited to 64 bits; the sums keep the full weight.
    const u128 cap = ~uint64_t{0};
    ctx->stPrivateResults.uiIlluminantComposition[p] = static_cast<uint64_t>(composition > cap ? cap : composition);
  }
  ctx->stPrivateResults.usFinalScales[0] = roundedAverage(sumR, total);
  ctx->stPrivateResults.usFinalScales[1] = roundedAverage(sumB, total);
}

// Averages the windows inside the grey-world band, then picks the result: the mean of windows
// around the final scales, else the final scales themselves, or the grey-world pair when either
// final scale is zero.
void AWB_ComputeFinalAndGWScales(const QMRCC_AWB_LiveParams* live, QMRCC_AWB_Context* ctx, QMRCC_AWB_Results* res) {
  const AWB_tsGrid grid = AWB_GetGrid(live);
  const uint16_t n = static_cast<uint16_t>(grid.nbWinX * grid.nbWinY);
  const GreyWorldLine line(ctx);
  uint16_t* gw = ctx->stPrivateResults.usGreyWorldScales;
  gw[0] = gw[1] = 0;
  if (n != 0) {
    uint64_t count = 0, sumR = 0, sumB = 0;
    for (uint32_t i = 0; i < n; ++i) {
      const AWB_tsScales& s = ctx->pstLocalScales_ColoredLS_corr[i];
      if (!s.bIsValid || s.usLocalRBScales[1] <= ctx->usGWBlueMin) continue;
      if (!line.inside(line.y(s.usLocalRBScales[0], s.usLocalRBScales[1]))) continue;
      ++count;
      sumR += s.usLocalRBScales[0];
      sumB += s.usLocalRBScales[1];
    }
    // Strictly more than the percentage is required: with n = 1200 and 10 percent, 120 windows are
    // too few and 121 suffice. Otherwise the pair stays zero.
    if (count > uint64_t{live->usLocalScalesMinValidWndGWPercentage} * n / 100) {
      gw[0] = sat16(roundedDiv(sumR, count));
      gw[1] = sat16(roundedDiv(sumB, count));
    }
  }
  const uint16_t* fin = ctx->stPrivateResults.usFinalScales;
  if (fin[0] == 0 || fin[1] == 0) {
    res->usWBScales[0] = gw[0];
    res->usWBScales[1] = gw[1];
    return;
  }
  res->usWBScales[0] = fin[0];
  res->usWBScales[1] = fin[1];
  if (n == 0) return;
  const AWB_tsHueMask& h = live->stHueMask;
  const Ellipse hue(h.ucMaskWidth, h.ucMaskHeight, h.ucEllipseHalfWidth, h.ucEllipseHalfHeight, h.iSinA_24bit_0s23,
                    h.iCosA_24bit_0s23);
  uint64_t count = 0, sumR = 0, sumB = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const AWB_tsScales& s = ctx->pstLocalScales_ColoredLS_corr[i];
    if (!s.bIsValid) continue;
    const int32_t dx = static_cast<int32_t>(s.usLocalRBScales[0]) - fin[0];
    const int32_t dy = static_cast<int32_t>(fin[1]) - s.usLocalRBScales[1];
    if (!hue.contains(dx, dy)) continue;
    ++count;
    sumR += s.usLocalRBScales[0];
    sumB += s.usLocalRBScales[1];
  }
  if (count) {
    res->usWBScales[0] = sat16(roundedDiv(sumR, count));
    res->usWBScales[1] = sat16(roundedDiv(sumB, count));
  }
}

// The last of equal maxima wins, so {5, 9, 9} returns 2; fewer than two values return 0.
uint8_t AWB_FindIndexOfMax(uint32_t n, const uint64_t* values) {
  if (n < 2) return 0;
  uint32_t best = 0;
  for (uint32_t i = 1; i < n; ++i)
    if (values[i] >= values[best]) best = i;
  return static_cast<uint8_t>(best);
}

// Adds to each scale the mean of the presets' biases, weighted by the composition from
// AWB_ComputeIlluminantScales.
void ApplyLSCompensationOnScalesToApply(const QMRCC_AWB_LiveParams* live, const uint64_t* composition,
                                        QMRCC_AWB_Results* res) {
  int64_t total = 0, dR = 0, dB = 0;
  for (uint32_t p = 0; p < E_CC_NB_AWB_PRESET; ++p) {
    // Limiting the weights to 31 bits keeps the weighted sums within 64 bits.
    const int64_t w = static_cast<int64_t>(std::min<uint64_t>(composition[p], 0x7FFFFFFF));
    total += w;
    dR += w * live->cRedAdditiveLSCompensationBias[p];
    dB += w * live->cBlueAdditiveLSCompensationBias[p];
  }
  // Rounds halves away from zero for both signs: -7 over 2 gives -4. A zero total gives no bias.
  auto divRound = [total](int64_t v) {
    if (total == 0) return int64_t{0};
    const int64_t q = (std::llabs(v) * 2 + total) / (2 * total);
    return v < 0 ? -q : q;
  };
  const int64_t red = res->usWBScales[0] + divRound(dR);
  const int64_t blue = res->usWBScales[1] + divRound(dB);
  // A bias that would bring a scale to zero or below is ignored, as zero means no estimate.
  if (red > 0) res->usWBScales[0] = sat16(static_cast<uint64_t>(red));
  if (blue > 0) res->usWBScales[1] = sat16(static_cast<uint64_t>(blue));
}

// A scale below its lower limit, including zero, is raised to that limit.
void AWB_SatScales(QMRCC_AWB_Results* res, const QMRCC_AWB_Context* ctx) {
  const AWB_tsScalesLimit& l = ctx->stScalesLimit;
  uint16_t& r = res->usWBScales[0];
  uint16_t& b = res->usWBScales[1];
  r = r < l.usMinGr ? l.usMinGr : std::min(r, l.usMaxGr);
  b = b < l.usMinGb ? l.usMinGb : std::min(b, l.usMaxGb);
}

uint16_t AWB_ColorTemperatureOfRedScale(const AWB_tsCMInterpolation* cm, uint16_t redScale) {
  uint16_t ct = 0;
  qmrcc::QMRCC_Interpolate1D(cm->usInterpControlGrToCT, cm->usInterpValuesGrToCt, D_AWB_CM_NB_GR_POINTS, redScale, 1,
                             &ct);
  return ct;
}

// Reads the table of AWB_ColorTemperatureOfRedScale in reverse by swapping controls and values, so
// both directions share the same points.
uint16_t AWB_RedScaleOfColorTemperature(const AWB_tsCMInterpolation* cm, uint16_t colorTemperature) {
  uint16_t red = 0;
  qmrcc::QMRCC_Interpolate1D(cm->usInterpValuesGrToCt, cm->usInterpControlGrToCT, D_AWB_CM_NB_GR_POINTS,
                             colorTemperature, 1, &red);
  return red;
}

void AWB_Interpolate(uint16_t redScale, uint16_t gainIndex, const AWB_tsCMInterpolation* cm,
                     uint16_t* colorTemperature, int16_t* colorMatrix) {
  *colorTemperature = AWB_ColorTemperatureOfRedScale(cm, redScale);
  qmrcc::QMRCC_Interpolate2D(cm->usInterpControlGrToCT, cm->usInterpControlIsoToCM, &cm->sInterpValuesCtIsoToCM[0][0][0],
                             D_AWB_CM_NB_GR_POINTS, D_AWB_CM_NB_ISO_POINTS, redScale, gainIndex, 9, colorMatrix);
  for (int row = 0; row < 3; ++row) {
    int16_t* m = colorMatrix + 3 * row;
    // Puts each row's rounding remainder on its diagonal so the row sums to 512 and equal inputs
    // stay equal. A first row of 700, -150, -40 sums to 510, so 700 becomes 702.
    const int32_t sum = m[0] + m[1] + m[2];
    m[row] = static_cast<int16_t>(m[row] + (512 - sum));
  }
}

// Shifts the red control points by dA where the colour temperature is at most 4999 and by dD
// above, never below zero.
void AWB_ApplyPerUnit_InterpGr(uint16_t* c, const uint16_t* T, int8_t dA, int8_t dD) {
  bool previousUsedA = false;
  for (uint32_t i = 0; i < D_AWB_CM_NB_GR_POINTS; ++i) {
    if (T[i] <= 4999) {
      c[i] = static_cast<uint16_t>(std::max(c[i] + dA, 0));
      previousUsedA = true;
      continue;
    }
    c[i] = static_cast<uint16_t>(std::max(c[i] + dD, 0));
    // Where the two groups meet, a gap of at least 5 is restored by lowering all earlier points.
    // If they shift to 308 and 310, lower is 3 and the first becomes 305, so the points do not
    // cross.
    if (previousUsedA && i > 0 && static_cast<int32_t>(c[i]) - 5 < c[i - 1]) {
      const int32_t lower = c[i - 1] - (static_cast<int32_t>(c[i]) - 5);
      for (uint32_t k = 0; k < i; ++k) c[k] = static_cast<uint16_t>(std::max(c[k] - lower, 0));
    }
    previousUsedA = false;
  }
}

// Blends the new estimate with the previously applied scales. The state in st holds applied and
// smoothed scales with q fractional bits, so q must stay the same between calls.
void AWB_ApplyTemporalSmoothing(uint32_t remaining, uint32_t gain, const uint16_t* gw, const uint16_t* estimated,
                                AWB_tsTemporalSmoothing* st, uint16_t* out, AWB_tsTemporalSmoothingParameters prm,
                                float speed, float forcedCoeff) {
  const uint32_t q = std::min<uint32_t>(prm.ui_k_prec & 0xFF, 8);
  const uint64_t one = uint64_t{1} << q;
  // Keeps every coefficient at or below 1.0, so that one minus it cannot wrap.
  const auto limit = [one](uint64_t v) { return v > one ? one - 1 : v; };
  const uint64_t kE = limit(prm.ui_k_estim);
  const uint64_t cmin = limit(prm.ui_k_cvg_min);
  const uint64_t cmax = limit(prm.ui_k_cvg_max);
  const uint64_t sr = estimated[0], sb = estimated[1];
  const int64_t lowT = static_cast<int64_t>(uint64_t{prm.ui_dEstimSmoothedThreshLow} << q);
  const int64_t highT = static_cast<int64_t>(
      uint64_t{gain > prm.ui_GainThresh ? prm.ui_dEstimSmoothedThreshHighHighGain : prm.ui_dEstimSmoothedThreshHighLowGain}
      << q);
  // A running mean of the estimates that only steers the coefficient and is not output. With q =
  // 8, kE = 192, a new 500 and a previous 400, it is 425.
  const uint32_t mr = static_cast<uint32_t>(((sr << q) * (one - kE) + uint64_t{st->usPreviousScalesSmoothed[0]} * kE) >> q);
  const uint32_t mb = static_cast<uint32_t>(((sb << q) * (one - kE) + uint64_t{st->usPreviousScalesSmoothed[1]} * kE) >> q);
  int64_t c = static_cast<int64_t>(cmin);
  if (cmax != cmin) {
    const int64_t d = std::llabs(static_cast<int64_t>(st->usPreviousScalesApplied[0]) - mr) +
                      std::llabs(static_cast<int64_t>(st->usPreviousScalesApplied[1]) - mb);
    // Retention grows from cmin to cmax with the distance between applied and smoothed scales:
    // with thresholds 10 and 30, a distance of 20 lies halfway. Testing highT first ensures a
    // positive divisor in the interpolation.
    if (d >= highT) {
      c = static_cast<int64_t>(cmax);
    } else if (d > lowT) {
      c = (d - lowT) * (static_cast<int64_t>(cmax) - static_cast<int64_t>(cmin)) / (highT - lowT) +
          static_cast<int64_t>(cmin);
    }
  }
  float cf;
  if (remaining == 0) {
    // A speed above 1 lowers the retention and so converges faster: 0.5 at speed 2 becomes 0.25.
    // While remaining is nonzero the forced coefficient replaces it.
    cf = std::pow(static_cast<float>(c) / static_cast<float>(one), speed) * static_cast<float>(one);
  } else {
    cf = static_cast<float>(one) * forcedCoeff;
  }
  uint64_t ci = static_cast<uint16_t>(static_cast<int64_t>(cf));
  ci = std::min(ci, one);  // a retention above 1 would wrap the blend below
  st->uiSmoothingCoefficient = static_cast<uint32_t>(ci);
  // The estimate has no fractional bits, so multiplying by one - ci already gives it q; the stored
  // value has them and needs the shift.
  const uint32_t ar = static_cast<uint32_t>(sr * (one - ci) + ((uint64_t{st->usPreviousScalesApplied[0]} * ci) >> q));
  const uint32_t ab = static_cast<uint32_t>(sb * (one - ci) + ((uint64_t{st->usPreviousScalesApplied[1]} * ci) >> q));
  st->usPreviousScalesApplied[0] = ar;
  st->usPreviousScalesApplied[1] = ab;
  // A zero pair means no grey-world result, so the last usable one is kept.
  if (gw[0] && gw[1]) {
    st->usPreviousGreyWorldScales[0] = gw[0];
    st->usPreviousGreyWorldScales[1] = gw[1];
  }
  st->usPreviousScalesSmoothed[0] = mr;
  st->usPreviousScalesSmoothed[1] = mb;
  st->usPreviousEstimatedScales[0] = static_cast<uint16_t>(sr);
  st->usPreviousEstimatedScales[1] = static_cast<uint16_t>(sb);
  st->fSmoothingSpeedFactor = speed;
  // Rounds to whole scales; for q = 0 there is nothing to round, and the shift by q - 1 must be
  // avoided.
  const uint64_t half = q ? (uint64_t{1} << (q - 1)) : 0;
  out[0] = static_cast<uint16_t>((ar + half) >> q);
  out[1] = static_cast<uint16_t>((ab + half) >> q);
}
