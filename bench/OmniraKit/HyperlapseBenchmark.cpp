// Hyperlapse frame selection with the largest pending window, 300 frames: planning is cubic in the
// pending frames and runs once per input frame in streaming.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "OmniraKit/Stabilization/Hyperlapse.h"
#include "tests/OmniraKit/Stabilization/HyperlapseTestSupport.h"

namespace {

HyperlapseConfig selection() {
  HyperlapseConfig c = hyperlapse_test::config(8.0f, 4, 16);
  c.velocityWeight = 10.0f;
  c.frameMotionWeight = 1.0f;
  c.siftThreshold = 0;  // every pending frame stays a candidate
  return c;
}

void BM_SiftFullWindow(benchmark::State& state) {
  const std::vector<qzquat> path = stabilization_test::shakyPath(HYPERLAPSE_MAX_FRAMES, 0.02, 5);
  auto ctx = std::make_unique<HyperlapseContext>();
  hyperlapseConfigure(ctx.get(), HYPERLAPSE_MAX_FRAMES, nullptr, 8.0f, selection());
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
