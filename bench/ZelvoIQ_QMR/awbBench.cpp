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
    benchmark::DoNotOptimize(stats->r[0]);
  }
}
BENCHMARK(BM_AwbComputeThumbnails)->Unit(benchmark::kMillisecond);

void BM_AwbApplyScales(benchmark::State& state) {
  std::vector<uint16_t> frame = iqbench::makeFrame();
  awb::params p;
  p.scaleR = static_cast<uint16_t>(state.range(0));
  p.scaleB = 420;
  p.deltaColorTemp = p.tint = 128;
  p.desat_slope = 512;
  for (auto _ : state) {
    awb::applyScales(frame.data(), iqbench::kWidth, iqbench::kHeight, p);
    benchmark::DoNotOptimize(frame[0]);
  }
}
// 300: both scales raise their channel; 200: red is lowered, with the highlight roll-off.
BENCHMARK(BM_AwbApplyScales)->Arg(300)->Arg(200)->Unit(benchmark::kMillisecond);

}  // namespace
