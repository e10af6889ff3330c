// A whole stitch pass of the input preparation on the CPU device: two 180° fisheyes of 1504 × 1504
// side by side in one BGRA frame, both lenses into cubes of face 1024, then the mask-only blend
// (or the multiband blend) into the stitched cube, as a stitch pipeline encodes and runs it,
// against FFmpeg's v360 filter doing the same remap (dfisheye → c3x2, linear, face 1024, planar
// 8-bit gbrp) through libavfilter. Each is timed per frame after a warm-up frame (v360 builds its
// tables there, we generate the mask there). Counters:
//   "mask_stitch_to_v360_ratio": our mask-only stitch ÷ v360, both single-threaded (target ≤ 3);
//   "multiband_to_mask_ratio": the multiband stitch ÷ the mask-only one (target ≤ 2);
//   "single_to_pool_ratio": the single-threaded mask-only stitch ÷ the same on 8 threads
//   (target ≥ 4 on 8 cores).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVPixelBufferProvider.h"
#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"
#include "bench/BenchmarkTiming.h"
#include "bench/OmniraKit/OneThreadFilterGraph.h"
#include "platform/dispatch/ForkJoinPool.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/media/PixelBuffer.h"

namespace {

constexpr int kLens = 1504, kWidth = 2 * kLens, kHeight = kLens, kFace = 1024;

uint8_t Texture(int x, int y, int c) { return static_cast<uint8_t>((x * 7 + y * 13 + c * 61 + (x ^ y)) & 0xFF); }

// v360 through a graph of one thread on planar gbrp (G, B, R planes); the first frame builds its tables.
struct V360 : OneThreadFilterGraph {
  V360()
      : OneThreadFilterGraph(kWidth, kHeight, AV_PIX_FMT_GBRP,
                             "v360=input=dfisheye:output=c3x2:interp=linear:ih_fov=180:iv_fov=180:w=" + std::to_string(3 * kFace) + ":h=" + std::to_string(2 * kFace)) {
    if (!ok()) return;
    const int channelOfPlane[3] = {1, 2, 0};
    for (int p = 0; p < 3; ++p)
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) frame()->data[p][y * frame()->linesize[p] + x] = Texture(x, y, channelOfPlane[p]);
  }
};

// The side-by-side frame, the same texture as v360's, every time.
struct SideBySide : ZVPixelBufferProvider {
  SideBySide() {
    platform::media::PixelBufferAttributes a;
    a.pixelFormatType = platform::media::kPixelFormatType32BGRA;
    a.width = kWidth;
    a.height = kHeight;
    buffer = platform::media::PixelBuffer::create(a);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        uint8_t* p = buffer->baseAddress() + size_t(y) * buffer->bytesPerRow() + 4 * size_t(x);
        p[0] = Texture(x, y, 2), p[1] = Texture(x, y, 1), p[2] = Texture(x, y, 0), p[3] = 255;
      }
  }
  bool hasNewPixelBuffer() override { return true; }
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override {
    platform::simd_float4x4 identity{};
    for (int i = 0; i < 4; ++i) identity.columns[i][i] = 1;
    return std::make_shared<ZVFrameData>(std::vector<platform::media::PixelBufferPtr>{buffer}, 1, identity, std::nullopt,
                                         std::nullopt, std::nullopt, identity, nullptr);
  }
  platform::media::PixelBufferPtr buffer;
};

std::shared_ptr<ZVSphericalGeometryCalibrationProvider> lenses() {
  auto p = std::make_shared<ZVSphericalGeometryCalibrationProvider>();
  p->setVersion(2);
  LensCalibrationV2 lens;
  lens.lensKp1 = static_cast<float>((kLens / 2.0) / (std::numbers::pi / 2));
  lens.stretchFactor = 1;
  lens.calibImgWidth = kLens;
  lens.calibImgHeight = kLens;
  p->setFrontV2Calibration(lens);
  lens.poseangleYdeg = 180;
  p->setBackV2Calibration(lens);
  return p;
}

// One stitch pass as a stitch pipeline runs it: encode, commit, wait, free.
class Stitch {
 public:
  explicit Stitch(bool multiband)
      : device_(platform::gpu::Device::createSystemDefault()),
        bundle_(std::make_shared<ZVRendererInputBundle>(std::static_pointer_cast<ZVPixelBufferProvider>(source_),
                                                        lenses(), platform::Value(), nullptr, 3, true,
                                                        std::weak_ptr<platform::media::PixelBuffer>())),
        manager_(ZVRendererStateManager::create(
            ZVRendererMetalState::initWithDevice(device_), ZVTextureManager::initWithDevice(device_), bundle_,
            std::make_shared<ZVRendererDestination>(ZVRendererDestinationTypePixelBuffer))),
        prep_(ZVRendererInputPrepGenerate::initWithStateManager(manager_)),
        queue_(device_->newCommandQueue()) {
    manager_->updateWithStitchLevel(
        1, platform::Size{kFace, kFace / 2}, platform::Size{kFace, kFace / 2}, 0, false,
        platform::Value::dictionary({{std::string(kZVRendererMultibandKey), platform::Value(multiband)},
                                     {std::string(kZVRendererStabilizationKey), platform::Value(false)},
                                     {std::string(kZVRendererIQSharpeningKey), platform::Value(false)}}));
  }
  bool run() {
    auto cb = queue_->commandBuffer();
    platform::ErrorPtr error;
    prep_->prepareInputOnCommandBuffer(cb, &error);
    if (error) return false;
    cb->commit();
    cb->waitUntilCompleted();
    prep_->free();
    return !cb->error();
  }
  // The warm-up frame draws the mask; wait until the generator has seen it finish.
  bool warmUp() {
    if (!run()) return false;
    for (int i = 0; i < 2000 && !manager_->maskGenerator()->maskGenerated(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return manager_->maskGenerator()->maskGenerated();
  }

 private:
  std::shared_ptr<SideBySide> source_ = std::make_shared<SideBySide>();
  platform::gpu::DevicePtr device_;
  std::shared_ptr<ZVRendererInputBundle> bundle_;
  std::shared_ptr<ZVRendererStateManager> manager_;
  std::shared_ptr<ZVRendererInputPrepGenerate> prep_;
  platform::gpu::CommandQueuePtr queue_;
};

void BM_StitchCubeAgainstV360(benchmark::State& state) {
  V360 reference;
  if (!reference.ok() || !reference.run()) {
    state.SkipWithError("v360 graph could not be built");
    return;
  }
  Stitch mask(false), multiband(true);
  auto& pool = platform::ForkJoinPool::shared();
  pool.setMaxThreads(1);
  if (!mask.warmUp() || !multiband.warmUp()) {
    pool.setMaxThreads(0);
    state.SkipWithError("the stitch failed");
    return;
  }
  double maskSeconds = 0, multibandSeconds = 0, pooled = 0, v360 = 0;
  for (auto _ : state) {
    maskSeconds = multibandSeconds = pooled = v360 = 1e30;
    // Turn about, so a busy moment of the machine weighs on all alike; the fastest of each.
    for (int i = 0; i < 5; ++i) {
      pool.setMaxThreads(1);
      maskSeconds = std::min(maskSeconds, benchtiming::fastestSeconds([&] { mask.run(); }, 1));
      multibandSeconds = std::min(multibandSeconds, benchtiming::fastestSeconds([&] { multiband.run(); }, 1));
      v360 = std::min(v360, benchtiming::fastestSeconds([&] { reference.run(); }, 1));
      pool.setMaxThreads(8);
      pooled = std::min(pooled, benchtiming::fastestSeconds([&] { mask.run(); }, 1));
    }
  }
  pool.setMaxThreads(0);
  state.counters["mask_stitch_ms"] = maskSeconds * 1e3;
  state.counters["multiband_stitch_ms"] = multibandSeconds * 1e3;
  state.counters["pooled_mask_stitch_ms"] = pooled * 1e3;
  state.counters["v360_ms"] = v360 * 1e3;
  state.counters["mask_stitch_to_v360_ratio"] = maskSeconds / v360;
  state.counters["multiband_to_mask_ratio"] = multibandSeconds / maskSeconds;
  state.counters["single_to_pool_ratio"] = maskSeconds / pooled;
}
BENCHMARK(BM_StitchCubeAgainstV360)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
