#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"

#include <algorithm>
#include <cmath>

namespace blockutils {

DeltaEV getDeltaEV(uint64_t P, uint64_t Q) {
  const uint64_t brighter = std::max(P, Q), darker = std::min(P, Q);
  // The darker product in 1/1024 of the brighter one, rounded. Computed exactly: the shortcut
  // through (brighter + 512) >> 10 loses precision on small products (equal products of 10000
  // came out a fraction of a stop apart) and has no value below 512. Two zero products are equal.
  const unsigned __int128 wide = static_cast<unsigned __int128>(darker) * 1024 + brighter / 2;
  uint64_t q = brighter ? static_cast<uint64_t>(wide / brighter) : 1024;
  // A black lens counts as 10 stops darker; rounding never makes the darker one brighter.
  q = std::clamp<uint64_t>(q, 1, 1024);
  const int32_t L = static_cast<int32_t>(std::log2(static_cast<float>(q) / 1024.0f) * 1024.0f);
  const uint32_t h = static_cast<uint32_t>(-L) >> 1;
  const uint32_t E = static_cast<uint32_t>(std::exp2(static_cast<float>(h) / 1024.0f) * 1024.0f);
  return {E, ((E >> 1) + (1u << 20)) / E};
}

DeltaEV getDeltaEV(const ExpoGainParams& p) {
  return getDeltaEV(uint64_t{p.gain0} * p.exposureTime0, uint64_t{p.gain1} * p.exposureTime1);
}

}  // namespace blockutils
