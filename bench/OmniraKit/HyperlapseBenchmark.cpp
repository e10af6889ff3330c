// Hyperlapse frame selection: one plan over 100 or 300 pending frames (the largest window), the
// work streaming does once per input frame. Counter "sift_ms": the time of one plan.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "OmniraKit/Stabilization/Hyperlapse.h"
#include "tests/OmniraKit/Stabilization/HyperlapseTestSupport.h"

namespace {


void BM_SiftFullWindow(benchmark::State& state) {
  const std::vector<qzquat> path = hyperlapse_test::benchmarkPath(static_cast<int>(state.range(0)));
  auto ctx = std::make_unique<HyperlapseContext>();
  hyperlapseConfigure(ctx.get(), HYPERLAPSE_MAX_FRAMES, nullptr, 8.0f, hyperlapse_test::benchmarkConfig());
  for (auto _ : state) {
    state.PauseTiming();
    hyperlapseBegin(ctx.get());
    for (const qzquat& q : path) hyperlapseSubmitFrame(ctx.get(), nullptr, stabilization_test::frameOf(q));
    state.ResumeTiming();
    uint32_t selected = 0;
    hyperlapseSift(ctx.get(), 1, &selected, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(selected);
  }
  state.counters["sift_ms"] = benchmark::Counter(static_cast<double>(state.iterations()) * 1e-3,
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SiftFullWindow)->Arg(100)->Arg(HYPERLAPSE_MAX_FRAMES)->Unit(benchmark::kMillisecond);

}  // namespace
