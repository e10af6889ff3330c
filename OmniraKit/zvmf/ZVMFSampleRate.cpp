/*
 * Measures how fast a stream really runs by loading payloads one at a time and reading the
 * counters beside the stream's item. The first and last payloads that hold the key give a sample
 * count and a span of payload time, hence a rough rate. The stream's own timestamps refine that
 * rate when some decimal unit agrees with it; otherwise the rough rate or a fitted line is the
 * result. All steps share one walker, so each load discards the item the previous one stood on.
 */
#include "OmniraKit/zvmf/ZVMFSampleRate.h"

#include <cstring>
#include <new>
#include <vector>

#include "OmniraKit/zvmf/ZVMFDecompress.h"
#include "OmniraKit/zvmf/ZVMFFourCC.h"
#include "OmniraKit/zvmf/ZVMFStreamValues.h"

namespace {

constexpr uint32_t kTSMP = ZVMF_MakeKey('T', 'S', 'M', 'P');
constexpr uint32_t kSTMP = ZVMF_MakeKey('S', 'T', 'M', 'P');

// One payload buffer and one parser state reused for every payload looked at.
class PayloadWalker {
 public:
  // Zeroed so that the first load finds no codebook to free.
  explicit PayloadWalker(MP4Source* source) : source_(source) { std::memset(&state_, 0, sizeof state_); }
  ~PayloadWalker() {
    if (state_.codebook) ZVMF_FreeCodebook(state_.codebook);
    FreePayload(buffer_);
  }
  // A copy would free the same buffer and codebook a second time.
  PayloadWalker(const PayloadWalker&) = delete;
  PayloadWalker& operator=(const PayloadWalker&) = delete;

  // Loads payload `index`; false when it cannot be loaded or bound. The state is cleared first:
  // a failed load frees the old buffer, and nothing may point into it afterwards.
  bool load(uint32_t index) {
    // Must come before the memset, which wipes the pointer.
    if (state_.codebook) ZVMF_FreeCodebook(state_.codebook);
    std::memset(&state_, 0, sizeof state_);
    buffer_ = GetPayload(source_, buffer_, index);
    const uint32_t size = GetPayloadSize(source_, index);
    if (!buffer_ || size == 0) return false;
    return ZVMF_Init(&state_, buffer_, static_cast<int32_t>(size)) == ZVMF_RESULT_OK;
  }
  // Loaded, and the state on the key's item.
  bool holds(uint32_t index, uint32_t key, bool* loaded) {
    *loaded = load(index);
    return *loaded && ZVMF_FindNext(&state_, key, ZVMF_DESCEND) == ZVMF_RESULT_OK;
  }
  ZVMF_PARSER_STATE* state() { return &state_; }

 private:
  MP4Source* source_;
  uint32_t* buffer_ = nullptr;
  ZVMF_PARSER_STATE state_;
};

// Fits a line of cumulative count over payload end time. Ends 1, 2, 3 with totals 100, 200, 300
// give sums 6, 600, 14 and 1400, so the slope is (4200 - 3600) / (42 - 36) = 100 and the count is
// zero at time 0, the first position.
double leastSquaresRate(PayloadWalker& walk, MP4Source* source, uint32_t key, uint32_t first, uint32_t last,
                        double a0, double b1, double* firstPosition, bool* failed) {
  std::vector<std::pair<double, double>> points;  // end time, cumulative count
  double cumulative = 0;
  for (uint32_t k = first; k <= last; ++k) {
    bool loaded = false;
    if (!walk.holds(k, key, &loaded)) {
      // A failed load ends the fit, as its samples would be missing from later totals; a payload
      // merely without the key is skipped.
      if (!loaded) {
        *failed = true;
        return 0;
      }
      continue;
    }
    uint32_t items = 1;
    // Searching on a copy keeps the walker on the first item, whose samples are counted when it is
    // the only one.
    ZVMF_PARSER_STATE copy = *walk.state();
    while (ZVMF_FindNext(&copy, key, ZVMF_DESCEND) == ZVMF_RESULT_OK) ++items;
    cumulative += items > 1 ? items : ZVMF_PayloadSampleCount(walk.state());
    double s = 0, e = 0;
    GetPayloadTime(source, k, &s, &e);
    points.emplace_back(e, cumulative);
  }
  if (points.size() < 2) {
    *firstPosition = a0;
    return b1 > a0 ? cumulative / (b1 - a0) : 0;
  }
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [x, y] : points) {
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double m = double(points.size());
  const double denominator = m * sxx - sx * sx;
  if (denominator == 0) return 0;
  const double slope = (m * sxy - sx * sy) / denominator;
  const double intercept = (sy - slope * sx) / m;
  *firstPosition = slope != 0 ? -intercept / slope : a0;
  return slope;
}

}  // namespace

double GetZVMFSampleRate(MP4Source* source, uint32_t key, uint32_t flags, double* firstTime, double* lastTime) {
  const uint32_t count = GetNumberPayloads(source);
  if (!source || count == 0) return 0;
  PayloadWalker walk(source);
  bool loaded = false;
  uint32_t first = 0;
  for (; first < count; ++first) {
    if (walk.holds(first, key, &loaded)) break;
    if (!loaded) return 0;
  }
  if (first == count) return 0;

  const double n0 = ZVMF_PayloadSampleCount(walk.state());
  const auto tsmp0 = ZVMFStreamValues::raw(walk.state(), kTSMP, 4);
  // The counter is taken to include this payload: 300 with 100 samples here means 200 came before.
  const double T0 = tsmp0 ? double(*tsmp0) - n0 : 0;
  const uint64_t S0 = ZVMFStreamValues::raw(walk.state(), kSTMP, 8).value_or(0);
  const bool timestamps = S0 != 0;
  const uint64_t Smin = timestamps ? ZVMFStreamValues::smallestSTMP(walk.state()).value_or(S0) : 0;

  uint32_t last = count - 1;
  // A payload that cannot be loaded is passed over like one without the key: its counters can't
  // be read, and counting it as the last one would mix plain counts with the running total.
  for (; last > 0; --last) {
    if (walk.holds(last, key, &loaded)) break;
  }
  // The loop ends without testing payload 0, so the state has to be put back on its item.
  if (last == 0) walk.holds(0, key, &loaded);
  // When last is first the state is back on the first payload's item.
  double a0 = 0, b0 = 0, a1 = 0, b1 = 0;
  GetPayloadTime(source, first, &a0, &b0);
  GetPayloadTime(source, last, &a1, &b1);
  const double n1 = ZVMF_PayloadSampleCount(walk.state());
  const auto tsmp1 = ZVMFStreamValues::raw(walk.state(), kTSMP, 4);
  const uint64_t S1 = ZVMFStreamValues::raw(walk.state(), kSTMP, 8).value_or(0);
  double T1 = 0;
  if (tsmp1) {
    T1 = double(*tsmp1);
  } else {
    // This moves the walker, so n1 and S1 must be read before it.
    for (uint32_t i = first; i <= last; ++i)
      if (walk.holds(i, key, &loaded)) T1 += ZVMF_PayloadSampleCount(walk.state());
  }
  const double span = b1 - a0;

  double rate = 0;
  double position = a0;
  bool fromTimestamps = false;
  if (timestamps && S1 != 0 && S1 > S0 && span != 0) {
    double r0 = T1 > T0 ? (T1 - T0) / span : 0;
    if (r0 == 0) r0 = n0 / span;
    // With 2000 samples, 200 of them in the last payload, over 10 s, r0 is 200. A timestamp
    // difference of 9000000 gives 200000 at u = 1e9 and 200 at 1e6, the first within a tenth. The
    // last payload's samples are left out because S1 is matched to its start.
    for (double u = 1e9; u >= 1; u /= 10) {
      const double r = (T1 - T0 - n1) / (double(S1 - S0) / u);
      if (0.9 * r < r0 && r0 < 1.1 * r) {
        rate = r;
        position = (double(S0) - double(Smin)) / u;
        fromTimestamps = true;
        break;
      }
    }
  }
  if (!fromTimestamps) {
    if (flags & 1) {
      bool failed = false;
      rate = leastSquaresRate(walk, source, key, first, last, a0, b1, &position, &failed);
      if (failed) return 0;
    } else if (span != 0) {
      if (T1 >= T0 && T1 - T0 != 0) rate = (T1 - T0) / span;
      if (rate == 0) rate = n0 / span;
    }
  }

  if (firstTime && lastTime && rate != 0) {
    uint32_t p = count - 1;
    for (; p >= 1; --p)
      if (walk.holds(p, key, &loaded)) break;
    if (p >= 1) {
      const float timo = ZVMFStreamValues::timeOffset(walk.state());
      double t = position - timo;
      if (fromTimestamps && source->movieTimescale) t += double(source->telemetryEditOffset) / source->movieTimescale;
      *firstTime = t;
      *lastTime = t + (T1 - T0) / rate;
    }
  }
  return rate;
}
