// The live stream received over loopback, as the webcam receives it: the simulated camera sends
// LTP datagrams of real H.264 at 30 frames per second (1920x1080 and 3840x1920), paced as the
// camera paces them, to the SDK's datagram reader; the downloader, parser, demultiplexer, video
// filter and decoder turn them into '2vuy' frames. Reported per size:
//   datagrams_lost           sent by the camera but never handed to the parser (target 0)
//   frames                   frames decoded
//   cpu_ms_per_frame         CPU of the receiving side per frame (the process's CPU less the
//                            camera's sending thread)
//   latency_ms_mean/_max     from the last datagram of a frame leaving the camera to the frame
//                            leaving the decoder (target: below one frame interval, 33.4 ms)
//   cpu_to_decode_ratio      the receiving side's CPU per frame over libavcodec's decode alone
//                            of the same clip (no demultiplexing, no conversion) in the same run
// The stream lasts ZELVO_STREAM_BENCH_SECONDS seconds (1 by default; 10 for the figures).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDownloader.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParser.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPSocketDatagramReader.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerRawDataOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/media/DecompressionSession.h"
#include "tools/SimulatedCameraStream.h"
#include "tools/StreamFixtures/FFmpegReferenceDecoder.h"
#include "tools/StreamFixtures/H264StreamMaker.h"

namespace {

using Clock = std::chrono::steady_clock;
using test_support::SimulatedCameraStream;

double processCPUSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double streamSeconds() {
  const char* text = std::getenv("ZELVO_STREAM_BENCH_SECONDS");
  const double seconds = text ? std::atof(text) : 1.0;
  return seconds > 0 ? seconds : 1.0;
}

// The camera's side of starting the stream, already done: the camera is at 127.0.0.1.
class LoopbackServer final : public ZVLTPServerControl {
 public:
  void startWithCompletion(Completion completion) override { completion(nullptr); }
  void stopWithCompletion(Completion completion) override { completion(nullptr); }
  uint16_t localPort() const override { return 0; }
  std::optional<std::string> cameraAddress() const override { return "127.0.0.1"; }
};

class Counter final : public ZVCameraPlayerRawDataOutputDelegate {
 public:
  void output(ZVCameraPlayerRawDataOutput&, const uint8_t*, uint64_t) override { datagrams.fetch_add(1); }
  void outputDidDropData(ZVCameraPlayerRawDataOutput&) override {}
  std::atomic<uint64_t> datagrams{0};
};

// When each frame left the camera and when it left the decoder, by frame number (PTS / 3003).
class Timeline final : public ZVVideoDecoderOutput {
 public:
  void sent(uint64_t frame) {
    std::lock_guard lock(mutex_);
    if (sent_.size() <= frame) sent_.resize(frame + 1);
    sent_[frame] = Clock::now();
  }
  void videoDecoder(ZVVideoDecoder&, const platform::media::SampleBufferPtr& sample) override {
    const auto now = Clock::now();
    benchmark::DoNotOptimize(sample->imageBuffer()->baseAddress());
    const int64_t frame = sample->presentationTimeStamp().value() / 3003;
    std::lock_guard lock(mutex_);
    ++frames_;
    if (frame >= 0 && static_cast<size_t>(frame) < sent_.size() && sent_[frame] != Clock::time_point{}) {
      latencies_.push_back(std::chrono::duration<double, std::milli>(now - sent_[frame]).count());
    }
  }
  uint64_t frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }
  std::vector<double> latencies() {
    std::lock_guard lock(mutex_);
    return latencies_;
  }

 private:
  std::mutex mutex_;
  std::vector<Clock::time_point> sent_;
  std::vector<double> latencies_;
  uint64_t frames_ = 0;
};

// libavcodec's CPU per frame decoding the camera's clip at this size, and nothing else.
double decodeCPUPerFrame(int width, int height) {
  auto settings = zelvo::fixtures::H264StreamSettings::sized(width, height, 30, 15);
  settings.firstPts = 0;
  settings.encoderThreads = 0;
  const auto units = zelvo::fixtures::H264StreamMaker::encode(settings);
  if (!units) return 0;
  const double before = processCPUSeconds();
  const int64_t frames = zelvo::fixtures::FFmpegReferenceDecoder::decodeAccessUnits(
      *units, zelvo::fixtures::FFmpegReferenceDecoder::kDecodeOnly, platform::media::DecompressionSession::threadType(),
      [](const zelvo::fixtures::ReferenceFrame& frame) { benchmark::DoNotOptimize(frame.pts); });
  return frames > 0 ? (processCPUSeconds() - before) / static_cast<double>(frames) : 0;
}

bool waitFor(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!predicate()) {
    if (Clock::now() > end) return false;
    platform::DispatchQueue::runMainUntil([] { return false; }, std::chrono::milliseconds(5));
  }
  return true;
}

void BM_LiveStreamOverLoopback(benchmark::State& state) {
  if (!SimulatedCameraStream::available()) {
    state.SkipWithError("no H.264 encoder for the simulated camera");
    return;
  }
  const uint64_t resolution = 12;
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  SimulatedCameraStream::Settings settings;
  settings.frameSizeOverride = std::make_pair(width, height);
  settings.framesPerSecond = 30;
  settings.keepAliveTimeout = std::chrono::hours(1);
  SimulatedCameraStream camera(settings);
  if (!camera.prepare(resolution)) {
    state.SkipWithError("the simulated camera could not encode its clip");
    return;
  }
  const double reference = decodeCPUPerFrame(width, height);

  for (auto _ : state) {
    auto reader = ZVLTPSocketDatagramReader::create(std::make_shared<LoopbackServer>());
    auto downloader = ZVLTPDownloader::create(reader);
    auto parser = ZVLTPParser::create();
    auto demux = std::make_shared<ZVDemux>();
    auto filter = ZVDemuxVideoFilter::primaryDemuxVideoFilter();
    auto decoder = ZVVideoDecoder::create();
    auto timeline = std::make_shared<Timeline>();
    auto counter = std::make_shared<Counter>();
    auto raw = ZVCameraPlayerRawDataOutput::create();
    raw->setDelegate(counter);
    downloader->setParser(parser);
    parser->attachOutput(raw);
    parser->attachOutput(demux);
    demux->attachFilter(filter);
    filter->setDecoder(decoder);
    decoder->attachOutput(timeline);

    bool started = false;
    downloader->startWithCompletionBlock([&](const platform::ErrorPtr&) { started = true; });
    waitFor([&] { return started; }, std::chrono::seconds(5));
    camera.setHostPort(reader->boundPort());
    camera.setFrameSentObserver([timeline](uint64_t frame) { timeline->sent(frame); });

    const double cpuBefore = processCPUSeconds();
    const double cameraBefore = camera.senderCPUSeconds();
    const uint64_t sentBefore = camera.datagramsSent();
    camera.start(resolution);
    const auto frames = static_cast<uint64_t>(streamSeconds() * settings.framesPerSecond);
    camera.waitForFrames(frames, std::chrono::milliseconds(static_cast<int64_t>(streamSeconds() * 4000) + 10000));
    camera.stop();
    const uint64_t sent = camera.datagramsSent() - sentBefore;
    // What is on its way is given a moment to arrive.
    waitFor([&] { return counter->datagrams.load() >= sent; }, std::chrono::seconds(2));
    parser->processingQueue()->sync([] {});
    decoder->waitForQueuedBuffers();
    const double cpu = (processCPUSeconds() - cpuBefore) - (camera.senderCPUSeconds() - cameraBefore);
    const int receiveBuffer = reader->receiveBufferSize();

    bool stopped = false;
    downloader->stopWithCompletionBlock([&](const platform::ErrorPtr&) { stopped = true; });
    waitFor([&] { return stopped; }, std::chrono::seconds(5));

    const uint64_t decoded = timeline->frames();
    auto latencies = timeline->latencies();
    const double mean = latencies.empty() ? 0 : [&] {
      double sum = 0;
      for (double l : latencies) sum += l;
      return sum / static_cast<double>(latencies.size());
    }();
    const double perFrame = decoded ? cpu / static_cast<double>(decoded) : 0;
    state.counters["datagrams_sent"] = static_cast<double>(sent);
    state.counters["datagrams_lost"] = static_cast<double>(sent - std::min(sent, counter->datagrams.load()));
    state.counters["foreign_datagrams"] = static_cast<double>(reader->foreignDatagramCount());
    state.counters["frames"] = static_cast<double>(decoded);
    state.counters["cpu_ms_per_frame"] = perFrame * 1e3;
    state.counters["decode_cpu_ms_per_frame"] = reference * 1e3;
    state.counters["cpu_to_decode_ratio"] = reference > 0 ? perFrame / reference : 0;
    state.counters["latency_ms_mean"] = mean;
    state.counters["latency_ms_max"] = latencies.empty() ? 0 : *std::max_element(latencies.begin(), latencies.end());
    state.counters["receive_buffer_bytes"] = static_cast<double>(receiveBuffer);
    camera.setFrameSentObserver(nullptr);
  }
}

}  // namespace

// 1920x1080 and 3840x1920, both at 30 frames per second.
BENCHMARK(BM_LiveStreamOverLoopback)->Args({1920, 1080})->Args({3840, 1920})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
