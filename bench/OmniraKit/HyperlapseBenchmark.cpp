// Hyperlapse frame selection: one plan over 100 or 300 pending frames (the largest window), the
// work streaming does once per input frame. Counter "sift_ms": the time of one plan.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "OmniraKit/Stabilization/Hyperlapse.h"
#include "tests/OmniraKit/Stabilization/HyperlapseTestSupport.h"

namespace {


void BM_SiftFullWindow(benchmark::State& state) {
  const std::vector<qzquat> path = hyperlapse_test::benchmarkPath(static_cast<int>(state.range(0)));
  auto ctx = std::make_unique<HyperlapseContext>();
  hyperlapseConfigure(ctx.get(), HYPERLAPSE_MAX_FRAMES, nullptr, 8.0f, hyperlapse_test::benchmarkConfig());
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    hyperlapseBegin(ctx.get());
    for (const qzquat& q : path) hyperlapseSubmitFrame(ctx.get(), nullptr, stabilization_test::frameOf(q));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    uint32_t selected = 0;
    hyperlapseSift(ctx.get(), 1, &selected, nullptr, nullptr, nullptr);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(selected);
  }
  state.counters["pending"] = static_cast<double>(path.size());
  state.counters["sift_ms"] = state.iterations() ? total / static_cast<double>(state.iterations()) * 1e3 : 0;
}
BENCHMARK(BM_SiftFullWindow)->Arg(100)->Arg(HYPERLAPSE_MAX_FRAMES)->Unit(benchmark::kMillisecond);

}  // namespace
