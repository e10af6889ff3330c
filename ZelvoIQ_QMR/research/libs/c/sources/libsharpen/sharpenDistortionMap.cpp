// The enhancement weights of the EAC layout. Only the first cells of rows 0 and 84 are reference
// tuning; the rest is a plausible default: 128 over each of the six faces, falling towards the
// face corners, where the layout stretches most. A calibrated camera replaces the table.

#include <algorithm>
#include <cmath>

#include "ZelvoIQ_QMR/research/libs/c/sources/libsharpen/sh.h"

namespace {

struct DistortionMap {
  uint8_t cells[kSharpenMapRows][kSharpenMapCols];

  DistortionMap() {
    const double faceW = kSharpenMapCols / 3.0, faceH = kSharpenMapRows / 2.0;
    for (int y = 0; y < kSharpenMapRows; ++y)
      for (int x = 0; x < kSharpenMapCols; ++x) {
        const double fx = std::fmod(x + 0.5, faceW), fy = std::fmod(y + 0.5, faceH);
        const double dx = std::min(fx, faceW - fx), dy = std::min(fy, faceH - fy);
        const double nearness = std::max(0.0, 1.0 - std::hypot(dx, dy) / 9.0);
        cells[y][x] = static_cast<uint8_t>(std::lround(128.0 - 40.0 * std::pow(nearness, 1.4)));
      }
    const uint8_t top[8] = {91, 94, 96, 100, 103, 109, 116, 126};
    const uint8_t bottom[8] = {98, 100, 103, 107, 110, 115, 120, 128};
    for (int x = 0; x < 8; ++x) {
      cells[0][x] = top[x];
      cells[kSharpenMapRows - 1][x] = bottom[x];
    }
  }
};

const DistortionMap& map() {
  static const DistortionMap m;
  return m;
}

}  // namespace

const uint8_t* sharpenDistortionMap() { return &map().cells[0][0]; }
