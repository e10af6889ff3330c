/*
 * Checks the 1-based curve number in 64 bits before narrowing it, so a huge n cannot wrap into a
 * valid index.
 */
#include "ZelvoIQ_QMR/research/libs/c/wrappers/ToneCurveWrapper.h"

#include "ZelvoIQ_QMR/research/libs/c/sources/tunedTables/tunedTCs.h"

ToneCurveData ToneCurveWrapper::getToneCurveDataWith(uint64_t n) {
  const uint16_t* curve =
      (n >= 1 && n <= tunedTCs::kNbCurves) ? tunedTCs::getPointer(static_cast<int>(n - 1)) : nullptr;
  return {curve, tunedTCs::kCurveSize};
}
