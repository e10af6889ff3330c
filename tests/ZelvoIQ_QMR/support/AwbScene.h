#pragma once
// Synthetic white-balance statistics: every window grey under a chosen pair of engine scales,
// unsaturated, at a comfortable level. Tests change single windows on top.

#include <cstdint>
#include <vector>

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"

namespace iqtest {

struct AwbScene {
  std::vector<uint16_t> r, g, b, noSat;

  AwbScene() : r(D_CC_AWB_NB_WINDOWS), g(D_CC_AWB_NB_WINDOWS), b(D_CC_AWB_NB_WINDOWS), noSat(D_CC_AWB_NB_WINDOWS, 65535) {}

  // Windows whose local scales (green over red and over blue, 8 fractional bits) are (sr, sb).
  static AwbScene withScales(uint16_t sr, uint16_t sb, uint16_t green = 32768) {
    AwbScene s;
    for (uint32_t i = 0; i < D_CC_AWB_NB_WINDOWS; ++i) s.setWindow(i, sr, sb, green);
    return s;
  }

  void setWindow(uint32_t i, uint16_t sr, uint16_t sb, uint16_t green = 32768) {
    g[i] = green;
    r[i] = static_cast<uint16_t>((uint32_t{green} * 256 + sr / 2) / sr);
    b[i] = static_cast<uint16_t>((uint32_t{green} * 256 + sb / 2) / sb);
  }

  QMRCC_AWB_Stats stats() const { return {r.data(), g.data(), b.data(), noSat.data()}; }
};

}  // namespace iqtest
