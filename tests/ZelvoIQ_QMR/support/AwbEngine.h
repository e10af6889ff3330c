#pragma once
// A white-balance engine on the default tables, run frame by frame the way the block runs it
// (Query with the block's indexes, then Execute), with the lux level chosen by the test.

#include <cstring>
#include <memory>

#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/QMRCC_AWB.h"
#include "ZelvoIQ_QMR/support/AwbScene.h"

namespace iqtest {

struct AwbEngine {
  std::unique_ptr<QMRCC_AWB_Context> context = std::make_unique<QMRCC_AWB_Context>();
  QMRCC_AWB_LiveParams live = *QMRCC_AWB_getDefaultLiveParams();
  QMRCC_AWB_Inputs inputs{};
  QMRCC_AWB_Results results{};

  explicit AwbEngine(const QMRCC_AWB_PerUnitInfo* perUnit = nullptr) {
    QMRCC_AWB_Init(QMRCC_AWB_getDefaultInitParams(), perUnit, context.get(), &results);
    inputs.geometry.window = {0, 0, 45, 30};
    inputs.uiFrameAperture = 2007;
    inputs.usForcedWBScales[0] = inputs.usForcedWBScales[1] = 256;
    setLux(100);
  }

  // Exposure for a scene of `lux` at unity gain (the engine's lux formula inverted).
  void setLux(uint32_t lux, uint32_t gain = 256) {
    inputs.gain = gain;
    const uint32_t e = 2007u * 1590320u / (gain * lux);
    inputs.uiFrameExpoTime = e << 8;
  }

  void disableBrightestWindows() { live.stPRMLiveParameters.usePRM = 0; }
  void silenceVotes() { std::memset(live.ucLuxWeights, 0, sizeof(live.ucLuxWeights)); }

  const QMRCC_AWB_Results& run(const AwbScene& scene) {
    QMRCC_AWB_LiveParams frame = live;
    const QMRCC_AWB_QueryInputs queryInputs{0, 1};
    QMRCC_AWB_Query(QMRCC_AWB_getDefaultQueryParams(), &queryInputs, context.get(), &frame);
    inputs.stats = scene.stats();
    QMRCC_AWB_Execute(&frame, &inputs, context.get(), &results);
    return results;
  }

  // The corrected local scales the engine computed for a window.
  const AWB_tsScales& localScales(uint32_t window) const { return context->pstLocalScales_ColoredLS_corr[window]; }
};

inline bool sameResults(const QMRCC_AWB_Results& a, const QMRCC_AWB_Results& b) {
  return std::memcmp(&a, &b, sizeof(a)) == 0;
}

}  // namespace iqtest
