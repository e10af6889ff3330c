// The stitch filter's dual fisheye → equirectangular remap at 3840 × 1920 with bilinear sampling,
// on 8-bit RGBA, against FFmpeg's v360 filter (dfisheye → equirect, linear interpolation, the
// same sizes, planar 8-bit gbrp) through libavfilter, both single-threaded and both timed per
// frame after one warm-up frame (each builds its remap tables there). Counter
// "stitch_to_v360_ratio": our frame time ÷ v360's (target: 0.5 or less).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "OmniraKit/Renderer/Filters/ZVFisheyeStitchMap.h"
#include "bench/BenchmarkTiming.h"
#include "bench/OmniraKit/OneThreadFilterGraph.h"

namespace {

constexpr int kWidth = 3840, kHeight = 1920, kLens = kHeight;

// Two 180° circles side by side with some texture, as 8-bit values per channel.
uint8_t Texture(int x, int y, int c) { return static_cast<uint8_t>((x * 7 + y * 13 + c * 61 + (x ^ y)) & 0xFF); }

// v360 through a graph of one thread on planar gbrp (G, B, R planes); the first frame builds its tables.
struct V360 : OneThreadFilterGraph {
  V360()
      : OneThreadFilterGraph(kWidth, kHeight, AV_PIX_FMT_GBRP,
                             "v360=input=dfisheye:output=e:interp=linear:w=" + std::to_string(kWidth) + ":h=" + std::to_string(kHeight)) {
    if (!ok()) return;
    const int channelOfPlane[3] = {1, 2, 0};
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) frame()->data[p][y * frame()->linesize[p] + x] = Texture(x, y, channelOfPlane[p]);
  }
};

void BM_StitchAgainstV360(benchmark::State& state) {
  V360 reference;
  if (!reference.ok()) {
    state.SkipWithError("v360 graph could not be built");
    return;
  }
  std::vector<uint8_t> input(static_cast<size_t>(kWidth) * kHeight * 4), output(input.size());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 4; ++c) input[(static_cast<size_t>(y) * kWidth + x) * 4 + c] = c == 3 ? 255 : Texture(x, y, c);

  LensCalibrationV2 lens;
  lens.lensKp1 = static_cast<float>(kLens / 2 / (std::numbers::pi / 2));
  lens.stretchFactor = 1;
  lens.calibImgWidth = kLens;
  lens.calibImgHeight = kLens;
  LensCalibrationV2 back = lens;
  back.poseangleYdeg = 180;
  std::shared_ptr<const ZVFisheyeStitchMap> map;
  auto ours = [&] {
    // The warm-up frame builds the map, as v360's first frame builds its tables.
    if (!map)
      map = ZVFisheyeStitchMap::create(kWidth, kHeight, ZVFisheyeLensModel::fromV2(lens, 0, 0, kLens, kHeight),
                                       ZVFisheyeLensModel::fromV2(back, 0, kLens, kLens, kHeight),
                                       {{{kWidth, kHeight}, {kWidth, kHeight}}});
    map->apply(input.data(), kWidth * 4u, nullptr, 0, output.data(), kWidth * 4u, 0, kHeight);
    benchmark::DoNotOptimize(output.data());
  };
  ours();
  if (!reference.run()) {
    state.SkipWithError("v360 gave no frame");
    return;
  }
  double measured = 0, v360 = 0;
  // Turn about, so a busy moment of the machine weighs on both alike; the fastest of each.
  for (auto _ : state) {
    measured = v360 = 1e30;
    for (int i = 0; i < 7; ++i) {
      measured = std::min(measured, benchtiming::fastestSeconds(ours, 1));
      v360 = std::min(v360, benchtiming::fastestSeconds([&] { reference.run(); }, 1));
    }
  }
  state.counters["stitch_ms"] = measured * 1e3;
  state.counters["v360_ms"] = v360 * 1e3;
  state.counters["stitch_to_v360_ratio"] = v360 > 0 ? measured / v360 : 0;
}
BENCHMARK(BM_StitchAgainstV360)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
