// The keyframing engine's per-frame and restore costs.
// - BM_InterpolatedView: the view at a time on a clip of 1,000 keyframes and 100 moments, against
//   a binary search over the keyframe times alone. Counters "ns_per_view" (target: 2,000 or less)
//   and "view_to_search_ratio" (target: 20 or less).
// - BM_RestoreScaling: restoring a blob of 10,000 keyframes against one of 1,000. Counter
//   "restore_10000_to_1000_ratio" (target: 15 or less; linear work gives about 10).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bench/BenchmarkTiming.h"
#include "lib-keyframingEngine/src/KeyframingEngine.h"

namespace {

constexpr int kQueries = 10000;

KeyframingEngine makeClip(int keyframes, int moments) {
  KeyframingEngine engine;
  const KeyframingTime length(int64_t{keyframes} * 100000 + 1000000);
  engine.initWith(KeyframingTime(0), length);
  for (int i = 0; i < moments; ++i)
    engine.addMoment(KeyframingTime(int64_t{i} * (length.count() / moments) + 50000), KeyframingTime(20000));
  for (int i = 0; i < keyframes; ++i) {
    const float angle = 0.01f * static_cast<float>(i);
    engine.addKeyframe(KeyframingTime(int64_t{i} * 100000 + 30000), 60.0f + static_cast<float>(i % 40),
                       Quat::Quaternion(0, std::sin(angle), 0, std::cos(angle)), static_cast<KeyframeEasing>(i % 14),
                       i % 3 == 0, 180.0f);
  }
  return engine;
}

// Query times spread over the whole timeline in a scrambled order, the same for both sides.
std::vector<KeyframingTime> queryTimes(KeyframingTime end) {
  std::vector<KeyframingTime> times;
  uint64_t x = 88172645463325252ull;
  for (int i = 0; i < kQueries; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    times.emplace_back(static_cast<int64_t>(x % static_cast<uint64_t>(end.count())));
  }
  return times;
}

void BM_InterpolatedView(benchmark::State& state) {
  KeyframingEngine engine = makeClip(1000, 100);
  const std::vector<KeyframingTime> keyframeTimes = engine.getKeyframeTimes();
  const std::vector<KeyframingTime> times = queryTimes(engine.getEndTime());
  double viewSeconds = 0;
  for (auto _ : state)
    viewSeconds = benchtiming::fastestSeconds([&] {
      for (KeyframingTime t : times) {
        auto view = engine.keyframeAnimationPositionForTime(t);
        benchmark::DoNotOptimize(view);
      }
    });
  const double searchSeconds = benchtiming::fastestSeconds([&] {
    for (KeyframingTime t : times) {
      auto found = std::upper_bound(keyframeTimes.begin(), keyframeTimes.end(), t);
      benchmark::DoNotOptimize(found);
    }
  });
  state.counters["ns_per_view"] = viewSeconds / kQueries * 1e9;
  state.counters["ns_per_search"] = searchSeconds / kQueries * 1e9;
  state.counters["view_to_search_ratio"] = searchSeconds > 0 ? viewSeconds / searchSeconds : 0;
}
BENCHMARK(BM_InterpolatedView)->Iterations(1)->Unit(benchmark::kMillisecond);

std::string blobOf(int keyframes) {
  KeyframingEngine engine = makeClip(keyframes, 0);
  std::string blob;
  engine.currentEngineState()->SerializeToString(&blob);
  return blob;
}

double restoreSeconds(const std::string& blob) {
  return benchtiming::fastestSeconds([&] {
    KeyframingEngineStateDto state;
    state.ParseFromString(blob);
    KeyframingEngine engine;
    benchmark::DoNotOptimize(engine.initWith(&state));
  });
}

void BM_RestoreScaling(benchmark::State& state) {
  const std::string small = blobOf(1000);
  const std::string large = blobOf(10000);
  double smallSeconds = 0;
  double largeSeconds = 0;
  for (auto _ : state) {
    smallSeconds = restoreSeconds(small);
    largeSeconds = restoreSeconds(large);
  }
  state.counters["restore_1000_us"] = smallSeconds * 1e6;
  state.counters["restore_10000_us"] = largeSeconds * 1e6;
  state.counters["restore_10000_to_1000_ratio"] = smallSeconds > 0 ? largeSeconds / smallSeconds : 0;
}
BENCHMARK(BM_RestoreScaling)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
