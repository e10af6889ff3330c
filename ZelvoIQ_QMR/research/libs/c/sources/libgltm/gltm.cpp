#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/gltm.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_FixedPoint.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"

namespace gltm {
namespace {

constexpr uint32_t kPeriod = 33333;
constexpr uint16_t kNoBias = 64;

// Planes of an image.
struct Planes {
  const uint16_t* r;
  const uint16_t* g;
  const uint16_t* b;
  Planes(const uint16_t* image, uint16_t rows, uint16_t cols) {
    const size_t n = size_t{rows} * cols;
    r = image;
    g = image + n;
    b = image + 2 * n;
  }
};

int64_t minusBlack(uint16_t v, const int16_t* bp, int c) { return std::max<int64_t>(int64_t{v} - bp[c], 0); }

void prepareInputs(QMRCC_LI14_Inputs& in, const params& p, uint32_t pixels) {
  std::memset(&in, 0, sizeof(in));
  in.time = {kPeriod, kPeriod};
  in.usEVBias = kNoBias;
  in.nBayerImage = pixels;
  in.gain = static_cast<uint16_t>(p.gain >> 8);
  std::memcpy(in.usToneCurve, p.tonecurve, sizeof(in.usToneCurve));
}

}  // namespace

QMRCC_LI14_Stats statsPointers(const stats& s) { return {s.histoY, s.histoR, s.histoG, s.histoB, s.thumbY}; }

int32_t initGLTM(params* p, QMRCC_LI14_Context* context) {
  QMRCC_LI14_Results scratch;
  if (QMRCC_LI14_Init(QMRCC_LI14_getDefaultInitParams(), nullptr, context, &scratch) != 0) {
    std::fputs("gltm::initParams: QMRCC_LI14_Init failed. Abort.\n", stderr);
    return -1;
  }
  p->disable = false;
  p->enableBPestimation = true;
  p->subsampling = 1;
  p->callRate = 3;
  p->nbCurrentFrame = 0;
  p->liveParams = std::make_shared<QMRCC_LI14_LiveParams>(*QMRCC_LI14_getDefaultLiveParams());
  return 0;
}

int32_t uninitGLTM(params* p, QMRCC_LI14_Context* context) {
  if (QMRCC_LI14_Uninit(context) != 0) {
    std::fputs("gltm::uninitGLTM: QMRCC_LI14_Uninit failed. Abort.\n", stderr);
    return -1;
  }
  *p = params{};
  return 0;
}

void updateInputParams(params* p, const vrqpost::inputParams& in, QMRCC_LI14_Context*, uint8_t slider) {
  ++p->nbCurrentFrame;
  p->gain = in.gain;
  p->expotime = in.exposureTime;
  if (!p->liveParams) return;
  QMRCC_LI14_QueryParams query = *QMRCC_LI14_getDefaultQueryParams();
  const uint16_t isoGain = static_cast<uint16_t>(std::lround(in.gain / 65536.0 * 70.8));
  const QMRCC_LI14_QueryInputs inputs{1, 0, isoGain, in.exposureTime};
  QMRCC_LI14_Query(&query, &inputs, nullptr, p->liveParams.get());
  const uint32_t i = p->liveParams->ucIntensity;
  if (slider <= 128) {
    p->liveParams->ucIntensity = static_cast<uint8_t>((i * slider + 64) >> 7);
  } else {
    const uint32_t d = ((255 - i) * 65536 + 63) / 127;
    p->liveParams->ucIntensity = static_cast<uint8_t>(i + (((slider - 128u) * d + 32768) >> 16));
  }
}

uint16_t luma12(int64_t r, int64_t g, int64_t b, const int16_t* c) {
  const int64_t y = r * c[0] + g * c[1] + b * c[2];
  return static_cast<uint16_t>(std::clamp<int64_t>(qmrcc::roundedShift(y, 12), 0, 4095));
}

void computeYThumb(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, const int16_t* coeffs,
                   const int16_t* bp) {
  constexpr uint32_t nx = LI14_THUMB_WIDTH, ny = LI14_THUMB_HEIGHT;
  if (rows < ny || cols < nx) {
    std::fill(s.thumbY, s.thumbY + LI14_THUMB_SIZE, uint16_t{0});
    return;
  }
  const Planes pl(image, rows, cols);
  const uint32_t cw = cols / nx, ch = rows / ny;
  // A 32-bit reciprocal: a cell of one pixel keeps its value.
  const uint64_t n = uint64_t{cw} * ch;
  const uint64_t inv = (n / 2 + 65536) / n;
  qmrcc::parallelRows(
      ny,
      [&](uint32_t first, uint32_t end) {
        for (uint32_t cy = first; cy < end; ++cy) {
          uint64_t sums[nx] = {};
          for (uint32_t y = cy * ch; y < (cy + 1) * ch; ++y) {
            const size_t row = size_t{y} * cols;
            for (uint32_t cx = 0; cx < nx; ++cx) {
              uint64_t sum = 0;
              for (uint32_t x = cx * cw; x < (cx + 1) * cw; ++x)
                sum += luma12(minusBlack(pl.r[row + x], bp, 0), minusBlack(pl.g[row + x], bp, 1),
                              minusBlack(pl.b[row + x], bp, 2), coeffs);
              sums[cx] += sum;
            }
          }
          for (uint32_t cx = 0; cx < nx; ++cx)
            s.thumbY[cy * nx + cx] = static_cast<uint16_t>(std::min<uint64_t>((sums[cx] * inv + 32768) >> 16, 65535));
        }
      },
      1);
}

void computeYThumb_opt(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, const int16_t* coeffs,
                       const int16_t* bp) {
  computeYThumb(image, rows, cols, s, coeffs, bp);
}

namespace {

// Histograms over every 2^s-th row and column, counted per band and merged with saturation.
template <typename Visit>
void histogramPass(uint16_t rows, uint16_t cols, uint8_t subsampling, uint32_t nbHistograms, uint16_t* const* out,
                   Visit visit) {
  const uint32_t step = 1u << std::min<uint8_t>(subsampling, 7);
  const uint32_t visitedRows = (rows + step - 1) / step;
  std::vector<std::vector<uint32_t>> partials;
  std::mutex lock;
  qmrcc::parallelRows(
      visitedRows,
      [&](uint32_t first, uint32_t end) {
        std::vector<uint32_t> counts(nbHistograms * LI14_HISTO_SIZE, 0);
        for (uint32_t vy = first; vy < end; ++vy)
          for (uint32_t x = 0; x < cols; x += step) visit(vy * step, x, counts.data());
        std::lock_guard<std::mutex> guard(lock);
        partials.push_back(std::move(counts));
      },
      64);
  for (uint32_t h = 0; h < nbHistograms; ++h) {
    for (uint32_t bin = 0; bin < LI14_HISTO_SIZE; ++bin) {
      uint64_t total = 0;
      for (const auto& p : partials) total += p[h * LI14_HISTO_SIZE + bin];
      out[h][bin] = static_cast<uint16_t>(std::min<uint64_t>(total, 65535));
    }
  }
}

}  // namespace

void computeRGBHisto(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling) {
  const Planes pl(image, rows, cols);
  uint16_t* out[3] = {s.histoR, s.histoG, s.histoB};
  histogramPass(rows, cols, subsampling, 3, out, [&](uint32_t y, uint32_t x, uint32_t* counts) {
    const size_t i = size_t{y} * cols + x;
    const uint16_t v[3] = {pl.r[i], pl.g[i], pl.b[i]};
    for (int c = 0; c < 3; ++c) ++counts[c * LI14_HISTO_SIZE + std::min<uint32_t>((v[c] + 8u) >> 4, 4095)];
  });
}

void computeRGBHisto_opt(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling) {
  computeRGBHisto(image, rows, cols, s, subsampling);
}

void computeYHisto(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling,
                   const int16_t* coeffs, const int16_t* bp) {
  const Planes pl(image, rows, cols);
  uint16_t* out[1] = {s.histoY};
  histogramPass(rows, cols, subsampling, 1, out, [&](uint32_t y, uint32_t x, uint32_t* counts) {
    const size_t i = size_t{y} * cols + x;
    ++counts[luma12(minusBlack(pl.r[i], bp, 0), minusBlack(pl.g[i], bp, 1), minusBlack(pl.b[i], bp, 2), coeffs)];
  });
}

void computeYHisto_opt(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling,
                       const int16_t* coeffs, const int16_t* bp) {
  computeYHisto(image, rows, cols, s, subsampling, coeffs, bp);
}

void applyColorMatrix(const int16_t* m, int16_t* out) {
  int32_t h[9];
  for (int i = 0; i < 9; ++i) h[i] = m[i] >= 0 ? (m[i] + 1) >> 1 : (m[i] - 1) >> 1;
  for (int j = 0; j < 3; ++j) {
    const int32_t sum = 77 * h[j] + 141 * h[3 + j] + 38 * h[6 + j];
    out[j] = static_cast<int16_t>((sum + (sum < 0 ? -128 : 128)) >> 8);
  }
}

uint64_t executeGTM(uint16_t* image, params& p, QMRCC_LI14_Context& context, uint16_t rows, uint16_t cols,
                    const int16_t* coeffs) {
  const uint8_t s = std::min<uint8_t>(p.subsampling, 7);
  auto in = std::make_unique<QMRCC_LI14_Inputs>();
  prepareInputs(*in, p, static_cast<uint32_t>((cols >> s) * (rows >> s)));
  auto res = std::make_unique<QMRCC_LI14_Results>();
  QMRCC_LI14_ResetResults(res.get());
  auto st = std::make_unique<stats>();
  const int16_t noBlack[3] = {0, 0, 0};
  computeRGBHisto(image, rows, cols, *st, s);
  if (p.enableBPestimation) {
    std::fill(st->histoY, st->histoY + LI14_HISTO_SIZE, uint16_t{256});
  } else {
    computeYHisto(image, rows, cols, *st, s, coeffs, noBlack);
  }
  computeYThumb(image, rows, cols, *st, coeffs, noBlack);
  in->stats = statsPointers(*st);
  const QMRCC_LI14_LiveParams live = p.liveParams ? *p.liveParams : *QMRCC_LI14_getDefaultLiveParams();
  if (p.enableBPestimation) {
    in->eMode = LI14_MODE_BLACK_POINTS;
    QMRCC_LI14_Execute(&live, in.get(), &context, res.get());
    p.bpR = static_cast<uint16_t>(res->stBlackPointRGB.uiR * 16);
    p.bpG = static_cast<uint16_t>(res->stBlackPointRGB.uiG * 16);
    p.bpB = static_cast<uint16_t>(res->stBlackPointRGB.uiB * 16);
    const int16_t black[3] = {static_cast<int16_t>(p.bpR), static_cast<int16_t>(p.bpG), static_cast<int16_t>(p.bpB)};
    computeYHisto(image, rows, cols, *st, s, coeffs, black);
    computeYThumb(image, rows, cols, *st, coeffs, black);
    in->eMode = LI14_MODE_TABLE;
  } else {
    in->eMode = LI14_MODE_TABLE_AND_BLACK_POINTS;
  }
  QMRCC_LI14_Execute(&live, in.get(), &context, res.get());
  for (uint32_t i = 0; i < LI14_LUT_SIZE; ++i) p.lut[i] = static_cast<uint16_t>(res->pLUTCoeffs[i]);
  return QMRCC_LI14_Uninit(&context);
}

uint64_t executeGTM_opt(uint16_t* image, params& p, QMRCC_LI14_Context& context, uint16_t rows, uint16_t cols,
                        const int16_t* coeffs) {
  return executeGTM(image, p, context, rows, cols, coeffs);
}

void applyGTM(uint16_t* image, uint16_t rows, uint16_t cols, const params& p, const int16_t* coeffs) {
  const size_t n = size_t{rows} * cols;
  uint16_t* R = image;
  uint16_t* G = image + n;
  uint16_t* B = image + 2 * n;
  const int16_t black[3] = {static_cast<int16_t>(std::min<uint16_t>(p.bpR, 32767)),
                            static_cast<int16_t>(std::min<uint16_t>(p.bpG, 32767)),
                            static_cast<int16_t>(std::min<uint16_t>(p.bpB, 32767))};
  const auto apply = [](int64_t v, uint32_t gain) {
    return static_cast<uint16_t>(std::min<int64_t>((v * gain + 64) >> 7, 65535));
  };
  qmrcc::parallelRows(rows, [&](uint32_t first, uint32_t end) {
    for (size_t i = size_t{first} * cols; i < size_t{end} * cols; ++i) {
      const int64_t r = minusBlack(R[i], black, 0), g = minusBlack(G[i], black, 1), b = minusBlack(B[i], black, 2);
      const uint32_t gain = p.lut[luma12(r, g, b, coeffs) + 1];
      R[i] = apply(r, gain);
      G[i] = apply(g, gain);
      B[i] = apply(b, gain);
    }
  });
}

void applyGTM_opt(uint16_t* image, uint16_t rows, uint16_t cols, const params& p, const int16_t* coeffs) {
  applyGTM(image, rows, cols, p, coeffs);
}

float skynessCorrection(const AWB_tsGtmSkynessParams& sky, const blockutils::ExpoGainParams& e) {
  if (sky.blueVotesFraction <= 0.11f) return 1.0f;
  const uint64_t p0 = uint64_t{e.gain0} * e.exposureTime0;
  const uint64_t p1 = uint64_t{e.gain1} * e.exposureTime1;
  // Two zero products are equal exposures, not an undefined ratio.
  const float ratio =
      (p0 == 0 && p1 == 0) ? 1.0f : static_cast<float>(std::max(p0, p1)) / static_cast<float>(std::min(p0, p1));
  const float f1 = ratio > 8.0f ? 0.0f : (ratio < 4.0f ? 1.0f : 1.0f - (ratio - 4.0f) * 0.25f);
  const float lux = sky.lux;
  const float f2 = lux < 40000.0f ? 1.0f : (lux > 60000.0f ? 0.0f : 1.0f + (lux - 40000.0f) / -20000.0f);
  return f1 * f2;
}

void updateSkynessCorrection(const QMRCC_AWB_Context* awbContext, blockutils::ExpoGainParams e,
                             QMRCC_LI14_Context* context) {
  if (!awbContext || !context) return;
  context->skynessCorrection = skynessCorrection(awbContext->gtmSkynessParams, e);
}

}  // namespace gltm
