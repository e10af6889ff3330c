// The webcam road's work per 1920 × 1080 frame: the '2vuy' to BGRA conversion, the flat punch
// render and the Sobel edge filter, on one thread, against FFmpeg doing the same job
// single-threaded through libavfilter ("format=gbrp,sobel,format=bgra" from uyvy422) on the
// same frame; "webcam_to_ffmpeg_sobel_ratio" is our time ÷ FFmpeg's (target: 1.0 or less). The
// conversion alone is also timed against libswscale's uyvy422 to bgra ("convert_to_swscale_ratio",
// the choice of converter), and the whole WebCamRenderer, pool and GPU stand-in included, is run
// frame by frame for the process CPU time one frame takes: "cores_at_30fps" (target: 1 or less).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstring>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "OmniraKit/Renderer/WebCamRenderer.h"
#include "OmniraKit/Renderer/ZVRendererPipeline.h"
#include "bench/BenchmarkTiming.h"
#include "bench/OmniraKit/OneThreadFilterGraph.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/gpu/MPSImageSobel.h"
#include "platform/media/PixelTransferSession.h"
#include "platform/media/VideoFormatDescription.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr size_t kSourceStride = kWidth * 2;
constexpr size_t kStride = kWidth * 4;

uint8_t Texture(int x, int y) { return static_cast<uint8_t>((x * 7 + y * 13 + (x ^ y)) & 0xFF); }

std::vector<uint8_t> twoVuyFrame() {
  std::vector<uint8_t> frame(kSourceStride * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < 2 * kWidth; ++x) frame[y * kSourceStride + x] = Texture(x, y);
  return frame;
}

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct FFmpegSobel : OneThreadFilterGraph {
  explicit FFmpegSobel(const std::vector<uint8_t>& source)
      : OneThreadFilterGraph(kWidth, kHeight, AV_PIX_FMT_UYVY422, "format=gbrp,sobel,format=bgra") {
    if (!ok()) return;
    for (int y = 0; y < kHeight; ++y)
      std::memcpy(frame()->data[0] + y * frame()->linesize[0], source.data() + y * kSourceStride, kSourceStride);
  }
};

void BM_WebCamFrameAgainstFFmpegSobel(benchmark::State& state) {
  const std::vector<uint8_t> source = twoVuyFrame();
  FFmpegSobel reference(source);
  if (!reference.ok() || !reference.run()) {
    state.SkipWithError("the FFmpeg graph could not be built");
    return;
  }
  std::vector<uint8_t> converted(kStride * kHeight), punch(converted.size()), edges(converted.size());
  auto ours = [&] {
    platform::media::PixelTransferSession::convert2vuyRowsToBGRA(source.data(), kSourceStride, converted.data(),
                                                                  kStride, kWidth, 0, kHeight);
    // The flat punch of a frame of the output's size is a row copy.
    for (int y = 0; y < kHeight; ++y) std::memcpy(punch.data() + y * kStride, converted.data() + y * kStride, kStride);
    platform::gpu::MPSImageSobel::filterRows(punch.data(), kStride, edges.data(), kStride, kWidth, kHeight, 0, kHeight);
    benchmark::DoNotOptimize(edges.data());
  };
  SwsContext* sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_UYVY422, kWidth, kHeight, AV_PIX_FMT_BGRA, SWS_POINT,
                                   nullptr, nullptr, nullptr);
  const uint8_t* src[4] = {source.data()};
  const int srcStride[4] = {int(kSourceStride)};
  uint8_t* dst[4] = {converted.data()};
  const int dstStride[4] = {int(kStride)};
  double measured = 0, ffmpeg = 0, convert = 0, swscale = 0;
  for (auto _ : state) {
    measured = ffmpeg = convert = swscale = 1e30;
    for (int i = 0; i < 5; ++i) {
      measured = std::min(measured, benchtiming::fastestSeconds(ours, 1));
      ffmpeg = std::min(ffmpeg, benchtiming::fastestSeconds([&] { reference.run(); }, 1));
      convert = std::min(convert, benchtiming::fastestSeconds([&] {
                           platform::media::PixelTransferSession::convert2vuyRowsToBGRA(
                               source.data(), kSourceStride, converted.data(), kStride, kWidth, 0, kHeight);
                         }, 1));
      swscale = std::min(swscale, benchtiming::fastestSeconds(
                                      [&] { sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride); }, 1));
    }
  }
  sws_freeContext(sws);
  state.counters["webcam_ms"] = measured * 1e3;
  state.counters["ffmpeg_sobel_ms"] = ffmpeg * 1e3;
  state.counters["webcam_to_ffmpeg_sobel_ratio"] = measured / ffmpeg;
  state.counters["convert_to_swscale_ratio"] = convert / swscale;
}
BENCHMARK(BM_WebCamFrameAgainstFFmpegSobel)->Iterations(1)->Unit(benchmark::kMillisecond);

struct Counter : ZVWebCamRendererDelegate {
  void renderedPixelBuffer(const platform::media::PixelBufferPtr&) override { ++count; }
  std::atomic<int> count{0};
};

void BM_WebCamRendererCoresAt30fps(benchmark::State& state) {
  const std::vector<uint8_t> bytes = twoVuyFrame();
  platform::media::PixelBufferAttributes attributes;
  attributes.width = kWidth;
  attributes.height = kHeight;
  const auto image = platform::media::PixelBuffer::create(attributes);
  for (int y = 0; y < kHeight; ++y)
    std::memcpy(image->baseAddress() + y * image->bytesPerRow(), bytes.data() + y * kSourceStride, kSourceStride);
  const auto sample = platform::media::SampleBuffer::createReadyWithImageBuffer(
      image, platform::media::VideoFormatDescription::createForImageBuffer(*image), {});
  const auto clock = std::make_shared<platform::ManualClock>();
  const auto provider = ZVLTPAssetProvider::initWithWidth(kWidth, kHeight);
  const auto renderer = WebCamRenderer::initWithAssetProvider(provider, platform::DispatchQueue::main(), clock);
  const auto counter = std::make_shared<Counter>();
  renderer->setDelegate(counter);
  constexpr int kFrames = 30;
  double perFrame = 0;
  const auto interval = platform::secondsToDuration(WebCamRenderer::kTickInterval);
  for (auto _ : state) {
    const int before = counter->count;
    const double start = cpuSeconds();
    for (int i = 0; i < kFrames; ++i) {
      provider->updateSampleBuffers({sample});
      clock->advance(interval);
      // A tick that found every pipeline busy was dropped, as it should be; the next one renders.
      while (!platform::DispatchQueue::runMainUntil([&] { return counter->count > before + i; },
                                                    std::chrono::milliseconds(200)))
        clock->advance(interval);
    }
    // Per frame delivered: a later tick may have rendered a frame again.
    perFrame = (cpuSeconds() - start) / std::max(1, counter->count - before);
  }
  state.counters["cpu_ms_per_frame"] = perFrame * 1e3;
  state.counters["cores_at_30fps"] = perFrame * 30;
}
BENCHMARK(BM_WebCamRendererCoresAt30fps)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

