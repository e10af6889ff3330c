// The renderer's CPU kernels on one thread, each against a reference measured in the same run:
// - "yuv_to_rgba" over a 1920 × 1080 '420f' frame into RGBA, over libswscale's conversion of the
//   same frame (NV12, full range, BT.601) to RGBA ("ratio", target at most 1.2);
// - "gaussianBlur5x5" over a 1440 × 1440 RGBA8 texture, over a read-modify-write pass of the same
//   texture ("ratio", target at most 3);
// - the cube Gaussian pass over a cube of 1440 faces into a cube of the same size, over a
//   read-modify-write pass of the input cube ("ratio", target at most 3).
// The two sides run in turns and each time is the fastest of its runs, so that a busy spell of a
// shared machine falls on both alike; figures on a loaded machine are still noisy.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "bench/BenchmarkTiming.h"
#include "platform/gpu/Device.h"

namespace {

using namespace platform::gpu;
using benchtiming::fastestSeconds;

// The fastest times of `ours` and `reference`, run in turns.
template <class Ours, class Reference>
std::pair<double, double> fastestInTurns(Ours ours, Reference reference, int turns = 15) {
  double a = 1e30, b = 1e30;
  for (int i = 0; i < turns; ++i) {
    a = std::min(a, fastestSeconds(ours, 1));
    b = std::min(b, fastestSeconds(reference, 1));
  }
  return {a, b};
}

// A function of the renderer's shader library, as its kernels find it.
FunctionPtr function(const char* name) {
  static const auto state = ZVRendererMetalState::initWithDevice(Device::createSystemDefault());
  return state->defaultLibrary()->newFunctionWithName(name);
}

TexturePtr filled(TextureDescriptor d) {
  TexturePtr t = Texture::create(d);
  for (uint32_t s = 0; s < t->sliceCount(); ++s)
    for (uint32_t y = 0; y < t->height(); ++y) {
      uint8_t* row = t->row(y, s);
      for (size_t i = 0; i < t->bytesPerRow(); ++i) row[i] = static_cast<uint8_t>((i * 7 + y * 13 + s * 29) & 0xFF);
    }
  return t;
}

// The reference every filter is held to: each byte read, changed and written back once.
void readModifyWrite(Texture& t) {
  for (uint32_t s = 0; s < t.sliceCount(); ++s)
    for (uint32_t y = 0; y < t.height(); ++y) {
      uint8_t* row = t.row(y, s);
      const size_t n = size_t{t.width()} * bytesPerPixel(t.pixelFormat());
      for (size_t i = 0; i < n; ++i) row[i] = static_cast<uint8_t>(row[i] + 1);
      benchmark::DoNotOptimize(row);
    }
}

void BM_YCbCrToRGBA1080p(benchmark::State& state) {
  constexpr uint32_t w = 1920, h = 1080;
  const TexturePtr luma = filled(TextureDescriptor::texture2D(PixelFormat::R8Unorm, w, h));
  const TexturePtr chroma = filled(TextureDescriptor::texture2D(PixelFormat::RG8Unorm, w / 2, h / 2));
  const TexturePtr rgba = Texture::create(TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, w, h));
  ArgumentTable args;
  args.setTexture(luma, 0);
  args.setTexture(chroma, 1);
  args.setTexture(rgba, 2);
  const ComputeKernel& kernel = function("yuv_to_rgba")->computeKernel();

  SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_NV12, w, h, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
  const int* coefficients = sws_getCoefficients(SWS_CS_ITU601);
  sws_setColorspaceDetails(sws, coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
  std::vector<uint8_t> out(size_t{w} * h * 4);
  const uint8_t* src[4] = {luma->row(0), chroma->row(0), nullptr, nullptr};
  const int srcStride[4] = {static_cast<int>(luma->bytesPerRow()), static_cast<int>(chroma->bytesPerRow()), 0, 0};
  uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
  const int dstStride[4] = {static_cast<int>(w * 4), 0, 0, 0};

  double ours = 0, reference = 0;
  for (auto _ : state) {
    std::tie(ours, reference) = fastestInTurns([&] { kernel(args, ComputeRows{w, 0, h, 0}); },
                                               [&] { sws_scale(sws, src, srcStride, 0, h, dst, dstStride); });
    benchmark::DoNotOptimize(rgba->row(0));
  }
  sws_freeContext(sws);
  state.counters["ms"] = ours * 1e3;
  state.counters["swscale_ms"] = reference * 1e3;
  state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_YCbCrToRGBA1080p)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GaussianBlur5x5(benchmark::State& state) {
  constexpr uint32_t n = 1440;
  const TexturePtr input = filled(TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, n, n));
  const TexturePtr output = Texture::create(TextureDescriptor::texture2D(PixelFormat::RGBA8Unorm, n, n));
  ArgumentTable args;
  args.setTexture(input, 0);
  args.setTexture(output, 1);
  const uint8_t eac = 0;
  args.setBytes(&eac, 1, 0);
  const ComputeKernel& kernel = function("gaussianBlur5x5")->computeKernel();
  double ours = 0, reference = 0;
  for (auto _ : state) {
    std::tie(ours, reference) =
        fastestInTurns([&] { kernel(args, ComputeRows{n, 0, n, 0}); }, [&] { readModifyWrite(*input); });
  }
  state.counters["ms"] = ours * 1e3;
  state.counters["rmw_ms"] = reference * 1e3;
  state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_GaussianBlur5x5)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_CubeGaussian(benchmark::State& state) {
  constexpr uint32_t n = 1440;
  const TexturePtr input = filled(TextureDescriptor::textureCube(PixelFormat::RGBA8Unorm, n));
  const TexturePtr output = Texture::create(TextureDescriptor::textureCube(PixelFormat::RGBA8Unorm, n));
  ArgumentTable args;
  args.setTexture(input, 0);
  std::vector<RenderTarget> targets;
  for (uint32_t face = 0; face < 6; ++face) targets.push_back({output.get(), face});
  FragmentRows rows;
  rows.width = n;
  rows.firstRow = 0;
  rows.endRow = n;
  rows.targets = targets;
  const FragmentFunction& fragment = function("fragmentShaderGaussian3x3Cube")->fragmentFunction();
  double ours = 0, reference = 0;
  for (auto _ : state) {
    std::tie(ours, reference) = fastestInTurns([&] { fragment(args, rows); }, [&] { readModifyWrite(*input); });
  }
  state.counters["ms"] = ours * 1e3;
  state.counters["rmw_ms"] = reference * 1e3;
  state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_CubeGaussian)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
