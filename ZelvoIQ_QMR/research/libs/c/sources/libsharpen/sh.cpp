#include "ZelvoIQ_QMR/research/libs/c/sources/libsharpen/sh.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
  const auto L = [&](int y, int x) { return luma[blk.global(clampIndex(y, H), clampIndex(x, W))]; };
  std::vector<float> s(size_t(H) * W), dv(size_t(H) * W), tmp(size_t(H) * W);
  const auto at = [W](int y, int x) { return size_t(y) * W + x; };
  qmrcc::parallelRows(H, [&](uint32_t first, uint32_t end) {
    for (int y = first; y < static_cast<int>(end); ++y)
      for (int x = 0; x < W; ++x) {
        s[at(y, x)] = 0.25f * L(y - 1, x) + 0.5f * L(y, x) + 0.25f * L(y + 1, x);
        dv[at(y, x)] = L(y - 1, x) - L(y + 1, x);
      }
  });
  qmrcc::parallelRows(H, [&](uint32_t first, uint32_t end) {
    for (int y = first; y < static_cast<int>(end); ++y)
      for (int x = 0; x < W; ++x) {
        const int xl = clampIndex(x - 1, W), xr = clampIndex(x + 1, W);
        const float gx = s[at(y, xl)] - s[at(y, xr)];
        const float gy = 0.25f * dv[at(y, xl)] + 0.5f * dv[at(y, x)] + 0.25f * dv[at(y, xr)];
        edge[at(y, x)] = p.edgeThSc1 <= gx * gx + gy * gy ? 1.0f : 0.0f;
      }
  });
  // Dilation, horizontal then vertical; then smoothing [1 2 1] / 4, vertical then horizontal.
  const auto eachRow = [H](auto pass) {
    qmrcc::parallelRows(H, [&](uint32_t first, uint32_t end) {
      for (int y = first; y < static_cast<int>(end); ++y) pass(y);
    });
  };
  eachRow([&](int y) {
    for (int x = 0; x < W; ++x)
      tmp[at(y, x)] = std::max({edge[at(y, clampIndex(x - 1, W))], edge[at(y, x)], edge[at(y, clampIndex(x + 1, W))]});
  });
  eachRow([&](int y) {
    for (int x = 0; x < W; ++x)
      edge[at(y, x)] = std::max({tmp[at(clampIndex(y - 1, H), x)], tmp[at(y, x)], tmp[at(clampIndex(y + 1, H), x)]});
  });
  eachRow([&](int y) {
    for (int x = 0; x < W; ++x)
      tmp[at(y, x)] =
          0.25f * edge[at(clampIndex(y - 1, H), x)] + 0.5f * edge[at(y, x)] + 0.25f * edge[at(clampIndex(y + 1, H), x)];
  });
  eachRow([&](int y) {
    for (int x = 0; x < W; ++x)
      edge[at(y, x)] =
          0.25f * tmp[at(y, clampIndex(x - 1, W))] + 0.5f * tmp[at(y, x)] + 0.25f * tmp[at(y, clampIndex(x + 1, W))];
  });
  dump(p, edge, "imShSoshy_sc1.dxr", static_cast<uint16_t>(H), static_cast<uint16_t>(W));
}

void applySharpenWithMaskOnBlock(uint16_t* image, const float* luma, const float* edge, const float* kernel,
                                 const uint16_t* mask, uint16_t rows, uint16_t cols, uint16_t radius,
                                 uint16_t intensity, uint16_t r0, uint16_t r1, uint16_t c0, uint16_t c1) {
  const Block blk{rows, cols, r0, r1, c0, c1};
  const int H = blk.height(), W = blk.width(), R = radius;
  if (H <= 0 || W <= 0) return;
  std::vector<float> vertical(size_t(H) * W), blurred(size_t(H) * W);
  qmrcc::parallelRows(H, [&](uint32_t first, uint32_t end) {
    for (int y = first; y < static_cast<int>(end); ++y)
      for (int x = 0; x < W; ++x) {
        float sum = kernel[0] * luma[blk.global(y, x)];
        for (int k = 1; k <= R; ++k)
          sum += kernel[k] * (luma[blk.global(mirrorIndex(y - k, H), x)] + luma[blk.global(mirrorIndex(y + k, H), x)]);
        vertical[size_t(y) * W + x] = sum;
      }
  });
  qmrcc::parallelRows(H, [&](uint32_t first, uint32_t end) {
    for (int y = first; y < static_cast<int>(end); ++y) {
      const float* row = &vertical[size_t(y) * W];
      for (int x = 0; x < W; ++x) {
        float sum = kernel[0] * row[x];
        for (int k = 1; k <= R; ++k) sum += kernel[k] * (row[mirrorIndex(x - k, W)] + row[mirrorIndex(x + k, W)]);
        blurred[size_t(y) * W + x] = sum;
      }
    }
  });
  const size_t n = size_t{rows} * cols;
  const float gain = static_cast<float>(intensity);
  qmrcc::parallelRows(H, [&](uint32_t first, uint32_t end) {
    for (int y = first; y < static_cast<int>(end); ++y)
      for (int x = 0; x < W; ++x) {
        const size_t g = blk.global(y, x), b = size_t(y) * W + x;
        const float t = static_cast<float>(mask[g]) * ((luma[g] - blurred[b]) * edge[b]) * gain;
        const int64_t v = static_cast<int64_t>(static_cast<double>(t) + 0.5);
        const int64_t delta = qmrcc::roundedShift(v, 16);
        if (delta == 0) continue;
        for (int c = 0; c < 3; ++c) {
          uint16_t& channel = image[c * n + g];
          channel = static_cast<uint16_t>(std::clamp<int64_t>(channel + delta, 0, 65535));
        }
      }
  });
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
  if (p.debug) write(image, p.path + "sharpen_input.dxr", rows, cols, 1);
  std::vector<float> luma(n);
  rgb2luma(image, luma.data(), rows, cols);
  const uint16_t* mask = c->enhancementMask.data();
  const auto block = [&](uint16_t r0, uint16_t r1, uint16_t c0, uint16_t c1) {
    applySharpenOnBlock(image, luma.data(), mask, rows, cols, p, p.intensity, r0, r1, c0, c1);
  };
  if (p.proj_mode == kProjectionEquirectangular) {
    const uint16_t q = cols / 4, q3 = static_cast<uint16_t>(3 * cols / 4);
    block(0, rows, 0, q);
    block(0, rows, q, q3);
    block(0, rows, q3, cols);
  } else if (p.proj_mode == kProjectionEAC || p.proj_mode == kProjectionCubeRows) {
    const uint16_t half = rows / 2, s = cols / 6, s5 = static_cast<uint16_t>(5 * cols / 6);
    for (const auto& [r0, r1] : {std::pair<uint16_t, uint16_t>{0, half}, {half, rows}}) {
      block(r0, r1, 0, s);
      block(r0, r1, s, s5);
      block(r0, r1, s5, cols);
    }
  } else {
    block(0, rows, 0, cols);
  }
  if (p.debug) write(image, p.path + "sharpen_output.dxr", rows, cols, 1);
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
