/*
 * Runs global tone mapping on a planar 16-bit RGB frame, from measuring it to rewriting its
 * pixels. initGLTM must come first; then, for each frame, updateInputParams refreshes the
 * exposure-dependent parameters, executeGTM gathers histograms and a thumbnail and lets the LI14
 * engine turn them into a gain table, and applyGTM applies that table in place. The params object
 * carries black points and table from executeGTM to applyGTM, so those two must run in that order
 * on the same frame. Frame passes are split into bands of rows, and the _opt functions simply
 * forward to their plain counterparts.
 */
#include "ZelvoIQ_QMR/research/libs/c/sources/libgltm/gltm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Dispatch.h"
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
    // The product is taken in size_t because two uint16_t operands would be multiplied as int and
    // could overflow. For 3000 rows of 4000 columns, n is 12,000,000, so green starts there and
    // blue at 24,000,000; the image must hold 3n values.
    const size_t n = size_t{rows} * cols;
    r = image;
    g = image + n;
    b = image + 2 * n;
  }
};

void prepareInputs(QMRCC_LI14_Inputs& in, const params& p, uint32_t pixels) {
  // Clears the statistics pointers and the mode too, so the caller has to set both before Execute.
  std::memset(&in, 0, sizeof(in));
  in.time = {kPeriod, kPeriod};
  in.usEVBias = kNoBias;
  in.nBayerImage = pixels;
  // Goes from 16 fractional bits to 8: a gain of 1.0 arrives as 65536 and leaves as 256.
  in.gain = static_cast<uint16_t>(p.gain >> 8);
  // Copies the full 2048 bytes, so p.tonecurve needs at least 1024 entries of 16 bits.
  std::memcpy(in.usToneCurve, p.tonecurve, sizeof(in.usToneCurve));
}

}  // namespace

// Copies no data: the result points into s and is valid only as long as s lives. Later changes to
// the arrays are seen through it, which executeGTM uses between its two Execute calls.
QMRCC_LI14_Stats statsPointers(const stats& s) { return {s.histoY, s.histoR, s.histoG, s.histoB, s.thumbY}; }

// The context is initialised before p is touched, so on failure p keeps its earlier contents.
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
  // A private copy of the shared read-only defaults, because updateInputParams writes into it for
  // each frame.
  p->liveParams = std::make_shared<QMRCC_LI14_LiveParams>(*QMRCC_LI14_getDefaultLiveParams());
  return 0;
}

// On failure p is left as it was; on success it returns to default values, which also drops its
// hold on the live parameters, so initGLTM is needed before further use.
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
  // Without live parameters the frame is still counted and its gain and exposure stored; only the
  // query and the slider are skipped.
  if (!p->liveParams) return;
  QMRCC_LI14_QueryParams query = *QMRCC_LI14_getDefaultQueryParams();
  // Gain 1.0 (65536) gives 70.8, rounded to 71; gain 2.0 gives 141.6, rounded to 142.
  const uint16_t isoGain = static_cast<uint16_t>(std::lround(in.gain / 65536.0 * 70.8));
  const QMRCC_LI14_QueryInputs inputs{1, 0, isoGain, in.exposureTime};
  QMRCC_LI14_Query(&query, &inputs, nullptr, p->liveParams.get());
  // Has to be read after Query, since the slider adjusts this field in place. Without a fresh
  // value the adjustment would compound from frame to frame.
  const uint32_t i = p->liveParams->ucIntensity;
  // Slider 128 is neutral. Below it the intensity shrinks linearly to 0: an intensity of 100 with
  // slider 64 gives (6400 + 64) >> 7 = 50.
  if (slider <= 128) {
    p->liveParams->ucIntensity = static_cast<uint8_t>((i * slider + 64) >> 7);
  } else {
    // The distance left to 255 is spread over the 127 upper slider steps with 16 fractional bits.
    // For intensity 100, d is 79985: slider 192 adds 78 and gives 178, and slider 255 adds 155 and
    // reaches exactly 255.
    const uint32_t d = ((255 - i) * 65536 + 63) / 127;
    p->liveParams->ucIntensity = static_cast<uint8_t>(i + (((slider - 128u) * d + 32768) >> 16));
  }
}

// Coefficients that total 256 take 16-bit input to 12-bit luma. The upper clamp is needed even
// then: 65535 × 256 / 4096 is 4095.94, which rounds to 4096 and would miss the last histogram bin.
uint16_t luma12(int64_t r, int64_t g, int64_t b, const int16_t* c) {
  const int64_t y = r * c[0] + g * c[1] + b * c[2];
  return static_cast<uint16_t>(std::clamp<int64_t>(qmrcc::roundedShift(y, 12), 0, 4095));
}

namespace {

// Whether a luma sum fits 32 bits for every pixel: values minus black points lie in
// [0, 65535 + 32768], so the sum of the coefficients' magnitudes must stay within 2^31 / 98304.
bool lumaFits32Bits(const int16_t* c) {
  // At the limit the largest sum is 98303 × 21845 = 2,147,429,035, which leaves 54,612 below the
  // int32_t maximum, enough for the rounding term of 2048. Widening before std::abs keeps −32768
  // representable.
  return std::abs(int32_t{c[0]}) + std::abs(int32_t{c[1]}) + std::abs(int32_t{c[2]}) <= 21845;
}

// luma12 of a row of pixels minus black points, in the integer type the coefficients allow:
// (y + 2048) >> 12 clamped to 0 … 4095 is the rounded shift for y ≥ 0 and 0 for any y < 0.
template <class Sum>
QMRCC_AVX2_CLONES void lumaRow(const uint16_t* __restrict r, const uint16_t* __restrict g,
                               const uint16_t* __restrict b, uint32_t count, const int16_t* coeffs,
                               const int16_t* black, uint16_t* __restrict out, uint32_t cellWidth,
                               uint32_t cellCount, uint64_t* __restrict cells) {
  const Sum c0 = coeffs[0], c1 = coeffs[1], c2 = coeffs[2];
  const Sum b0 = black[0], b1 = black[1], b2 = black[2];
  for (uint32_t x = 0; x < count; ++x) {
    // Clamping each channel at zero keeps a pixel darker than its black point from pulling luma
    // down: red 1000 with black point 1024 counts as 0, not −24.
    const Sum vr = std::max<Sum>(Sum{r[x]} - b0, 0), vg = std::max<Sum>(Sum{g[x]} - b1, 0),
              vb = std::max<Sum>(Sum{b[x]} - b2, 0);
    const Sum y = (vr * c0 + vg * c1 + vb * c2 + 2048) >> 12;
    out[x] = static_cast<uint16_t>(std::min<Sum>(std::max<Sum>(y, 0), 4095));
  }
  // The thumbnail's cells along the row, in the same call: a cell's run sums below 2^32.
  if (!cells) return;
  for (uint32_t cx = 0; cx < cellCount; ++cx) {
    const uint16_t* __restrict run = out + size_t{cx} * cellWidth;
    uint32_t sum = 0;
    // A run has at most 65535 / 45 = 1456 values of up to 4095, under 6 million, so 32 bits are
    // ample here. A whole cell can exceed 2^32, hence the 64-bit cells it is added to.
    for (uint32_t i = 0; i < cellWidth; ++i) sum += run[i];
    cells[cx] += sum;
  }
}

// luma12 of a row into `out`; with `cells`, also the sums of its runs of cellWidth values added to
// the cellCount cells there.
void lumaRowOf(const Planes& pl, size_t offset, uint32_t count, const int16_t* coeffs, const int16_t* black,
               uint16_t* out, uint32_t cellWidth = 0, uint32_t cellCount = 0, uint64_t* cells = nullptr) {
  // Both variants give the same luma; the coefficients only decide whether the narrower arithmetic
  // can hold the sums.
  if (lumaFits32Bits(coeffs)) {
    lumaRow<int32_t>(pl.r + offset, pl.g + offset, pl.b + offset, count, coeffs, black, out, cellWidth, cellCount, cells);
  } else {
    lumaRow<int64_t>(pl.r + offset, pl.g + offset, pl.b + offset, count, coeffs, black, out, cellWidth, cellCount, cells);
  }
}

// Which statistics one pass over the frame gathers. The histograms visit every 2^s-th row and
// column; the thumbnail averages whole cells of every pixel; luma is taken minus `black`.
struct StatisticsRequest {
  bool rgbHistograms = false;
  bool lumaHistogram = false;
  bool thumbnail = false;
  uint8_t subsampling = 0;
  // Both pointers are borrowed and must be set whenever the luma histogram or the thumbnail is
  // requested. They may stay null for colour histograms alone, because no luma is computed then.
  const int16_t* coeffs = nullptr;
  const int16_t* black = nullptr;
};

// Gathers the requested statistics in one read of the frame: each band of rows counts into its
// own histograms and cell sums, merged at the end (counts saturate at 65535).
void gatherStatistics(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, const StatisticsRequest& q) {
  constexpr uint32_t nx = LI14_THUMB_WIDTH, ny = LI14_THUMB_HEIGHT, bins = LI14_HISTO_SIZE;
  const Planes pl(image, rows, cols);
  // Shift 1 visits every second row and column; the cap of 7 limits the step to 128.
  const uint32_t step = 1u << std::min<uint8_t>(q.subsampling, 7);
  // With fewer than 30 rows or 45 columns a cell would be empty and its averaging would divide by
  // zero, so the thumbnail is filled with zeros instead.
  const bool thumb = q.thumbnail && rows >= ny && cols >= nx;
  if (q.thumbnail && !thumb) std::fill(s.thumbY, s.thumbY + LI14_THUMB_SIZE, uint16_t{0});
  // Cell sizes round down and the remainder at the right and bottom is ignored: 1920 columns give
  // cells 42 wide that cover 1890 of them.
  const uint32_t cw = thumb ? cols / nx : 0, ch = thumb ? rows / ny : 0;
  // Stopping at this row keeps y / ch below 30, and so the cell index inside the thumbnail.
  const uint32_t thumbRows = ch * ny;
  const bool histograms = q.rgbHistograms || q.lumaHistogram;

  struct Partial {
    std::vector<uint32_t> counts;  // red, green, blue, luma
    std::vector<uint64_t> cells;
  };
  std::vector<Partial> partials;
  std::mutex lock;
  qmrcc::parallelRows(
      rows,
      [&](uint32_t first, uint32_t end) {
        // Each band counts into memory of its own, so the pixel loops need no lock. Space for all
        // four histograms is reserved even if only some are requested, which keeps the luma counts
        // at a fixed offset.
        Partial part{std::vector<uint32_t>(histograms ? 4 * bins : 0),
                     std::vector<uint64_t>(thumb ? LI14_THUMB_SIZE : 0)};
        std::vector<uint16_t> luma(cols);
        for (uint32_t y = first; y < end; ++y) {
          // Uses the row number within the frame, not the band, so the chosen rows don't depend on
          // how the frame is split.
          const bool visited = histograms && y % step == 0;
          const bool inThumb = thumb && y < thumbRows;
          const size_t row = size_t{y} * cols;
          if (inThumb) {
            // The thumbnail needs every row, visited or not. The luma left in the buffer also
            // serves the histogram below, so it is computed once per row.
            lumaRowOf(pl, row, cols, q.coeffs, q.black, luma.data(), cw, nx, &part.cells[(y / ch) * nx]);
          } else if (visited && q.lumaHistogram) {
            lumaRowOf(pl, row, cols, q.coeffs, q.black, luma.data());
          }
          if (!visited) continue;
          if (q.rgbHistograms) {
            uint32_t* red = part.counts.data();
            uint32_t* green = red + bins;
            uint32_t* blue = green + bins;
            for (uint32_t x = 0; x < cols; x += step) {
              // Rounds 16 bits to 12: 24 goes to bin 2. Values from 65528 up would round to 4096,
              // one past the last bin, hence the clamp.
              ++red[std::min<uint32_t>((pl.r[row + x] + 8u) >> 4, 4095)];
              ++green[std::min<uint32_t>((pl.g[row + x] + 8u) >> 4, 4095)];
              ++blue[std::min<uint32_t>((pl.b[row + x] + 8u) >> 4, 4095)];
            }
          }
          if (q.lumaHistogram) {
            uint32_t* counts = part.counts.data() + 3 * bins;
            // No clamp is needed, as lumaRow already limits its output to 0 … 4095.
            for (uint32_t x = 0; x < cols; x += step) ++counts[luma[x]];
          }
        }
        // Held only while a finished band is added. Bands may arrive in any order, since merging
        // just sums them.
        std::lock_guard<std::mutex> guard(lock);
        partials.push_back(std::move(part));
      },
      64);

  const auto merged = [&](uint32_t h, uint16_t* out) {
    for (uint32_t bin = 0; bin < bins; ++bin) {
      // Saturating after the bands are summed keeps the result independent of the split. A band's
      // 32-bit count can't wrap either: even 65535 × 65535 pixels in one bin stay below 2^32.
      uint64_t total = 0;
      for (const Partial& part : partials) total += part.counts[h * bins + bin];
      out[bin] = static_cast<uint16_t>(std::min<uint64_t>(total, 65535));
    }
  };
  if (q.rgbHistograms) {
    merged(0, s.histoR);
    merged(1, s.histoG);
    merged(2, s.histoB);
  }
  if (q.lumaHistogram) merged(3, s.histoY);
  if (thumb) {
    // A 32-bit reciprocal: a cell of one pixel keeps its value.
    const uint64_t n = uint64_t{cw} * ch;
    const uint64_t inv = (n / 2 + 65536) / n;
    for (uint32_t c = 0; c < LI14_THUMB_SIZE; ++c) {
      uint64_t sum = 0;
      for (const Partial& part : partials) sum += part.cells[c];
      s.thumbY[c] = static_cast<uint16_t>(std::min<uint64_t>((sum * inv + 32768) >> 16, 65535));
    }
  }
}

}  // namespace

void computeYThumb(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, const int16_t* coeffs,
                   const int16_t* bp) {
  StatisticsRequest q;
  q.thumbnail = true;
  q.coeffs = coeffs;
  q.black = bp;
  gatherStatistics(image, rows, cols, s, q);
}

void computeYThumb_opt(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, const int16_t* coeffs,
                       const int16_t* bp) {
  computeYThumb(image, rows, cols, s, coeffs, bp);
}

// Fills only the three colour histograms; luma histogram and thumbnail keep their contents.
void computeRGBHisto(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling) {
  StatisticsRequest q;
  q.rgbHistograms = true;
  q.subsampling = subsampling;
  gatherStatistics(image, rows, cols, s, q);
}

void computeRGBHisto_opt(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling) {
  computeRGBHisto(image, rows, cols, s, subsampling);
}

void computeYHisto(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling,
                   const int16_t* coeffs, const int16_t* bp) {
  StatisticsRequest q;
  q.lumaHistogram = true;
  q.subsampling = subsampling;
  q.coeffs = coeffs;
  q.black = bp;
  gatherStatistics(image, rows, cols, s, q);
}

void computeYHisto_opt(const uint16_t* image, uint16_t rows, uint16_t cols, stats& s, uint8_t subsampling,
                       const int16_t* coeffs, const int16_t* bp) {
  computeYHisto(image, rows, cols, s, subsampling, coeffs, bp);
}

// Folds the three rows of a 3 × 3 matrix into one luma weight per column, so that luma can be
// taken directly from the matrix's input channels. The factors 77, 141 and 38 total 256, which the
// final shift by 8 removes. With 512 on the diagonal and 0 elsewhere the halved entries are 256
// and the result is 77, 141, 38: a total of 256, the scale at which luma12 maps 16 bits to 12.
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
  // One read of the frame for the statistics without black points; the black-point estimate
  // needs a second one, for those taken with the points it found.
  StatisticsRequest first;
  first.rgbHistograms = true;
  // With black-point estimation the luma histogram would be discarded, as it has to be taken again
  // after subtraction.
  first.lumaHistogram = !p.enableBPestimation;
  first.thumbnail = true;
  first.subsampling = s;
  first.coeffs = coeffs;
  first.black = noBlack;
  gatherStatistics(image, rows, cols, *st, first);
  // Execute gives only the reset results for a luma histogram without counts, so a flat
  // placeholder stands in until the second pass gathers the real one.
  if (p.enableBPestimation) std::fill(st->histoY, st->histoY + LI14_HISTO_SIZE, uint16_t{256});
  in->stats = statsPointers(*st);
  const QMRCC_LI14_LiveParams live = p.liveParams ? *p.liveParams : *QMRCC_LI14_getDefaultLiveParams();
  if (p.enableBPestimation) {
    in->eMode = LI14_MODE_BLACK_POINTS;
    QMRCC_LI14_Execute(&live, in.get(), &context, res.get());
    // The points are on the 12-bit histogram scale and the pixels on 16 bits, hence the factor 16:
    // a black point of 64 becomes 1024.
    p.bpR = static_cast<uint16_t>(res->stBlackPointRGB.uiR * 16);
    p.bpG = static_cast<uint16_t>(res->stBlackPointRGB.uiG * 16);
    p.bpB = static_cast<uint16_t>(res->stBlackPointRGB.uiB * 16);
    const int16_t black[3] = {static_cast<int16_t>(p.bpR), static_cast<int16_t>(p.bpG), static_cast<int16_t>(p.bpB)};
    StatisticsRequest second;
    second.lumaHistogram = true;
    second.thumbnail = true;
    second.subsampling = s;
    second.coeffs = coeffs;
    second.black = black;
    // Overwrites luma histogram and thumbnail in the arrays that in->stats already points to, and
    // leaves the colour histograms of the first pass in place.
    gatherStatistics(image, rows, cols, *st, second);
    in->eMode = LI14_MODE_TABLE;
  } else {
    in->eMode = LI14_MODE_TABLE_AND_BLACK_POINTS;
  }
  QMRCC_LI14_Execute(&live, in.get(), &context, res.get());
  // Copies all 4098 entries, guards included, so applyGTM can index with luma + 1. The 7
  // fractional bits are kept.
  for (uint32_t i = 0; i < LI14_LUT_SIZE; ++i) p.lut[i] = static_cast<uint16_t>(res->pLUTCoeffs[i]);
  return QMRCC_LI14_Uninit(&context);
}

uint64_t executeGTM_opt(uint16_t* image, params& p, QMRCC_LI14_Context& context, uint16_t rows, uint16_t cols,
                        const int16_t* coeffs) {
  return executeGTM(image, p, context, rows, cols, coeffs);
}

namespace {

// One row of the tone mapping: v minus black points, gain = table[luma12(v) + 1], v × gain / 128
// rounded and saturated; v × gain < 2^32.
template <class Sum>
QMRCC_AVX2_CLONES void toneMapRow(uint16_t* __restrict red, uint16_t* __restrict green, uint16_t* __restrict blue,
                                  uint32_t count, const uint32_t* __restrict gains, const int16_t* coeffs,
                                  const int16_t* black) {
  const Sum c0 = coeffs[0], c1 = coeffs[1], c2 = coeffs[2];
  const int32_t b0 = black[0], b1 = black[1], b2 = black[2];
  for (uint32_t x = 0; x < count; ++x) {
    const int32_t r = std::max(int32_t{red[x]} - b0, 0), g = std::max(int32_t{green[x]} - b1, 0),
                  b = std::max(int32_t{blue[x]} - b2, 0);
    const Sum y = (Sum{r} * c0 + Sum{g} * c1 + Sum{b} * c2 + 2048) >> 12;
    // All three channels share one gain, which preserves their ratios apart from rounding and
    // saturation. With weights 77, 141, 38 and black points of 1024, a grey pixel of 5120 becomes
    // 4096 with luma 256, so entry 257 is used; a gain of 192 (1.5) then yields 6144.
    const uint32_t gain = gains[std::min<Sum>(std::max<Sum>(y, 0), 4095) + 1];
    red[x] = static_cast<uint16_t>(std::min((static_cast<uint32_t>(r) * gain + 64) >> 7, 65535u));
    green[x] = static_cast<uint16_t>(std::min((static_cast<uint32_t>(g) * gain + 64) >> 7, 65535u));
    blue[x] = static_cast<uint16_t>(std::min((static_cast<uint32_t>(b) * gain + 64) >> 7, 65535u));
  }
}

}  // namespace

void applyGTM(uint16_t* image, uint16_t rows, uint16_t cols, const params& p, const int16_t* coeffs) {
  const size_t n = size_t{rows} * cols;
  uint16_t* R = image;
  uint16_t* G = image + n;
  uint16_t* B = image + 2 * n;
  // Above 32767 the cast to int16_t would turn negative and add light instead of removing it. That
  // would also push channel values past 65535 and break the 32-bit bound on v × gain in
  // toneMapRow.
  const int16_t black[3] = {static_cast<int16_t>(std::min<uint16_t>(p.bpR, 32767)),
                            static_cast<int16_t>(std::min<uint16_t>(p.bpG, 32767)),
                            static_cast<int16_t>(std::min<uint16_t>(p.bpB, 32767))};
  // The table widened once, so that its reads can be gathered.
  uint32_t gains[LI14_LUT_SIZE];
  std::copy(p.lut, p.lut + LI14_LUT_SIZE, gains);
  const bool narrow = lumaFits32Bits(coeffs);
  qmrcc::parallelRows(rows, [&](uint32_t first, uint32_t end) {
    const size_t begin = size_t{first} * cols;
    // Rows lie back to back in each plane, so a band is processed as one long run. Bands write
    // disjoint pixels and share only read-only data, so they need no lock.
    const uint32_t count = (end - first) * uint32_t{cols};
    if (narrow) {
      toneMapRow<int32_t>(R + begin, G + begin, B + begin, count, gains, coeffs, black);
    } else {
      toneMapRow<int64_t>(R + begin, G + begin, B + begin, count, gains, coeffs, black);
    }
  });
}

void applyGTM_opt(uint16_t* image, uint16_t rows, uint16_t cols, const params& p, const int16_t* coeffs) {
  applyGTM(image, rows, cols, p, coeffs);
}

// Returns a factor from 0 to 1 that falls as the two exposures drift apart or the scene gets
// brighter. An exposure ratio of 6 gives 0.5 and a lux of 45000 gives 0.75, so the result is
// 0.375. With few blue votes it stays at 1.
float skynessCorrection(const AWB_tsGtmSkynessParams& sky, const blockutils::ExpoGainParams& e) {
  if (sky.blueVotesFraction <= 0.11f) return 1.0f;
  // One operand is widened before multiplying: a gain of 4.0 in 16 fractional bits times an
  // exposure of 33333 already exceeds 32 bits.
  const uint64_t p0 = uint64_t{e.gain0} * e.exposureTime0;
  const uint64_t p1 = uint64_t{e.gain1} * e.exposureTime1;
  // Two zero products are equal exposures, not an undefined ratio.
  const float ratio =
      (p0 == 0 && p1 == 0) ? 1.0f : static_cast<float>(std::max(p0, p1)) / static_cast<float>(std::min(p0, p1));
  // Falls linearly from 1 at ratio 4 to 0 at ratio 8. If just one product is zero the ratio is
  // infinite and lands on 0.
  const float f1 = ratio > 8.0f ? 0.0f : (ratio < 4.0f ? 1.0f : 1.0f - (ratio - 4.0f) * 0.25f);
  const float lux = sky.lux;
  const float f2 = lux < 40000.0f ? 1.0f : (lux > 60000.0f ? 0.0f : 1.0f + (lux - 40000.0f) / -20000.0f);
  return f1 * f2;
}

void updateSkynessCorrection(const QMRCC_AWB_Context* awbContext, blockutils::ExpoGainParams e,
                             QMRCC_LI14_Context* context) {
  // With either pointer null nothing is written, so a context keeps its previous correction.
  if (!awbContext || !context) return;
  context->skynessCorrection = skynessCorrection(awbContext->gtmSkynessParams, e);
}

}  // namespace gltm
