/*
 * Times the automatic thumbnail statistics over one textured 3840 × 1920 planar frame, with frame
 * and result storage allocated outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "FrameFixture.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awb.h"

namespace {

void BM_AwbComputeThumbnails(benchmark::State& state) {
  const std::vector<uint16_t> frame = iqbench::makeFrame();
  auto stats = std::make_unique<awb::stats>();
  for (auto _ : state) {
    awb::computeThumbnails(frame.data(), iqbench::kHeight, iqbench::kWidth, stats.get());
    // Marks a result as used, so the optimiser cannot treat the output as never read.
    benchmark::DoNotOptimize(stats->r[0]);
  }
}
BENCHMARK(BM_AwbComputeThumbnails)->Unit(benchmark::kMillisecond);


}  // namespace
