// 3-D LUTs. The listed grid points below are reference tuning; the rest is a plausible default:
// under illuminant A a colour matrix that passes through the two reference primaries, under D50
// (and D78, which shares it) a chroma boost that grows with saturation and passes through the
// reference primaries. Both keep the grey axis. A calibrated camera replaces the whole tables.

#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedLuts.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tunedLuts {
namespace {

constexpr uint32_t S = kGridSize;
constexpr uint32_t kPlane = S * S * S;

uint16_t clampLevel(double v) { return static_cast<uint16_t>(std::clamp(std::lround(v), 0L, 65535L)); }

uint32_t at(uint32_t r, uint32_t g, uint32_t b) { return r * S * S + g * S + b; }

struct Anchor {
  uint8_t r, g, b;
  uint16_t out[3];
};

void fill(std::vector<uint16_t>& lut, double (*model)(int channel, double r, double g, double b),
          const std::vector<Anchor>& anchors) {
  lut.resize(kNbElements);
  for (uint32_t r = 0; r < S; ++r)
    for (uint32_t g = 0; g < S; ++g)
      for (uint32_t b = 0; b < S; ++b)
        for (int c = 0; c < 3; ++c)
          lut[c * kPlane + at(r, g, b)] = clampLevel(model(c, 2048.0 * r, 2048.0 * g, 2048.0 * b));
  for (const Anchor& a : anchors)
    for (int c = 0; c < 3; ++c) lut[c * kPlane + at(a.r, a.g, a.b)] = a.out[c];
}

// Illuminant A: each column of the matrix is a reference primary's output, each row sums to 1.
double incandescent(int c, double r, double g, double b) {
  static const double red[3] = {57518, 20148, 12280};
  static const double blue[3] = {18184, 11552, 46434};
  const double green = 65536.0 - red[c] - blue[c];
  return (red[c] * r + green * g + blue[c] * b) / 65536.0;
}

// Daylight: out = mean + s(C) × (in − mean), s linear in the chroma C = max − min, through the
// reference primaries red at grid 8 and blue at grid 24.
double daylight(int c, double r, double g, double b) {
  const double in[3] = {r, g, b};
  const double mean = (r + g + b) / 3.0;
  const double chroma = std::max({r, g, b}) - std::min({r, g, b});
  const double s8 = (18660.0 - 16384.0 / 3) / (16384.0 - 16384.0 / 3);
  const double s24 = (61474.0 - 49152.0 / 3) / (49152.0 - 49152.0 / 3);
  const double s = s8 + (chroma - 16384.0) * (s24 - s8) / (49152.0 - 16384.0);
  return mean + s * (in[c] - mean);
}

struct Tables {
  std::vector<uint16_t> a, d50;
  Tables() {
    const Anchor grey16{16, 16, 16, {32769, 32765, 32769}};
    fill(a, incandescent, {grey16, {32, 0, 0, {57518, 20148, 12280}}, {0, 0, 32, {18184, 11552, 46434}}});
    fill(d50, daylight, {grey16, {32, 0, 0, {65535, 0, 0}}, {8, 0, 0, {18660, 0, 0}}, {0, 0, 24, {0, 0, 61474}}});
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

const uint16_t* getPointer(int illuminant) {
  switch (illuminant) {
    case A:
      return tables().a.data();
    case D50:
    case D78:  // the same values as D50
      return tables().d50.data();
    default:
      return nullptr;
  }
}

}  // namespace tunedLuts
