// The flat player view's frame loop over a 1920×1080 H.264 movie at 30 frames per second, against
// decoding the movie alone with libavformat + libavcodec, CPU time of the process for each, in the
// same run. The player is driven tick by tick at the movie's rate (manual clock, playing): each
// tick pulls the due frame from the video output and renders it onto the view's surface. Every
// frame of the movie must reach the renderer exactly once. Counter "frame_loop_cpu_ratio"
// (target: 1.5 or less).
#include <benchmark/benchmark.h>

#include "bench/BenchmarkTiming.h"
#include "bench/FFmpegDecodeLoop.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "OmniraKit/AssetProviders/Files/ZVNormalVideoAssetProvider.h"
#include "OmniraKit/Players/ZVNormalPlayerView.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/media/PlayerItem.h"
#include "platform/media/PlayerItemVideoOutput.h"

namespace {

namespace fs = std::filesystem;

// Ticks given again because the renderer was busy.
size_t retries = 0;

bool settled(const ZVNormalPlayerView& view) {
  const auto manager = view.renderer() ? view.renderer()->stateManager() : nullptr;
  return !manager || (manager->inFlightRenderBufferCount() == 0 && manager->inFlightStitchBufferCount() == 0);
}

using benchtiming::leastCPUSeconds;

struct Folder : benchtiming::ScratchFolder {
  Folder() : ScratchFolder("zelvo-flatplayer-bench") {}
};

// Reference: demux and decode every frame, nothing more.
size_t referenceDecode(const fs::path& movie) {
  return benchffmpeg::decodeEveryFrame(movie, 0, [](AVFrame& frame) { benchmark::DoNotOptimize(frame.data[0]); });
}

// The player's loop: one tick per frame of the movie. Answers the distinct frame times the
// renderer took, and how many frames it took in all.
std::pair<size_t, size_t> playerLoop(const fs::path& movie, int frames) {
  const auto clock = platform::ManualClock::install();
  auto view = ZVNormalPlayerView::initWithNormalAssetProvider(
      ZVNormalVideoAssetProvider::initWithURL(platform::URL::fileURL(movie)));
  // Ticks come from this loop only.
  view->stopMacDisplayLink();
  view->play();
  std::set<int64_t> taken;
  size_t takenCount = 0;
  const auto start = clock->now();
  const auto period = std::chrono::nanoseconds(1'000'000'000 / 30);
  platform::media::Time last = platform::media::Time::invalid();
  for (int i = 0; i < frames; ++i) {
    view->displayLinkCallback({clock->now(), period});
    // A display faster than the renderer would drop frames; here each tick waits for the GPU's
    // work on its frame, sleeping, so every frame is rendered and no CPU goes to waiting. A tick
    // that found the renderer still busy is given again.
    for (int wait = 0; wait < 100000; ++wait) {
      if (settled(*view)) {
        if (!view->hasNewPixelBuffer()) break;
        view->render();
        ++retries;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    const platform::media::Time sample = view->sampleTime();
    if (!view->hasNewPixelBuffer() && sample != last) {
      ++takenCount;
      taken.insert(sample.convertScale(3000).value());
    }
    last = sample;
    // Frame i + 1 is due exactly then: rounded up, never a hair early.
    clock->advanceTo(start + std::chrono::nanoseconds((int64_t(i + 1) * 1'000'000'000 + 29) / 30));
  }
  view->clean();
  view.reset();
  platform::DispatchQueue::drainMain();
  platform::Clock::setCurrent(nullptr);
  return {taken.size(), takenCount};
}

// The frame pull alone, for the record: the player item's decoding and the output's hand-over of
// every frame, without the renderer.
size_t pullOnly(const fs::path& movie, int frames) {
  const auto item = platform::media::PlayerItem::create(platform::URL::fileURL(movie));
  const auto output = platform::media::PlayerItemVideoOutput::create();
  item->addOutput(output);
  size_t pulled = 0;
  for (int i = 0; i < frames; ++i) {
    const auto time = platform::media::Time::make(i, 30);
    if (output->hasNewPixelBufferForItemTime(time) && output->copyPixelBufferForItemTime(time, nullptr)) ++pulled;
  }
  return pulled;
}

void BM_FlatPlayerFrameLoop(benchmark::State& state) {
  Folder folder;
  const fs::path movie = folder.path / "flat.mp4";
  const std::string make = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 3 -c:v libx264 -preset fast "
                           "-pix_fmt yuv420p '" + movie.string() + "'";
  if (folder.path.empty() || std::system(make.c_str()) != 0) return state.SkipWithError("ffmpeg could not make the movie");
  size_t referenceFrames = 0;
  const double reference = leastCPUSeconds([&] { referenceFrames = referenceDecode(movie); }, 3);
  std::pair<size_t, size_t> taken;
  double measured = 0;
  for (auto _ : state)
    measured = leastCPUSeconds([&] { taken = playerLoop(movie, static_cast<int>(referenceFrames)); }, 3);
  if (taken.first != referenceFrames || taken.second != referenceFrames)
    return state.SkipWithError(("the renderer did not take every frame exactly once: " + std::to_string(taken.first) +
                                " distinct of " + std::to_string(taken.second) + " taken, " +
                                std::to_string(referenceFrames) + " in the movie")
                                   .c_str());
  size_t pulled = 0;
  const double pull = leastCPUSeconds([&] { pulled = pullOnly(movie, static_cast<int>(referenceFrames)); }, 3);
  state.counters["frames"] = static_cast<double>(referenceFrames);
  if (pulled == referenceFrames) state.counters["pull_only_cpu_ms_per_frame"] = pull * 1e3 / referenceFrames;
  state.counters["retried_ticks_per_frame"] = static_cast<double>(retries) / 3 / referenceFrames;
  state.counters["frame_loop_cpu_ms_per_frame"] = measured * 1e3 / referenceFrames;
  state.counters["decode_cpu_ms_per_frame"] = reference * 1e3 / referenceFrames;
  state.counters["frame_loop_cpu_ratio"] = measured / reference;
}
BENCHMARK(BM_FlatPlayerFrameLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
