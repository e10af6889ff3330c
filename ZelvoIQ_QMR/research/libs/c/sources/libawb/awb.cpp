/*
 * Balances red and blue against green in planar 16-bit images. After initAWB, a frame goes through
 * updateInputParams for exposure, gain and sliders, then executeAWB, which runs the engine on
 * window statistics and stores scales in params, and then applyScales, which multiplies the planes
 * by them. computeThumbnails can supply the statistics from an image. The params and context carry
 * state between frames, so the same pair must be used from initAWB to uninitAWB. The engine sees
 * red and blue with the D50 tuning scales divided out, and its answer is divided by them again
 * before it is stored.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Dispatch.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Interpolate.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/AWB_Estimation.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awbDump.h"

namespace awb {
namespace {

constexpr uint16_t kD50TuningR = 519;
constexpr uint16_t kD50TuningB = 422;
// Fallback pair for ensureSanity, separate from the pair initAWB starts with. Their reciprocals
// come out as 151 and 132, against 126 and 155 for the starting pair.
constexpr uint16_t kSaneD50TuningR = 435;
constexpr uint16_t kSaneD50TuningB = 495;

void reportFailure(const char* line) {
  std::fputs(line, stderr);
  std::fputc('\n', stderr);
}

// The 64-bit argument lets callers multiply first and clamp last. A tuning scale of 1 has the
// reciprocal 65536, so an average of 1000 becomes 256000 and ends as 65535 instead of wrapping.
uint16_t sat16(uint64_t v) { return static_cast<uint16_t>(std::min<uint64_t>(v, 65535)); }

// Rounded reciprocal of a D50 tuning scale, 16 fractional bits.
uint64_t reciprocal(uint16_t scale) { return (scale / 2u + 65536u) / scale; }

// The two adjusted scales of applyScales: the engine's scales moved by the two slider offsets.
struct AdjustedScales {
  uint16_t r, b;
};

// Both offsets are proportional to the smaller scale. With both scales at 256, k is 0.5;
// deltaColorTemp 255 then gives red 256 + 63.5 and blue 256 - 146.5, stored as 319 and 109.
// Sliders at 128 leave the scales unchanged.
AdjustedScales adjustForSliders(const params& p) {
  const float k = static_cast<float>(std::min(p.scaleR, p.scaleB)) * 0.25f * 0.0078125f;
  const float dC = static_cast<float>(static_cast<int32_t>(p.deltaColorTemp) - 128);
  const float dT = static_cast<float>(static_cast<int32_t>(p.tint) - 128);
  const float r = static_cast<float>(p.scaleR) + k * dC + k * dT;
  const float b = static_cast<float>(p.scaleB) + dC * -2.3076923f * k + dT * 0.43333334f * k;
  // Negative results must become 0 before the cast, because converting a negative float to an
  // unsigned type is undefined once it truncates below zero.
  const auto toScale = [](float v) { return static_cast<uint16_t>(std::min(std::trunc(std::max(v, 0.0f)), 65535.0f)); };
  return {toScale(r), toScale(b)};
}

// v × s / 256 rounded and saturated; v × s + 128 < 2^32.
inline uint32_t scaled(uint32_t v, uint32_t s) { return std::min<uint32_t>((v * s + 128) >> 8, 65535); }

// The same over a run of values.
QMRCC_AVX2_CLONES
void scaleRun(uint16_t* __restrict values, size_t count, uint32_t s) {
  for (size_t i = 0; i < count; ++i) values[i] = static_cast<uint16_t>(scaled(values[i], s));
}

// The highlight roll-off of one row. Every pixel takes the plain scaling; those whose lowered
// channel lies at or above the knee are then taken again from their original values through the
// table of 1 + f (indexed from the knee): each channel's factor s × (1 + f) is the entry of the
// definition's own table for that channel, rounded the same. Runs of pixels without a highlight
// keep to the plain scaling; the others are computed whole and blended, which vectorises.
QMRCC_AVX2_CLONES
void rollOffRow(uint16_t* __restrict red, uint16_t* __restrict green, uint16_t* __restrict blue, uint32_t count,
                const float* __restrict onePlusF, uint32_t knee, uint32_t sr, uint32_t sb, bool redLowered) {
  constexpr uint32_t kRun = 64;
  const float fr = static_cast<float>(sr), fb = static_cast<float>(sb);
  for (uint32_t first = 0; first < count; first += kRun) {
    const uint32_t n = std::min(kRun, count - first);
    uint16_t* __restrict r = red + first;
    uint16_t* __restrict g = green + first;
    uint16_t* __restrict b = blue + first;
    const uint16_t* lowered = redLowered ? r : b;
    uint32_t highlights = 0;
    // Counting without an early exit keeps this loop free of branches; the test for highlights is
    // made once per run of 64 pixels.
    for (uint32_t i = 0; i < n; ++i) highlights += lowered[i] >= knee ? 1 : 0;
    if (highlights == 0) {
      for (uint32_t i = 0; i < n; ++i) {
        r[i] = static_cast<uint16_t>(scaled(r[i], sr));
        b[i] = static_cast<uint16_t>(scaled(b[i], sb));
      }
      continue;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t r0 = r[i], g0 = g[i], b0 = b[i];
      const uint32_t v = redLowered ? r0 : b0;
      const bool above = v >= knee;
      // Pixels below the knee read entry 0, so the index stays inside the table even though their
      // result is discarded. A value of 65535 reads the last entry.
      const float k = onePlusF[(above ? v : knee) - knee];
      const float a = std::min(static_cast<float>(r0) * (fr * k) / 256.0f, 65535.0f);
      const float gg = std::min((256.0f * k) * static_cast<float>(g0) / 256.0f, 65535.0f);
      const float bb = std::min(static_cast<float>(b0) * (fb * k) / 256.0f, 65535.0f);
      const bool roll = above && gg > 0.0f;  // a black green keeps the plain scaling
      // Without clamping, q cancels k and the pixel ends near its plain scaling. Once gg clamps at
      // 65535, q is g0 / 65535 and no channel can end above g0, which pulls highlights towards
      // neutral. With red scale 128, blue 256, k = 2 and a pixel of three times 65535, all three
      // clamp, q is 1 and the pixel stays white; plain scaling would give red 32768.
      const float q = static_cast<float>(g0) / (roll ? gg : 1.0f);
      const uint32_t rolledR = static_cast<uint32_t>(static_cast<int32_t>(std::min(a * q, 65535.0f)));
      const uint32_t rolledG = static_cast<uint32_t>(static_cast<int32_t>(std::min(gg * q, 65535.0f)));
      const uint32_t rolledB = static_cast<uint32_t>(static_cast<int32_t>(std::min(q * bb, 65535.0f)));
      r[i] = static_cast<uint16_t>(roll ? rolledR : scaled(r0, sr));
      g[i] = static_cast<uint16_t>(roll ? rolledG : g0);
      b[i] = static_cast<uint16_t>(roll ? rolledB : scaled(b0, sb));
    }
  }
}

}  // namespace

// 65535 × (slope − 1) / (slope − m) with the slope in 1/256, in 64 bits: at the default slope 512
// this is 0xFFFF00 / (512 − m). A slope at or below unity, or not above the smaller scale, leaves
// no roll-off.
uint32_t highlightKnee(uint32_t slope, uint32_t m) {
  // Slope 512 with m = 128 gives a knee of 43690, and m = 255 gives 65280. This test also keeps
  // the divisor below from reaching zero or wrapping.
  if (slope <= 256 || slope <= m) return 65535;
  const uint64_t knee = (static_cast<uint64_t>(slope - 256) * 0xFFFF00u) / (static_cast<uint64_t>(slope - m) * 256u);
  return static_cast<uint32_t>(std::min<uint64_t>(knee, 65535));
}

// Tuning scales and defaults are written before the engine starts, the frame counter and sliders
// only after it succeeds. After a failure p is therefore only partly set and must not be used for
// frames.
int32_t initAWB(params* p, QMRCC_AWB_Context* context) {
  p->callRate = 3;
  p->disable = false;
  p->scaleR = p->scaleB = 256;
  p->scaleR_D50tuning = kD50TuningR;
  p->scaleB_D50tuning = kD50TuningB;
  p->colorTemperature = 5000;
  for (int i = 0; i < 9; ++i) p->colorMatrix[i] = (i % 4 == 0) ? 512 : 0;
  p->exposureTime = 0;
  p->gain = 0;
  p->useDebug = false;
  QMRCC_AWB_Results scratch{};
  const int32_t status = QMRCC_AWB_Init(QMRCC_AWB_getDefaultInitParams(), nullptr, context, &scratch);
  if (status != 0) {
    reportFailure("awb::initParams: QMRCC_AWB_Init failed. Abort.");
    return status;
  }
  // Zero makes the next updateInputParams seed the lux level in the context.
  p->nbCurrentFrame = 0;
  p->usePRM = true;
  p->deltaColorTemp = 128;
  p->tint = 128;
  p->desat_slope = 512;
  p->disable = false;
  return 0;
}

// p is cleared only when the engine has shut down; a failure leaves it as it was. After success
// the tuning scales are zero, so initAWB has to run again before the next frame.
int32_t uninitAWB(params* p, QMRCC_AWB_Context* context) {
  const int32_t status = QMRCC_AWB_Uninit(context);
  if (status != 0) {
    reportFailure("awb::uninitAWB: QMRCC_AWB_Uninit failed. Abort.");
    return status;
  }
  *p = params{};
  return 0;
}

uint32_t seedLuxLevel(uint32_t exposureTime, uint32_t gain) {
  return AWB_ComputeLuxLevelForFrame(exposureTime, gain, QMRCC_AWB_getDefaultLiveParams());
}

void updateInputParams(params* p, const vrqpost::inputParams& in, QMRCC_AWB_Context* context, uint8_t deltaColorTemp,
                       uint8_t tint, uint8_t enable) {
  p->exposureTime = in.exposureTime;
  // Drops the low 8 bits, so 2560 becomes 10. The lux seed, the slope query and the engine all
  // work with this reduced gain.
  p->gain = in.gain >> 8;
  ensureSanity(p);
  // Exposure and gain must be stored before this line, and the counter raised after it, so that
  // seeding uses this frame's values and happens on the first frame after initAWB.
  if (p->nbCurrentFrame == 0) context->temporal.luxLevel = seedLuxLevel(p->exposureTime, p->gain);
  ++p->nbCurrentFrame;
  p->deltaColorTemp = deltaColorTemp;
  p->tint = tint;
  // A copy, so the query changes this frame's slope and not the shared defaults.
  VRQAWB_LiveParams live = *VRQAWB_getDefaultLiveParams();
  query(VRQAWB_getDefaultQueryParams(), p->gain, &live);
  p->desat_slope = live.usDesatSlope;
  p->disable = enable == 0;
}

void ensureSanity(params* p) {
  // One zero replaces both scales, so the pair stays matched: 519 and 0 become 435 and 495.
  if (p->scaleR_D50tuning == 0 || p->scaleB_D50tuning == 0) {
    p->scaleR_D50tuning = kSaneD50TuningR;
    p->scaleB_D50tuning = kSaneD50TuningB;
  }
}

void query(const VRQAWB_QueryParams* queryParams, const uint32_t gain, VRQAWB_LiveParams* liveParams) {
  qmrcc::QMRCC_Interpolate1D(queryParams->uiGainControlPoints, queryParams->usDesatSlopeValues, 4u, gain, 1u,
                             &liveParams->usDesatSlope);
}

void computeThumbnails(const uint16_t* image, uint16_t height, uint16_t width, stats* out) {
  constexpr uint32_t nx = D_CC_AWB_NB_WINDOWS_X, ny = D_CC_AWB_NB_WINDOWS_Y;
  // Also keeps N from being zero in the divisions below. Note that height comes before width here,
  // while applyScales takes width first.
  if (height < ny || width < nx) {
    *out = stats{};
    return;
  }
  // Pixels left over at the right and bottom are ignored: 1920 × 1080 gives windows of 42 × 36,
  // and the last 30 columns are not read.
  const uint32_t ww = width / nx, wh = height / ny;
  const size_t planeSize = static_cast<size_t>(width) * height;
  const uint16_t* R = image;
  const uint16_t* G = image + planeSize;
  const uint16_t* B = image + 2 * planeSize;
  uint64_t sumR[nx], sumG[nx], sumB[nx], count[nx];
  const uint64_t N = static_cast<uint64_t>(ww) * wh;
  const unsigned __int128 r = ((static_cast<unsigned __int128>(1) << 32) + N / 2) / N;
  const auto average = [r](uint64_t sum) {
    return static_cast<uint16_t>((sum * r + (static_cast<unsigned __int128>(1) << 31)) >> 32);
  };
  for (uint32_t wy = 0; wy < ny; ++wy) {
    std::fill(sumR, sumR + nx, 0);
    std::fill(sumG, sumG + nx, 0);
    std::fill(sumB, sumB + nx, 0);
    std::fill(count, count + nx, 0);
    for (uint32_t y = wy * wh; y < (wy + 1) * wh; ++y) {
      const size_t row = static_cast<size_t>(y) * width;
      for (uint32_t wx = 0; wx < nx; ++wx) {
        uint64_t sr = 0, sg = 0, sb = 0, c = 0;
        for (uint32_t x = wx * ww; x < (wx + 1) * ww; ++x) {
          const uint16_t vr = R[row + x], vg = G[row + x], vb = B[row + x];
          sr += vr;
          sg += vg;
          sb += vb;
          // Saturated pixels still enter the averages; they only lower this count. One channel at
          // the limit is enough to exclude a pixel.
          c += std::max({vr, vg, vb}) < kUnsaturatedLimit;
        }
        sumR[wx] += sr;
        sumG[wx] += sg;
        sumB[wx] += sb;
        count[wx] += c;
      }
    }
    for (uint32_t wx = 0; wx < nx; ++wx) {
      const uint32_t i = wy * nx + wx;
      out->r[i] = average(sumR[wx]);
      out->g[i] = average(sumG[wx]);
      out->b[i] = average(sumB[wx]);
      // With 756 unsaturated pixels out of 1512 this gives 32768.
      out->noSat[i] = static_cast<uint16_t>((count[wx] * 65535 + N / 2) / N);
    }
  }
}

int32_t executeAWB(const stats* s, params* p, QMRCC_AWB_Context* context, uint16_t height, uint16_t width) {
  // The reciprocals below divide by the tuning scales: repair zeros first.
  ensureSanity(p);
  const uint64_t iR = reciprocal(p->scaleR_D50tuning);
  const uint64_t iB = reciprocal(p->scaleB_D50tuning);
  uint16_t red[D_CC_AWB_NB_WINDOWS], blue[D_CC_AWB_NB_WINDOWS];
  if (s) {
    for (uint32_t i = 0; i < D_CC_AWB_NB_WINDOWS; ++i) {
      // Divides the tuning scale back out: with scale 519 the reciprocal is 126, and an average of
      // 1000 becomes 492. Green is passed on unchanged. The engine inputs point at these local
      // arrays, so they must live until the engine returns.
      red[i] = sat16((s->r[i] * iR + 128) >> 8);
      blue[i] = sat16((s->b[i] * iB + 128) >> 8);
    }
  }

  QMRCC_AWB_LiveParams live = *QMRCC_AWB_getDefaultLiveParams();
  live.stPRMLiveParameters.usePRM = p->usePRM ? 1 : 0;

  QMRCC_AWB_Inputs in{};
  in.geometry.window = {0, 0, width, height};
  // Missing statistics reach the engine as missing, which refuses them.
  in.stats = s ? QMRCC_AWB_Stats{red, s->g, blue, s->noSat} : QMRCC_AWB_Stats{};
  in.uiFrameExpoTime = p->exposureTime;
  in.gain = p->gain;
  in.uiFrameAperture = 2007;
  in.ucServo = 1;
  in.usForcedWBScales[0] = in.usForcedWBScales[1] = 256;

  QMRCC_AWB_Results results{};
  const uint16_t* reference = QMRCC_AWB_getDefaultInitParams()->stPresetsList[5].usGreyScales;
  results.usWBScales[0] = reference[0];
  results.usWBScales[1] = reference[1];
  results.ePreset = 5;

  QMRCC_AWB_QueryParams queryParams = *QMRCC_AWB_getDefaultQueryParams();
  const QMRCC_AWB_QueryInputs queryInputs{0, 1};
  // Runs before Execute because it receives the live parameters that Execute then reads. An early
  // return here or below leaves the scales in p untouched.
  int32_t status = QMRCC_AWB_Query(&queryParams, &queryInputs, context, &live);
  if (status != 0) {
    reportFailure("awb::executeAWB: QMRCC_AWB_Query failed. Abort.");
    return status;
  }
  status = QMRCC_AWB_Execute(&live, &in, context, &results);
  if (status != 0) {
    reportFailure("awb::executeAWB: QMRCC_AWB_Execute failed. Abort.");
    return status;
  }

  // Engine scales are relative to untuned data, so what the image already carries is divided out:
  // an engine red of 1038 with tuning 519 gives 511.
  p->scaleR = sat16((iR * results.usWBScales[0] + 128) >> 8);
  p->scaleB = sat16((iB * results.usWBScales[1] + 128) >> 8);
  p->scaleR_resultsAWB = results.usWBScales[0];
  p->scaleB_resultsAWB = results.usWBScales[1];
  p->colorTemperature = results.colorTemperature;
  std::copy(results.colorMatrix, results.colorMatrix + 9, p->colorMatrix);

  // Dumps come last so they show this run's results. The names are appended directly to jsonPath,
  // so a directory needs its trailing separator.
  if (p->useDebug) {
    c2json(*context, p->jsonPath + "contextAWB.json");
    c2json(live, p->jsonPath + "liveParamsAWB.json");
    c2json(p->jsonPath + "macrosAWB.json");
    c2json(*p, p->jsonPath + "paramsAWB.json");
  }
  return 0;
}

// Works in place, so a second call scales the image again. p.disable is not consulted; the caller
// decides whether to call.
void applyScales(uint16_t* image, uint16_t width, uint16_t height, const params& p) {
  const size_t n = static_cast<size_t>(width) * height;
  uint16_t* R = image;
  uint16_t* G = image + n;
  uint16_t* B = image + 2 * n;
  const AdjustedScales s = adjustForSliders(p);
  if (s.r >= 256 && s.b >= 256) {
    // Rows of a plane are contiguous, so a block of rows is scaled as one run. Green is not
    // touched on this path.
    qmrcc::parallelRows(height, [&](uint32_t first, uint32_t end) {
      const size_t begin = size_t{first} * width, count = size_t{end - first} * width;
      scaleRun(R + begin, count, s.r);
      scaleRun(B + begin, count, s.b);
    });
    return;
  }

  // One channel is lowered: a roll-off above the knee keeps highlights from turning coloured.
  const uint32_t m = std::min(s.r, s.b);
  const uint32_t knee = highlightKnee(p.desat_slope, m);
  // 1 + f from the knee up; each channel's table entry is its scale times this.
  const uint32_t span = 65535 - knee;
  std::vector<float> onePlusF(span + 1);
  for (uint32_t j = 0; j <= span; ++j) {
    // The square makes f start at 0 at the knee, so there is no visible step, and rise to (256 -
    // m) / m at 65535. For m = 128 the last entry is 2, which brings the lowered channel back to a
    // factor of 256. A scale of 0 makes den zero and keeps f at 0.
    const float x = span ? static_cast<float>(j) / static_cast<float>(span) : 0.0f;
    const float den = static_cast<float>((knee + j) * m);
    const float f = den != 0.0f ? x * x * static_cast<float>((256 - m) * 65535u) / den : 0.0f;
    onePlusF[j] = 1.0f + f;
  }
  const bool redLowered = s.r < s.b;
  qmrcc::parallelRows(height, [&](uint32_t first, uint32_t end) {
    for (uint32_t y = first; y < end; ++y) {
      const size_t row = size_t{y} * width;
      rollOffRow(R + row, G + row, B + row, width, onePlusF.data(), knee, s.r, s.b, redLowered);
    }
  });
}

void applyScales_opt(uint16_t* image, uint16_t width, uint16_t height, const params& p) {
  applyScales(image, width, height, p);
}

}  // namespace awb
