// The webcam road's cost per frame: an H.264 transport stream cut into 1328-byte LTP datagrams
// goes through the LTP parser, the demultiplexer, the video filter and the decoder to '2vuy'
// sample buffers. The reference is libavcodec's decode alone of the same access units (same
// decoder threads, no conversion, no demultiplexing), in the same iteration: what the road adds
// over it is its own cost. Both are timed in process CPU time (the pipeline decodes on its own
// queue), and the ratio of the two is reported as road_to_decode_ratio. Targets: at most 1.15 at
// 1080p and 1.3 at 2160p.

#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>
#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBufferPool.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVLTPConfiguration.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParser.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"
#include "platform/media/DecompressionSession.h"
#include "tools/StreamFixtures/FFmpegReferenceDecoder.h"
#include "tools/StreamFixtures/H264StreamMaker.h"
#include "tools/StreamFixtures/LTPDatagramWriter.h"

namespace {

using namespace zelvo::fixtures;

struct StreamFixture {
  int frames = 0;
  std::vector<H264AccessUnit> units;
  std::vector<uint8_t> transportStream;
  std::vector<std::vector<uint8_t>> datagrams;
};

// Encoded once per size and kept for every run.
const StreamFixture* fixture(int width, int height, int frames) {
  static std::map<std::pair<int, int>, std::unique_ptr<StreamFixture>> fixtures;
  auto& slot = fixtures[{width, height}];
  if (slot) return slot.get();
  H264StreamSettings settings = H264StreamSettings::sized(width, height, frames, 30);
  settings.firstPts = 900000;
  settings.encoderThreads = 0;
  std::string error;
  const auto units = H264StreamMaker::encode(settings, &error);
  if (!units) return nullptr;
  const auto ts = H264StreamMaker::transportStream(*units, settings, kZVPrimaryVideoPID, &error);
  if (!ts) return nullptr;
  slot = std::make_unique<StreamFixture>();
  slot->frames = static_cast<int>(units->size());
  slot->units = *units;
  slot->transportStream = *ts;
  slot->datagrams = LTPDatagramWriter::datagrams(*ts);
  return slot.get();
}

double processCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

class CountingOutput final : public ZVVideoDecoderOutput {
 public:
  void videoDecoder(ZVVideoDecoder&, const platform::media::SampleBufferPtr& sample) override {
    benchmark::DoNotOptimize(sample->imageBuffer()->baseAddress());
    frames.fetch_add(1, std::memory_order_relaxed);
  }
  std::atomic<int> frames{0};
};

void waitForFreeBlocks(ZVLTPParser& parser, ZVDemuxVideoFilter& filter) {
  // What the parser was given is in the filter first, so the count below is the one the next
  // frame meets.
  parser.processingQueue()->sync([] {});
  for (;;) {
    size_t free = 0;
    for (const auto& b : filter.blockBufferPool()->outputBuffers()) free += b->isInFlight() ? 0 : 1;
    if (free >= 3 || filter.blockBufferPool()->outputBuffers().empty()) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// The pipeline as the webcam feature builds it, fed as the downloader feeds it: one datagram per
// block of a three-block pool.
int runRoad(const StreamFixture& f) {
  auto parser = ZVLTPParser::create();
  auto demux = std::make_shared<ZVDemux>();
  auto filter = ZVDemuxVideoFilter::primaryDemuxVideoFilter();
  auto decoder = ZVVideoDecoder::create();
  auto output = std::make_shared<CountingOutput>();
  parser->attachOutput(demux);
  demux->attachFilter(filter);
  filter->setDecoder(decoder);
  decoder->attachOutput(output);
  ZVBlockBufferPool pool(3, ZVLTPConfiguration::kDefaultMaxDatagramSize);
  for (const auto& datagram : f.datagrams) {
    // The camera sends in real time and the decoder keeps up; fed flat out, the datagrams would
    // overrun the filter's ten access-unit blocks and frames would be dropped. So a new frame
    // waits (asleep, costing no CPU) for a free block, as it would wait for the camera.
    if (datagram[8] == 0 && datagram[9] == 0) waitForFreeBlocks(*parser, *filter);
    ZVBlockBufferPtr block;
    while (!(block = pool.nextBuffer())) {
    }
    block->write(datagram.data(), datagram.size());
    parser->processBuffer(block, [&pool, block] { pool.releaseBuffer(block); });
  }
  parser->processingQueue()->sync([] {});
  decoder->waitForQueuedBuffers();
  return output->frames.load();
}

int runDecodeAlone(const StreamFixture& f) {
  int64_t frames = FFmpegReferenceDecoder::decodeAccessUnits(
      f.units, FFmpegReferenceDecoder::kDecodeOnly, platform::media::DecompressionSession::threadType(),
      [](const ReferenceFrame& frame) { benchmark::DoNotOptimize(frame.pts); });
  return static_cast<int>(frames);
}

void BM_LTPRoadVersusDecode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const int frames = static_cast<int>(state.range(2));
  const StreamFixture* f = fixture(width, height, frames);
  if (!f) {
    state.SkipWithError("no H.264 encoder to make the stream");
    return;
  }
  double road = 0;
  double roadWall = 0;
  double decode = 0;
  int64_t decoded = 0;
  bool roadFirst = true;
  for (auto _ : state) {
    // Alternate the order so that neither side always runs with warm caches.
    for (int turn = 0; turn < 2; ++turn) {
      const bool doRoad = (turn == 0) == roadFirst;
      const double start = processCPUSeconds();
      const auto wallStart = std::chrono::steady_clock::now();
      const int n = doRoad ? runRoad(*f) : runDecodeAlone(*f);
      const double spent = processCPUSeconds() - start;
      if (doRoad) roadWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
      if (n != f->frames) {
        state.SkipWithError(doRoad ? "the road lost frames" : "libavcodec lost frames");
        return;
      }
      (doRoad ? road : decode) += spent;
    }
    decoded += f->frames;
    roadFirst = !roadFirst;
  }
  state.counters["road_cpu_ms_per_frame"] = road * 1e3 / static_cast<double>(decoded);
  // Fed flat out (a frame waits only for a free block), so this is the road's throughput, not a
  // frame's latency.
  state.counters["road_wall_ms_per_frame"] = roadWall * 1e3 / static_cast<double>(decoded);
  state.counters["decode_cpu_ms_per_frame"] = decode * 1e3 / static_cast<double>(decoded);
  state.counters["road_to_decode_ratio"] = decode > 0 ? road / decode : 0;
  state.SetItemsProcessed(decoded);
}

BENCHMARK(BM_LTPRoadVersusDecode)
    ->ArgNames({"width", "height", "frames"})
    ->Args({1920, 1080, 60})
    ->Args({3840, 2160, 30})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
