// Hyperlapse frame selection with the largest pending window, 300 frames: planning is cubic in the
// pending frames and runs once per input frame in streaming.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "OmniraKit/Stabilization/Hyperlapse.h"
#include "tests/OmniraKit/Stabilization/HyperlapseTestSupport.h"

namespace {


void BM_SiftFullWindow(benchmark::State& state) {
  const std::vector<qzquat> path = hyperlapse_test::benchmarkPath(HYPERLAPSE_MAX_FRAMES);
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
}
BENCHMARK(BM_SiftFullWindow)->Unit(benchmark::kMillisecond);

}  // namespace
