// The spherical player view's frame loop over a 1920×960 equirectangular H.264 movie at 30 frames
// per second, rendered to a 1280×720 punch view, against decoding the movie alone with
// libavformat + libavcodec, CPU time of the process for each, in the same run. The player is
// driven tick by tick at the movie's rate (manual clock, playing): each tick pulls the due frame
// from the video output, hands it to the renderer and asks for the punch. Every frame of the movie
// must reach the renderer exactly once. Counters: "frame_loop_cpu_ratio" (target: 3 or less) and
// "cores_at_30fps", the share of one core the loop needs to keep up with 30 frames per second.
#include <benchmark/benchmark.h>

#include "bench/BenchmarkTiming.h"
#include "bench/FFmpegDecodeLoop.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/ZVAssetProjection.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"

namespace {

namespace fs = std::filesystem;

struct Folder : benchtiming::ScratchFolder {
  Folder() : ScratchFolder("zelvo-sphericalplayer-bench") {}
};

bool settled(const ZVSphericalPlayerView& view) {
  const auto manager = view.renderer() ? view.renderer()->stateManager() : nullptr;
  return !manager || (manager->inFlightRenderBufferCount() == 0 && manager->inFlightStitchBufferCount() == 0);
}

size_t referenceDecode(const fs::path& movie) {
  return benchffmpeg::decodeEveryFrame(movie, 0, [](AVFrame& frame) { benchmark::DoNotOptimize(frame.data[0]); });
}

struct LoopResult {
  size_t distinct = 0, taken = 0;
  platform::Size punch;
};

// The movie as a stitched equirectangular source: the test pattern carries no spherical metadata
// of its own, so the provider is told what it is.
class EquirectangularMovie : public ZVSphericalVideoAssetProvider {
 public:
  explicit EquirectangularMovie(const fs::path& movie) {
    setAssetSize({1920, 960});
    setAssetProjection(kZVAssetProjectionEquirectangular);
    setNumberOfPixelBuffers(1);
    setFrameRate(30);
    const auto asset = platform::media::URLAsset::create(platform::URL::fileURL(movie));
    auto composition = platform::media::MutableComposition::create();
    composition->insertTimeRange({platform::media::Time::zero(), asset->duration()}, asset,
                                 platform::media::Time::zero());
    setStitchedVideo(std::move(composition));
  }
  void setupAssets(SetupCompletion completion) override { completion(nullptr); }
};

LoopResult playerLoop(const fs::path& movie, int frames) {
  const auto clock = platform::ManualClock::install();
  auto view = ZVSphericalPlayerView::initWithSphericalAssetProvider(std::make_shared<EquirectangularMovie>(movie));
  // The 16:9 punch, at the quality level whose punch is 1280×720.
  view->setDeviceAspectRatio(3);
  for (uint64_t level = 0; level < 6; ++level) {
    view->setQualityLevel(level);
    if (view->currentPunchTextureSize().width == 1280) break;
  }
  view->stopMacDisplayLink();
  view->play();
  LoopResult result;
  if (view->status() != ZVSphericalPlayerView::Ready) return result;
  result.punch = view->currentPunchTextureSize();
  std::set<int64_t> taken;
  const auto start = clock->now();
  const auto period = std::chrono::nanoseconds(1'000'000'000 / 30);
  platform::media::Time last = platform::media::Time::invalid();
  for (int i = 0; i < frames; ++i) {
    view->displayLinkCallback({clock->now(), period});
    // Each tick waits, sleeping, for the GPU's work on its frame; a tick that found the renderer
    // busy is given again.
    for (int wait = 0; wait < 100000; ++wait) {
      if (settled(*view)) {
        if (!view->hasNewPixelBuffer()) break;
        view->render();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const platform::media::Time sample = view->sampleTime();
    if (!view->hasNewPixelBuffer() && sample != last) {
      ++result.taken;
      taken.insert(sample.convertScale(3000).value());
    }
    last = sample;
    clock->advanceTo(start + std::chrono::nanoseconds((int64_t(i + 1) * 1'000'000'000 + 29) / 30));
  }
  view->clean();
  view.reset();
  platform::DispatchQueue::drainMain();
  platform::Clock::setCurrent(nullptr);
  result.distinct = taken.size();
  return result;
}

void BM_SphericalPlayerFrameLoop(benchmark::State& state) {
  Folder folder;
  const fs::path movie = folder.path / "equirect.mp4";
  const std::string make =
      "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x960:rate=30 -t 3 -c:v libx264 -preset fast "
      "-pix_fmt yuv420p '" + movie.string() + "'";
  if (folder.path.empty() || std::system(make.c_str()) != 0) return state.SkipWithError("ffmpeg could not make the movie");
  size_t referenceFrames = 0;
  const double reference = benchtiming::leastCPUSeconds([&] { referenceFrames = referenceDecode(movie); }, 3);
  LoopResult loop;
  double measured = 0;
  for (auto _ : state)
    measured = benchtiming::leastCPUSeconds([&] { loop = playerLoop(movie, static_cast<int>(referenceFrames)); }, 3);
  if (loop.distinct != referenceFrames || loop.taken != referenceFrames)
    return state.SkipWithError(("the renderer did not take every frame exactly once: " + std::to_string(loop.distinct) +
                                " distinct of " + std::to_string(loop.taken) + " taken, " +
                                std::to_string(referenceFrames) + " in the movie")
                                   .c_str());
  state.counters["frames"] = static_cast<double>(referenceFrames);
  state.counters["punch_width"] = loop.punch.width;
  state.counters["punch_height"] = loop.punch.height;
  state.counters["frame_loop_cpu_ms_per_frame"] = measured * 1e3 / referenceFrames;
  state.counters["decode_cpu_ms_per_frame"] = reference * 1e3 / referenceFrames;
  state.counters["cores_at_30fps"] = measured / referenceFrames * 30;
  state.counters["frame_loop_cpu_ratio"] = measured / reference;
}
BENCHMARK(BM_SphericalPlayerFrameLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
