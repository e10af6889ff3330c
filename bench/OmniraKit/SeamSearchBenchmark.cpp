// The warp seam search of one frame on its 1024 × 148 cost map, against the 1/30-second frame
// period: the GPU waits on the search, so it must stay well inside a frame.
// - BM_ThreeSeamSearches: the frame's three open seams (the two pinned full turns and the closing
//   one) one after another on one thread. Counter "frame_period_ratio" = time / 33.3 ms (target:
//   0.3 or less).
// - BM_ClosedSeam: the closed search as the renderer calls it, the pinned turns side by side.
//   Counter "closed_frame_period_ratio", the same figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "OmniraKit/Seams/ZVSeamSearch.h"
#include "bench/BenchmarkTiming.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 148;
constexpr double kFramePeriod = 1.0 / 30.0;

// A cost map with a cheap band that wanders round the ring, over noise.
std::vector<double> costMap() {
  std::vector<double> costs(static_cast<size_t>(kWidth * kHeight));
  uint32_t x = 2463534242u;
  for (int row = 0; row < kHeight; ++row)
    for (int col = 0; col < kWidth; ++col) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      const int band = 100 + (col / 16) % 20;
      const double v = (row >= band - 2 && row <= band + 2 ? 0.05 : 0.4) + (x % 1000) / 5000.0;
      costs[static_cast<size_t>(col + row * kWidth)] = ZVSeamSearch::applyScaledLossToCost(v, kWidth);
    }
  return costs;
}

void BM_ThreeSeamSearches(benchmark::State& state) {
  const auto costs = costMap();
  double seconds = 0;
  for (auto _ : state)
    seconds = benchtiming::fastestSeconds([&] {
      auto top = ZVSeamSearch::computeShortestPath(costs, kWidth, kHeight, 0, 0, 0, 0, ZVSeamSearch::kMaxDy);
      auto bottom = ZVSeamSearch::computeShortestPath(costs, kWidth, kHeight, 0, kHeight - 1, 0, kHeight - 1,
                                                      ZVSeamSearch::kMaxDy);
      auto closing = ZVSeamSearch::computeShortestPath(costs, kWidth, kHeight, 512, top[512], 512, top[512],
                                                       ZVSeamSearch::kMaxDy);
      benchmark::DoNotOptimize(bottom);
      benchmark::DoNotOptimize(closing);
    });
  state.counters["ms"] = seconds * 1e3;
  state.counters["frame_period_ratio"] = seconds / kFramePeriod;
}
BENCHMARK(BM_ThreeSeamSearches)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ClosedSeam(benchmark::State& state) {
  const auto costs = costMap();
  double seconds = 0;
  for (auto _ : state)
    seconds = benchtiming::fastestSeconds([&] {
      auto seam = ZVSeamSearch::computeShortestCircularPath(costs, kWidth, kHeight, ZVSeamSearch::kMaxDy);
      benchmark::DoNotOptimize(seam);
    });
  state.counters["ms"] = seconds * 1e3;
  state.counters["closed_frame_period_ratio"] = seconds / kFramePeriod;
}
BENCHMARK(BM_ClosedSeam)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
