#include "ZelvoIQ_QMR/research/libs/c/sources/libsharpen/sh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Dispatch.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_FixedPoint.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Interpolate.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/qmrcc/QMRCC_Parallel.h"

namespace {

constexpr SHARPEN_QueryParams SharpenQueryParams = {
    {65536, 65536, 65536, 65536},
    {1024, 1024, 1024},
    {{256, 256, 256}, {256, 256, 256}, {256, 256, 256}, {256, 256, 256}}};
constexpr SHARPEN_LiveParams SharpenLiveParams = {256};

}  // namespace

const SHARPEN_QueryParams* SHARPEN_getDefaultQueryParams() { return &SharpenQueryParams; }
const SHARPEN_LiveParams* SHARPEN_getDefaultLiveParams() { return &SharpenLiveParams; }

namespace sh {
namespace {

constexpr uint32_t kSaneShootingValue = 100;

int clampIndex(int i, int n) { return std::clamp(i, 0, n - 1); }

// Mirrored outside the block (−1 takes 0, n takes n − 1), then kept inside for blocks smaller
// than the kernel.
int mirrorIndex(int i, int n) {
  if (i < 0) i = -i - 1;
  if (i >= n) i = 2 * n - i - 1;
  return clampIndex(i, n);
}

// A block of a plane, addressed in block coordinates.
struct Block {
  uint16_t rows, cols, r0, r1, c0, c1;
  int height() const { return r1 - r0; }
  int width() const { return c1 - c0; }
  size_t global(int y, int x) const { return size_t(r0 + y) * cols + (c0 + x); }
};

void dump(const params& p, const float* data, const char* name, uint16_t rows, uint16_t cols) {
  if (p.debug) write(data, p.path + name, rows, cols, 1);
}

// ---- Enhancement-mask profiles ----

enum class Stretch { Unity, Edge, EdgeToUnity, UnityToEdge };

struct Span {
  int from, to;
  Stretch kind;
};

std::vector<float> profile(int n, float g, const std::vector<Span>& spans) {
  std::vector<float> out(std::max(n, 0), 1.0f);
  for (const Span& s : spans) {
    const int from = std::max(s.from, 0), to = std::min(s.to, n);
    const float length = static_cast<float>(s.to - s.from);
    for (int i = from; i < to; ++i) {
      switch (s.kind) {
        case Stretch::Unity:
          out[i] = 1.0f;
          break;
        case Stretch::Edge:
          out[i] = g;
          break;
        case Stretch::EdgeToUnity:
          out[i] = 1.0f + (g - 1.0f) * static_cast<float>(s.to - i) / length;
          break;
        case Stretch::UnityToEdge:
          out[i] = 1.0f + (g - 1.0f) * static_cast<float>(i - s.from) / length;
          break;
      }
    }
  }
  return out;
}

int bound(int value, int span) { return (value * span + 128) >> 8; }

std::vector<float> rowsProfileMode0(int H, float g, const params& p) {
  const int a = bound(256 - p.verOutterBound, H), b = bound(256 - p.verInnerBound, H);
  const int c = bound(p.verInnerBound, H), d = bound(p.verOutterBound, H);
  return profile(H, g,
                 {{0, a, Stretch::Edge},
                  {a, b, Stretch::EdgeToUnity},
                  {b, c, Stretch::Unity},
                  {c, d, Stretch::UnityToEdge},
                  {d, H, Stretch::Edge}});
}

std::vector<float> colsProfileMode0(int W, float g, const params& p) {
  const int Q = W / 4;
  const int pi = bound(p.horInnerBound, Q), qo = bound(p.horOutterBound, Q);
  const int pp = bound(256 - p.horInnerBound, Q), qq = bound(256 - p.horOutterBound, Q);
  const int R = W - Q;
  return profile(W, g,
                 {{0, pi, Stretch::Unity},
                  {pi, qo, Stretch::UnityToEdge},
                  {qo, Q + qq, Stretch::Edge},
                  {Q + qq, Q + pp, Stretch::EdgeToUnity},
                  {Q + pp, R - pp, Stretch::Unity},
                  {R - pp, R - qq, Stretch::UnityToEdge},
                  {R - qq, R + qq, Stretch::Edge},
                  {R + qq, R + pp, Stretch::EdgeToUnity},
                  {R + pp, W, Stretch::Unity}});
}

std::vector<float> rowsProfileMode4(int H, float g, const params& p) {
  const int Q = H / 4, half = H / 2;
  const int a = bound(256 - p.verOutterBound, Q), b = bound(256 - p.verInnerBound, Q);
  const int c = Q + bound(p.verInnerBound, Q), d = Q + bound(p.verOutterBound, Q);
  return profile(H, g,
                 {{0, a, Stretch::Edge},
                  {a, b, Stretch::EdgeToUnity},
                  {b, c, Stretch::Unity},
                  {c, d, Stretch::UnityToEdge},
                  {d, half + a, Stretch::Edge},
                  {half + a, half + b, Stretch::EdgeToUnity},
                  {half + b, half + c, Stretch::Unity},
                  {half + c, half + d, Stretch::UnityToEdge},
                  {half + d, H, Stretch::Edge}});
}

std::vector<float> colsProfileMode4(int W, float g, const params& p) {
  const int S = W / 6;
  const int r = bound(256 - p.horOutterBound, S), t = bound(256 - p.horInnerBound, S);
  const int u = bound(p.horInnerBound, S), v = bound(p.horOutterBound, S);
  const int R = W - S;
  return profile(W, g,
                 {{0, r, Stretch::Edge},
                  {r, t, Stretch::EdgeToUnity},
                  {t, u, Stretch::Unity},
                  {u, v, Stretch::UnityToEdge},
                  {v, S + r, Stretch::Edge},
                  {S + r, S + t, Stretch::EdgeToUnity},
                  {S + t, R - t, Stretch::Unity},
                  {R - t, R - r, Stretch::UnityToEdge},
                  {R - r, R + r, Stretch::Edge},
                  {R + r, R + t, Stretch::EdgeToUnity},
                  {R + t, W - t, Stretch::Unity},
                  {W - t, W - r, Stretch::UnityToEdge},
                  {W - r, W, Stretch::Edge}});
}

template <typename Cell>
Cell toCell(float v) {
  if constexpr (std::is_same_v<Cell, float>) {
    return v;
  } else {
    return static_cast<Cell>(std::clamp(std::trunc(v), 0.0f, 65535.0f));
  }
}

template <typename Cell>
void dumpMask(const params& p, const Cell* mask, const std::string& name, uint16_t height, uint16_t width) {
  if (p.debug) write(mask, name, height, width, 1);
}

template <typename Cell>
void fillEAC(Cell* mask, uint16_t height, uint16_t width, const params& p, uint16_t frac) {
  const float scale = std::ldexp(1.0f, frac);
  const uint8_t* map = sharpenDistortionMap();
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t row = std::min<uint32_t>((y * 84 + height / 2) / height, kSharpenMapRows - 1);
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t col = std::min<uint32_t>((x * 126 + width / 2) / width, kSharpenMapCols - 1);
      const float weight = p.enableDistDependency
                               ? 0.839507f + static_cast<float>(map[row * kSharpenMapCols + col]) * 0.998363f / 255.0f
                               : 1.0f;
      mask[size_t{y} * width + x] = toCell<Cell>(scale * weight);
    }
  }
  dumpMask(p, mask, p.path + "imShEnhancementMask_EAC.dxr", height, width);
}

template <typename Cell>
void fillMask(Cell* mask, uint16_t height, uint16_t width, const params& p, uint16_t frac) {
  const float scale = std::ldexp(1.0f, frac);
  const int gi = (p.maxVal + 128) >> 8;
  const float g = p.increaseEdges ? static_cast<float>(gi) : (gi ? 1.0f / static_cast<float>(gi) : 1.0f);
  const auto flat = [&] {
    for (size_t i = 0; i < size_t{height} * width; ++i) mask[i] = toCell<Cell>(scale);
  };
  switch (p.proj_mode) {
    case kProjectionEquirectangular:
    case kProjectionCubeRows: {
      if (!p.enableDistDependency) {
        flat();
        break;
      }
      const bool mode0 = p.proj_mode == kProjectionEquirectangular;
      const std::vector<float> fy = mode0 ? rowsProfileMode0(height, g, p) : rowsProfileMode4(height, g, p);
      const std::vector<float> fx = mode0 ? colsProfileMode0(width, g, p) : colsProfileMode4(width, g, p);
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
          mask[size_t{y} * width + x] = toCell<Cell>(scale * (std::sqrt(fy[y]) * std::sqrt(fx[x])));
      break;
    }
    case kProjectionEAC:
      fillEAC(mask, height, width, p, frac);
      break;
    case 1:
      std::puts("CMP projection not done yet.");
      flat();
      break;
    case 3:
      std::puts("ACP projection not done yet.");
      flat();
      break;
    case 5:
      std::puts("EARSP projection not done yet.");
      flat();
      break;
    case 8:
      std::puts("ISP projection not done yet.");
      flat();
      break;
    default:
      std::puts("Unknown projection.");
      flat();
      break;
  }
  dumpMask(p, mask, "enhancementMask.dxr", height, width);
}

}  // namespace

void initSharpen(params* p, context* c) {
  *p = params{};
  p->radius = 2;
  p->edgeThSc1 = 2000000.0f;
  p->intensity = 256;
  p->proj_mode = kProjectionEAC;
  p->increaseEdges = true;
  p->enableDistDependency = true;
  p->verInnerBound = 128;
  p->verOutterBound = 192;
  p->horInnerBound = 128;
  p->horOutterBound = 192;
  p->maxVal = 512;
  p->sliderMaxCoef = 1024;
  *c = context{};
}

void uninitSharpen(params* p, context* c) {
  *p = params{};
  *c = context{};
}

bool checkEnhancementMask(context* c, int width, int height) {
  const int64_t w = std::max(width, 0), h = std::max(height, 0);
  if (w * h != int64_t{c->width} * c->height || c->enhancementMask.size() != static_cast<size_t>(w * h))
    c->enhancementMask.assign(static_cast<size_t>(w * h), 0);
  if (c->width == width && c->height == height) return true;
  c->width = width;
  c->height = height;
  return false;
}

void query(const SHARPEN_QueryParams* q, const uint32_t& gain, const uint32_t& deltaEV, SHARPEN_LiveParams* live) {
  qmrcc::QMRCC_Interpolate2D(q->keys1, q->keys2, &q->values[0][0], 4u, 3u, gain, deltaEV, 1u, &live->intensity);
}

uint64_t ensureSanity(blockutils::ExpoGainParams* e) {
  if (!e->gain0 || !e->gain1 || !e->exposureTime0 || !e->exposureTime1)
    *e = {kSaneShootingValue, kSaneShootingValue, kSaneShootingValue, kSaneShootingValue};
  const uint64_t p0 = uint64_t{e->gain0} * e->exposureTime0;
  const uint64_t p1 = uint64_t{e->gain1} * e->exposureTime1;
  if (p0 > 8 * p1) {
    e->gain1 = e->gain0;
    e->exposureTime1 = e->exposureTime0;
  } else if (p1 > 8 * p0) {
    e->gain0 = e->gain1;
    e->exposureTime0 = e->exposureTime1;
  }
  return std::max(p0, p1);
}

void updateInputParams(params* p, const vrqpost::inputParams& lens0, const vrqpost::inputParams& lens1, context*,
                       uint8_t slider) {
  blockutils::ExpoGainParams e{lens0.gain, lens1.gain, lens0.exposureTime, lens1.exposureTime};
  ensureSanity(&e);
  const blockutils::DeltaEV delta = blockutils::getDeltaEV(e);
  const uint64_t p0 = uint64_t{e.gain0} * e.exposureTime0, p1 = uint64_t{e.gain1} * e.exposureTime1;
  const uint32_t factor = p0 > p1 ? delta.E : delta.Einv;
  const uint32_t gain = static_cast<uint32_t>((uint64_t{e.gain0} + e.gain1) >> 1);
  SHARPEN_QueryParams q = *SHARPEN_getDefaultQueryParams();
  SHARPEN_LiveParams live = *SHARPEN_getDefaultLiveParams();
  query(&q, gain, factor, &live);
  const uint64_t i = live.intensity;
  if (slider <= 128) {
    p->intensity = static_cast<uint16_t>((i * slider + 64) >> 7);
  } else {
    const uint64_t coef = std::max<uint16_t>(p->sliderMaxCoef, 256);
    p->intensity = static_cast<uint16_t>(((((coef - 256) * (slider - 128u) + 32512) * i) / 127 + 128) >> 8);
  }
}

std::vector<float> gaussianKernel(uint16_t radius) {
  std::vector<double> w(radius + 1);
  double norm = 1.0;
  for (int k = 0; k <= radius; ++k) {
    w[k] = std::exp(-double(k) * k / 2.0);
    if (k) norm += 2.0 * w[k];
  }
  std::vector<float> kernel(radius + 1);
  for (int k = 0; k <= radius; ++k) kernel[k] = static_cast<float>(w[k]) / static_cast<float>(norm);
  return kernel;
}

namespace {

// ---- Row kernels of the sharpening ----
// Each works on one row of a block and computes every value exactly as the plane-by-plane
// definition does, so that the loops vectorise across the row without changing a bit. Borders
// are peeled off the interior loops. The edge mask past its gradient test works on 0/1 decisions
// and their small sums, held as bytes: its dilation is a maximum of them, and its two [1 2 1] / 4
// smoothings give quarters, then sixteenths, which the float definition holds exactly.

// Luma of the original image, kept as the integer it is (it fits 16 bits and converts exactly).
QMRCC_AVX2_CLONES
void lumaRows(const uint16_t* __restrict r, const uint16_t* __restrict g, const uint16_t* __restrict b,
              uint16_t* __restrict luma, size_t count) {
  for (size_t i = 0; i < count; ++i)
    luma[i] = static_cast<uint16_t>((77u * r[i] + 141u * g[i] + 38u * b[i] + 128) >> 8);
}

// Calls body(x, left, right) for every x of a row of `width`, neighbours clamped into the row.
template <class Body>
inline void eachWithNeighbours(int width, Body body) {
  if (width <= 0) return;
  body(0, 0, std::min(1, width - 1));
  for (int x = 1; x < width - 1; ++x) body(x, x - 1, x + 1);
  if (width > 1) body(width - 1, width - 2, width - 1);
}

// The gradient test on integer luma. s = S / 4 with S = above + 2 × centre + below, dv, and so
// gx = GX / 4 and gy = GY / 4 (|GX|, |GY| < 2^18) are exact in float; gx² + gy² rounds as
// (GX² + GY²) / 16 does, so the test is 16 × threshold ≤ GX² + GY² in float.
QMRCC_AVX2_CLONES
void gradientTestRow(const uint16_t* __restrict up, const uint16_t* __restrict mid, const uint16_t* __restrict down,
                     int width, float threshold, int32_t* __restrict s, int32_t* __restrict dv,
                     uint8_t* __restrict decided) {
  for (int x = 0; x < width; ++x) {
    s[x] = int32_t{up[x]} + 2 * int32_t{mid[x]} + int32_t{down[x]};
    dv[x] = int32_t{up[x]} - int32_t{down[x]};
  }
  const float scaled = 16.0f * threshold;
  eachWithNeighbours(width, [&](int x, int l, int r) {
    const float gx = static_cast<float>(s[l] - s[r]);
    const float gy = static_cast<float>(dv[l] + 2 * dv[x] + dv[r]);
    decided[x] = scaled <= gx * gx + gy * gy ? 1 : 0;
  });
}

// The same on float luma (any values), in the definition's own float steps.
QMRCC_AVX2_CLONES
void gradientTestRow(const float* __restrict up, const float* __restrict mid, const float* __restrict down, int width,
                     float threshold, float* __restrict s, float* __restrict dv, uint8_t* __restrict decided) {
  for (int x = 0; x < width; ++x) {
    s[x] = 0.25f * up[x] + 0.5f * mid[x] + 0.25f * down[x];
    dv[x] = up[x] - down[x];
  }
  eachWithNeighbours(width, [&](int x, int l, int r) {
    const float gx = s[l] - s[r];
    const float gy = 0.25f * dv[l] + 0.5f * dv[x] + 0.25f * dv[r];
    decided[x] = threshold <= gx * gx + gy * gy ? 1 : 0;
  });
}

// The horizontal maximum of a row of decisions.
QMRCC_AVX2_CLONES
void widenedRow(const uint8_t* __restrict decided, int width, uint8_t* __restrict out) {
  eachWithNeighbours(width, [&](int x, int l, int r) { out[x] = decided[l] | decided[x] | decided[r]; });
}

QMRCC_AVX2_CLONES
void maxOfRows(const uint8_t* __restrict a, const uint8_t* __restrict b, const uint8_t* __restrict c, int width,
               uint8_t* __restrict out) {
  for (int x = 0; x < width; ++x) out[x] = a[x] | b[x] | c[x];
}

// The [1 2 1] / 4 smoothing of the dilated decisions, vertical (three rows, in quarters) then
// horizontal (in sixteenths, 0 … 16).
QMRCC_AVX2_CLONES
void smoothedRow(const uint8_t* __restrict a, const uint8_t* __restrict b, const uint8_t* __restrict c, int width,
                 uint8_t* __restrict vertical, uint8_t* __restrict out) {
  for (int x = 0; x < width; ++x) vertical[x] = static_cast<uint8_t>(a[x] + 2 * b[x] + c[x]);
  eachWithNeighbours(width, [&](int x, int l, int r) {
    out[x] = static_cast<uint8_t>(vertical[l] + 2 * vertical[x] + vertical[r]);
  });
}

// above + below as the float sum of the definition: exact, so taken in integers for integer luma.
inline float pairSum(uint16_t a, uint16_t b) { return static_cast<float>(int32_t{a} + int32_t{b}); }
inline float pairSum(float a, float b) { return a + b; }

// The separable Gaussian of luma at one row: vertical over the mirrored rows, then horizontal
// with mirrored columns. rowsAbove[k] and rowsBelow[k] are the rows k above and below.
// Radii 2 and 3 sum each pass's taps in one loop, in the same order.
template <class L>
QMRCC_AVX2_CLONES void blurredRow(const L* const* rowsAbove, const L* const* rowsBelow, const L* __restrict mid,
                                  const float* kernel, int radius, int width, float* __restrict vertical,
                                  float* __restrict out) {
  const float k0 = kernel[0], k1 = radius >= 1 ? kernel[1] : 0.0f, k2 = radius >= 2 ? kernel[2] : 0.0f,
              k3 = radius >= 3 ? kernel[3] : 0.0f;
  if (radius == 2) {
    const L* __restrict a1 = rowsAbove[1];
    const L* __restrict b1 = rowsBelow[1];
    const L* __restrict a2 = rowsAbove[2];
    const L* __restrict b2 = rowsBelow[2];
    for (int x = 0; x < width; ++x)
      vertical[x] = k0 * static_cast<float>(mid[x]) + k1 * pairSum(a1[x], b1[x]) + k2 * pairSum(a2[x], b2[x]);
  } else if (radius == 3) {
    const L* __restrict a1 = rowsAbove[1];
    const L* __restrict b1 = rowsBelow[1];
    const L* __restrict a2 = rowsAbove[2];
    const L* __restrict b2 = rowsBelow[2];
    const L* __restrict a3 = rowsAbove[3];
    const L* __restrict b3 = rowsBelow[3];
    for (int x = 0; x < width; ++x)
      vertical[x] = k0 * static_cast<float>(mid[x]) + k1 * pairSum(a1[x], b1[x]) + k2 * pairSum(a2[x], b2[x]) +
                    k3 * pairSum(a3[x], b3[x]);
  } else {
    for (int x = 0; x < width; ++x) vertical[x] = k0 * static_cast<float>(mid[x]);
    for (int k = 1; k <= radius; ++k) {
      const L* __restrict above = rowsAbove[k];
      const L* __restrict below = rowsBelow[k];
      const float w = kernel[k];
      for (int x = 0; x < width; ++x) vertical[x] += w * pairSum(above[x], below[x]);
    }
  }
  const auto mirrored = [&](int x) {
    float sum = kernel[0] * vertical[x];
    for (int k = 1; k <= radius; ++k) sum += kernel[k] * (vertical[mirrorIndex(x - k, width)] + vertical[mirrorIndex(x + k, width)]);
    return sum;
  };
  const int interiorBegin = std::min(radius, width), interiorEnd = std::max(width - radius, interiorBegin);
  for (int x = 0; x < interiorBegin; ++x) out[x] = mirrored(x);
  if (radius == 2) {
    for (int x = interiorBegin; x < interiorEnd; ++x)
      out[x] = k0 * vertical[x] + k1 * (vertical[x - 1] + vertical[x + 1]) + k2 * (vertical[x - 2] + vertical[x + 2]);
  } else if (radius == 3) {
    for (int x = interiorBegin; x < interiorEnd; ++x)
      out[x] = k0 * vertical[x] + k1 * (vertical[x - 1] + vertical[x + 1]) + k2 * (vertical[x - 2] + vertical[x + 2]) +
               k3 * (vertical[x - 3] + vertical[x + 3]);
  } else {
    for (int x = interiorBegin; x < interiorEnd; ++x) out[x] = k0 * vertical[x];
    for (int k = 1; k <= radius; ++k) {
      const float w = kernel[k];
      for (int x = interiorBegin; x < interiorEnd; ++x) out[x] += w * (vertical[x - k] + vertical[x + k]);
    }
  }
  for (int x = interiorEnd; x < width; ++x) out[x] = mirrored(x);
}

// The edge weight: sixteenths of the computed mask, or a given float mask.
inline float edgeWeight(uint8_t sixteenths) { return static_cast<float>(sixteenths) * 0.0625f; }
inline float edgeWeight(float e) { return e; }

// The shift of the weighted detail t: v = trunc(t + 0.5) (exact in double), δ = (v + 32768) >> 16
// for v ≥ 0, (v − 32768) >> 16 below. With ⌊⌊u⌋ / m⌋ = ⌊u / m⌋ this is ⌊(t + 32768.5) / 65536⌋ for
// t > −1.5 (v ≥ 0) and −⌊(|t| + 98302.5) / 65536⌋ below. Both come from |t| = a × 65536 + r with
// a = ⌊|t| / 65536⌋ and r exact in float (r = |t| for a = 0, Sterbenz's lemma for a ≥ 1):
// a + [r ≥ 32767.5] and a + 1 + [r ≥ 32769.5]. |t| is first held to 2^32, past which δ saturates
// every channel the same way. All in 32 bits, with no rounding step.
inline int32_t detailShift(float t) {
  const float u = std::min(std::fabs(t), 4294967296.0f);
  const int32_t a = static_cast<int32_t>(u * (1.0f / 65536.0f));
  const float r = u - static_cast<float>(a) * 65536.0f;
  const int32_t up = a + (r >= 32767.5f ? 1 : 0);
  const int32_t down = -(a + 1 + (r >= 32769.5f ? 1 : 0));
  return t > -1.5f ? up : down;
}

inline uint16_t saturated(int32_t v) { return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v)); }

// Adds the detail t = m × ((l − b) × e) × gain, shifted, to the three channels, saturated.
template <class L, class E>
QMRCC_AVX2_CLONES void addDetailRow(uint16_t* __restrict red, uint16_t* __restrict green, uint16_t* __restrict blue,
                                    const L* __restrict luma, const uint16_t* __restrict mask,
                                    const float* __restrict blurred, const E* __restrict edge, float gain, int width) {
  for (int x = 0; x < width; ++x) {
    const float t = static_cast<float>(mask[x]) * ((static_cast<float>(luma[x]) - blurred[x]) * edgeWeight(edge[x])) * gain;
    const int32_t delta = detailShift(t);
    red[x] = saturated(red[x] + delta);
    green[x] = saturated(green[x] + delta);
    blue[x] = saturated(blue[x] + delta);
  }
}

// Scratch rows of one thread, kept for the next strip and the next frame.
struct Scratch {
  static constexpr int kDecidedSlots = 8;  // rows z − 2 … z + 3 of the widened decision
  static constexpr int kDilatedSlots = 4;  // rows z − 1 … z + 1 of the dilation
  static constexpr int kByteTemps = 4;     // decision, vertical smoothing, edge, ones
  std::vector<float> floats;               // blur: vertical, out; float luma: s, dv
  std::vector<int32_t> ints;               // integer luma: s, dv
  std::vector<uint8_t> bytes;
  int width = 0;
  int decidedTag[kDecidedSlots];
  int dilatedTag[kDilatedSlots];

  void prepare(int w) {
    width = w;
    if (floats.size() < size_t(4) * w) floats.resize(size_t(4) * w);
    if (ints.size() < size_t(2) * w) ints.resize(size_t(2) * w);
    const size_t byteRows = kDecidedSlots + kDilatedSlots + kByteTemps;
    if (bytes.size() < byteRows * w) bytes.resize(byteRows * w);
    std::fill(std::begin(decidedTag), std::end(decidedTag), -1);
    std::fill(std::begin(dilatedTag), std::end(dilatedTag), -1);
  }
  float* floatRow(int i) { return floats.data() + size_t(i) * width; }
  int32_t* intRow(int i) { return ints.data() + size_t(i) * width; }
  uint8_t* byteRow(int i) { return bytes.data() + size_t(i) * width; }
  uint8_t* decided(int slot) { return byteRow(slot); }
  uint8_t* dilated(int slot) { return byteRow(kDecidedSlots + slot); }
  uint8_t* byteTemp(int i) { return byteRow(kDecidedSlots + kDilatedSlots + i); }

  static Scratch& ofThisThread() {
    thread_local Scratch scratch;
    return scratch;
  }
};

// Where the edge weights of a block come from.
enum class EdgeSource { Computed, Ones, Given };

// One block of a plane, in block coordinates, and what its rows are computed from.
template <class L>
struct BlockPass {
  const L* luma;  // the whole plane, rows × cols
  Block blk;
  float threshold = 0;
  EdgeSource source = EdgeSource::Computed;
  const float* givenEdge = nullptr;  // H × W, for EdgeSource::Given

  const L* lumaRow(int y) const { return luma + blk.global(y, 0); }

  const uint8_t* decidedRow(Scratch& sc, int z) const {
    const int slot = z & (Scratch::kDecidedSlots - 1);
    uint8_t* out = sc.decided(slot);
    if (sc.decidedTag[slot] != z) {
      const int H = blk.height(), W = blk.width();
      uint8_t* decision = sc.byteTemp(0);
      if constexpr (std::is_same_v<L, uint16_t>) {
        gradientTestRow(lumaRow(clampIndex(z - 1, H)), lumaRow(z), lumaRow(clampIndex(z + 1, H)), W, threshold,
                        sc.intRow(0), sc.intRow(1), decision);
      } else {
        gradientTestRow(lumaRow(clampIndex(z - 1, H)), lumaRow(z), lumaRow(clampIndex(z + 1, H)), W, threshold,
                        sc.floatRow(2), sc.floatRow(3), decision);
      }
      widenedRow(decision, W, out);
      sc.decidedTag[slot] = z;
    }
    return out;
  }

  const uint8_t* dilatedRow(Scratch& sc, int z) const {
    const int slot = z & (Scratch::kDilatedSlots - 1);
    uint8_t* out = sc.dilated(slot);
    if (sc.dilatedTag[slot] != z) {
      const int H = blk.height();
      const uint8_t* a = decidedRow(sc, clampIndex(z - 1, H));
      const uint8_t* b = decidedRow(sc, z);
      const uint8_t* c = decidedRow(sc, clampIndex(z + 1, H));
      maxOfRows(a, b, c, blk.width(), out);
      sc.dilatedTag[slot] = z;
    }
    return out;
  }

  // The computed edge weights of row y, in sixteenths (all 16 for a disabled mask).
  const uint8_t* edgeRow(Scratch& sc, int y) const {
    const int W = blk.width(), H = blk.height();
    if (source == EdgeSource::Ones) {
      uint8_t* out = sc.byteTemp(3);
      std::fill(out, out + W, uint8_t{16});
      return out;
    }
    const uint8_t* a = dilatedRow(sc, clampIndex(y - 1, H));
    const uint8_t* b = dilatedRow(sc, y);
    const uint8_t* c = dilatedRow(sc, clampIndex(y + 1, H));
    uint8_t* out = sc.byteTemp(2);
    smoothedRow(a, b, c, W, sc.byteTemp(1), out);
    return out;
  }

  const float* blurred(Scratch& sc, int y, const float* kernel, int radius) const {
    const int H = blk.height();
    const L* above[kMaxRadius + 1];
    const L* below[kMaxRadius + 1];
    for (int k = 1; k <= radius; ++k) {
      above[k] = lumaRow(mirrorIndex(y - k, H));
      below[k] = lumaRow(mirrorIndex(y + k, H));
    }
    float* out = sc.floatRow(1);
    blurredRow(above, below, lumaRow(y), kernel, radius, blk.width(), sc.floatRow(0), out);
    return out;
  }

  // Sharpens row y of the image (three planes of planeSize values).
  void sharpenRow(Scratch& sc, uint16_t* image, size_t planeSize, const uint16_t* mask, int y, const float* kernel,
                  int radius, float gain) const {
    const float* blur = blurred(sc, y, kernel, radius);
    const size_t g = blk.global(y, 0);
    uint16_t* red = image + g;
    uint16_t* green = image + planeSize + g;
    uint16_t* blue = image + 2 * planeSize + g;
    if (source == EdgeSource::Given) {
      addDetailRow(red, green, blue, lumaRow(y), mask + g, blur, givenEdge + size_t(y) * blk.width(), gain, blk.width());
    } else {
      addDetailRow(red, green, blue, lumaRow(y), mask + g, blur, edgeRow(sc, y), gain, blk.width());
    }
  }

  static constexpr int kMaxRadius = 64;
};

// Sharpens the rows [first, end) of a block.
template <class L>
void sharpenStrip(uint16_t* image, size_t planeSize, const uint16_t* mask, const BlockPass<L>& pass, int first, int end,
                  const float* kernel, int radius, float gain) {
  Scratch& sc = Scratch::ofThisThread();
  sc.prepare(pass.blk.width());
  for (int y = first; y < end; ++y) pass.sharpenRow(sc, image, planeSize, mask, y, kernel, radius, gain);
}

// The radius the row kernels take; the kernel of a larger radius has no weight left there.
int usableRadius(uint16_t radius) { return std::min<int>(radius, BlockPass<float>::kMaxRadius); }

// Strips of rows of the blocks of a frame: the units the pool shares out.
constexpr int kStripRows = 64;

struct Strip {
  size_t block;
  int first, end;
};

// Strips of `length` rows (the last of a block may be shorter).
std::vector<Strip> stripsOf(const std::vector<Block>& blocks, int length) {
  std::vector<Strip> strips;
  for (size_t b = 0; b < blocks.size(); ++b) {
    const int H = blocks[b].height();
    if (blocks[b].width() <= 0) continue;
    for (int y = 0; y < H; y += length) strips.push_back({b, y, std::min(H, y + length)});
  }
  return strips;
}

// Luma of the rows [first, end) of a block, from the image as it is.
void lumaOfRows(const uint16_t* image, size_t planeSize, const Block& blk, int first, int end, uint16_t* luma) {
  for (int y = first; y < end; ++y) {
    const size_t g = blk.global(y, 0);
    lumaRows(image + g, image + planeSize + g, image + 2 * planeSize + g, luma + g, static_cast<size_t>(blk.width()));
  }
}

constexpr int kAheadRows = 4;

void prefetchRow(const uint16_t* row, int width) {
  for (int x = 0; x < width; x += 32) __builtin_prefetch(row + x);
}

// Sharpens every block of a frame, its luma taken as the pass goes, which reads the image once.
// Row y reads the luma of rows y − reach … y + reach of its block and changes only its own image
// row, so a strip takes the luma of a row just before it changes that row. The rows within reach
// of a boundary between two strips are read by both, while either may already have changed its
// own: their luma is taken first, for all strips at once (strips are at least twice the reach
// long, so those rows never overlap). One thread takes each block whole and needs none of this.
void sharpenBlocks(uint16_t* image, uint16_t* luma, const uint16_t* mask, uint16_t rows, uint16_t cols,
                   const std::vector<Block>& blocks, const params& p, uint16_t intensity, EdgeSource source) {
  const std::vector<float> kernel = gaussianKernel(p.radius);
  const int radius = usableRadius(p.radius);
  const int reach = std::max(radius, 3);  // the blur's rows, and the edge mask's three steps of one row
  const size_t n = size_t{rows} * cols;
  const float gain = static_cast<float>(intensity);
  const bool split = qmrcc::maxThreads() > 1;
  const std::vector<Strip> strips = stripsOf(blocks, split ? std::max(kStripRows, 2 * reach) : int{rows} + 1);
  if (split) {
    qmrcc::parallelRows(
        static_cast<uint32_t>(strips.size()),
        [&](uint32_t firstStrip, uint32_t endStrip) {
          for (uint32_t i = firstStrip; i < endStrip; ++i) {
            const Strip& strip = strips[i];
            if (strip.first == 0) continue;
            const Block& blk = blocks[strip.block];
            lumaOfRows(image, n, blk, std::max(0, strip.first - reach), std::min(blk.height(), strip.first + reach), luma);
          }
        },
        1);
  }
  qmrcc::parallelRows(
      static_cast<uint32_t>(strips.size()),
      [&](uint32_t firstStrip, uint32_t endStrip) {
        for (uint32_t i = firstStrip; i < endStrip; ++i) {
          const Strip& strip = strips[i];
          const Block& blk = blocks[strip.block];
          const int H = blk.height();
          // The rows whose luma this strip takes itself, the others having been taken first.
          const int own = strip.first > 0 ? std::min(strip.first + reach, strip.end) : strip.first;
          const int ownEnd = strip.end < H ? std::max(strip.end - reach, own) : strip.end;
          const BlockPass<uint16_t> pass{luma, blk, p.edgeThSc1, source, nullptr};
          Scratch& sc = Scratch::ofThisThread();
          sc.prepare(blk.width());
          int taken = own;
          for (int y = strip.first; y < strip.end; ++y) {
            // A row's work is long enough for the memory system to fall behind: the rows the
            // next few will read first are asked for now.
            if (y + kAheadRows < H) prefetchRow(mask + blk.global(y + kAheadRows, 0), blk.width());
            const int ahead = std::min(y + reach + 1 + kAheadRows, H - 1);
            for (int plane = 0; plane < 3; ++plane) prefetchRow(image + plane * n + blk.global(ahead, 0), blk.width());
            const int needed = std::min(y + reach + 1, ownEnd);
            if (taken < needed) {
              lumaOfRows(image, n, blk, taken, needed, luma);
              taken = needed;
            }
            pass.sharpenRow(sc, image, n, mask, y, kernel.data(), radius, gain);
          }
        }
      },
      1);
}

// The blocks of a projection layout.
std::vector<Block> blocksOf(int projection, uint16_t rows, uint16_t cols) {
  if (projection == kProjectionEquirectangular) {
    const uint16_t q = cols / 4, q3 = static_cast<uint16_t>(3 * cols / 4);
    return {{rows, cols, 0, rows, 0, q}, {rows, cols, 0, rows, q, q3}, {rows, cols, 0, rows, q3, cols}};
  }
  if (projection == kProjectionEAC || projection == kProjectionCubeRows) {
    const uint16_t half = rows / 2, s = cols / 6, s5 = static_cast<uint16_t>(5 * cols / 6);
    std::vector<Block> blocks;
    for (const auto& [r0, r1] : {std::pair<uint16_t, uint16_t>{0, half}, {half, rows}}) {
      blocks.push_back({rows, cols, r0, r1, 0, s});
      blocks.push_back({rows, cols, r0, r1, s, s5});
      blocks.push_back({rows, cols, r0, r1, s5, cols});
    }
    return blocks;
  }
  return {{rows, cols, 0, rows, 0, cols}};
}

}  // namespace

void rgb2luma(const uint16_t* image, float* luma, uint16_t rows, uint16_t cols) {
  const size_t n = size_t{rows} * cols;
  qmrcc::parallelRows(rows, [&](uint32_t first, uint32_t end) {
    for (size_t i = size_t{first} * cols; i < size_t{end} * cols; ++i)
      luma[i] = static_cast<float>((77u * image[i] + 141u * image[n + i] + 38u * image[2 * n + i] + 128) >> 8);
  });
}

void computeEdgeMask(const float* luma, float* edge, uint16_t rows, uint16_t cols, const params& p, uint16_t r0,
                     uint16_t r1, uint16_t c0, uint16_t c1) {
  const Block blk{rows, cols, r0, r1, c0, c1};
  const int H = blk.height(), W = blk.width();
  if (H <= 0 || W <= 0) return;
  const BlockPass<float> pass{luma, blk, p.edgeThSc1, EdgeSource::Computed, nullptr};
  qmrcc::parallelRows(
      static_cast<uint32_t>(H),
      [&](uint32_t first, uint32_t end) {
        Scratch& sc = Scratch::ofThisThread();
        sc.prepare(W);
        for (int y = static_cast<int>(first); y < static_cast<int>(end); ++y) {
          const uint8_t* row = pass.edgeRow(sc, y);
          float* out = edge + size_t(y) * W;
          for (int x = 0; x < W; ++x) out[x] = edgeWeight(row[x]);
        }
      },
      kStripRows);
  dump(p, edge, "imShSoshy_sc1.dxr", static_cast<uint16_t>(H), static_cast<uint16_t>(W));
}

void applySharpenWithMaskOnBlock(uint16_t* image, const float* luma, const float* edge, const float* kernel,
                                 const uint16_t* mask, uint16_t rows, uint16_t cols, uint16_t radius,
                                 uint16_t intensity, uint16_t r0, uint16_t r1, uint16_t c0, uint16_t c1) {
  const Block blk{rows, cols, r0, r1, c0, c1};
  const int H = blk.height(), W = blk.width();
  if (H <= 0 || W <= 0) return;
  const BlockPass<float> pass{luma, blk, 0.0f, EdgeSource::Given, edge};
  const size_t n = size_t{rows} * cols;
  qmrcc::parallelRows(
      static_cast<uint32_t>(H),
      [&](uint32_t first, uint32_t end) {
        sharpenStrip(image, n, mask, pass, static_cast<int>(first), static_cast<int>(end), kernel, usableRadius(radius),
                     static_cast<float>(intensity));
      },
      kStripRows);
}

void applySharpenOnBlock(uint16_t* image, const float* luma, const uint16_t* mask, uint16_t rows, uint16_t cols,
                         const params& p, uint16_t intensity, uint16_t r0, uint16_t r1, uint16_t c0, uint16_t c1) {
  if (r1 <= r0 || c1 <= c0) return;
  std::vector<float> edge(size_t(r1 - r0) * (c1 - c0), 1.0f);
  if (!p.maskDisable) computeEdgeMask(luma, edge.data(), rows, cols, p, r0, r1, c0, c1);
  dump(p, edge.data(), "imShEdgeMask.dxr", r1 - r0, c1 - c0);
  const std::vector<float> kernel = gaussianKernel(p.radius);
  applySharpenWithMaskOnBlock(image, luma, edge.data(), kernel.data(), mask, rows, cols, p.radius, intensity, r0, r1,
                              c0, c1);
}

void applySharpen(uint16_t* image, uint16_t rows, uint16_t cols, const params& p, context* c) {
  const size_t n = size_t{rows} * cols;
  if (!c || c->enhancementMask.size() != n || n == 0) return;
  const uint16_t* mask = c->enhancementMask.data();
  const std::vector<Block> blocks = blocksOf(p.proj_mode, rows, cols);
  if (p.debug) {
    // The debug run writes each block's edge mask, so it makes them whole.
    write(image, p.path + "sharpen_input.dxr", rows, cols, 1);
    std::vector<float> luma(n);
    rgb2luma(image, luma.data(), rows, cols);
    for (const Block& b : blocks) applySharpenOnBlock(image, luma.data(), mask, rows, cols, p, p.intensity, b.r0, b.r1, b.c0, b.c1);
    write(image, p.path + "sharpen_output.dxr", rows, cols, 1);
    return;
  }
  // Every block reads the luma of the image as it came in; its plane stays with the context for
  // the next frame.
  c->luma.resize(n);
  sharpenBlocks(image, c->luma.data(), mask, rows, cols, blocks, p, p.intensity,
                p.maskDisable ? EdgeSource::Ones : EdgeSource::Computed);
}

void fillEnhancementMask(float* mask, uint16_t height, uint16_t width, const params& p, uint16_t frac) {
  fillMask(mask, height, width, p, frac);
}
void fillEnhancementMask(uint16_t* mask, uint16_t height, uint16_t width, const params& p, uint16_t frac) {
  fillMask(mask, height, width, p, frac);
}
void fillEnhancementMask_EAC(float* mask, uint16_t height, uint16_t width, const params& p, uint16_t frac) {
  fillEAC(mask, height, width, p, frac);
}
void fillEnhancementMask_EAC(uint16_t* mask, uint16_t height, uint16_t width, const params& p, uint16_t frac) {
  fillEAC(mask, height, width, p, frac);
}

}  // namespace sh
