// Reading and writing movies against FFmpeg doing the same job directly, CPU time of the process
// for each, in the same run:
// - reading: a 1080p H.264 movie decoded to full-range NV12 through the frame reader, against
//   libavformat + libavcodec (one thread) + libswscale's repacking with the widening to full
//   range. Counter "read_cpu_ratio" (target: 1.05 or less).
// - writing: 300 1080p BGRA frames as H.264 through the video writer, against libswscale's BGRA →
//   yuv420p conversion plus libx264 (High, no B-frames, 8·W·H bit/s) on the same frames.
//   Counter "write_cpu_ratio" (target: 1.05 or less).
#include <benchmark/benchmark.h>

#include "bench/BenchmarkTiming.h"
#include "bench/FFmpegDecodeLoop.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "OmniraKit/Export/VideoReaderIOS.h"
#include "OmniraKit/Export/ZVVideoWriter.h"

namespace {

namespace fs = std::filesystem;

using benchtiming::leastCPUSeconds;

struct Folder : benchtiming::ScratchFolder {
  Folder() : ScratchFolder("zelvo-movieio-bench") {}
};

// Widening of video-range NV12 to full range, in place, as a plain table pass.
void widen(uint8_t* plane, int rows, int bytes, int stride, const uint8_t (&table)[256]) {
  // The bytes argument counts bytes, not pixels. NV12 chroma rows hold interleaved pairs and are
  // as many bytes long as luma rows, so one routine serves both. The table has an entry for each
  // byte value, so no index check is needed.
  for (int y = 0; y < rows; ++y) {
    uint8_t* row = plane + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < bytes; ++x) row[x] = table[row[x]];
  }
}

// Reference: demux, decode on one thread, repack to NV12 and widen to full range.
size_t referenceRead(const fs::path& movie) {
  static uint8_t luma[256], chroma[256];
  for (int v = 0; v < 256; ++v) {
    // Luma 16 to 235 spreads over 0 to 255, and values outside are clamped before the cast, which
    // would otherwise wrap them: 0 comes out as -19 and becomes 0.
    luma[v] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround((v - 16) * 255.0 / 219.0)), 0, 255));
    // Chroma spreads about 128, which stays put: 240 gives 127.5 + 128 = 255.5, rounds to 256 and
    // is clamped to 255, while 16 gives 0.5 and rounds to 1.
    chroma[v] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround((v - 128) * 255.0 / 224.0 + 128)), 0, 255));
  }
  SwsContext* scaler = nullptr;
  std::vector<uint8_t> nv12;
  const size_t frames = benchffmpeg::decodeEveryFrame(movie, 1, [&](AVFrame& frame) {
    const int w = frame.width, h = frame.height;
    // Size and pixel format are known only once a frame is decoded, so scaler and buffer are made
    // on the first one and reused; this relies on all frames having the same size and format.
    if (!scaler) {
      scaler = sws_getContext(w, h, static_cast<AVPixelFormat>(frame.format), w, h, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr,
                              nullptr, nullptr);
      nv12.resize(static_cast<size_t>(w) * h * 3 / 2);
    }
    uint8_t* planes[4] = {nv12.data(), nv12.data() + static_cast<size_t>(w) * h, nullptr, nullptr};
    const int strides[4] = {w, w, 0, 0};
    sws_scale(scaler, frame.data, frame.linesize, 0, h, planes, strides);
    widen(planes[0], h, w, w, luma);
    widen(planes[1], h / 2, w, w, chroma);
    benchmark::DoNotOptimize(nv12.data());
  });
  sws_freeContext(scaler);
  return frames;
}

size_t readerRead(const fs::path& movie) {
  const auto reader = VideoReaderIOS::initWithURL(platform::URL::fileURL(movie));
  // The start callback reports through a promise, and waiting on it keeps the captured local alive
  // until the callback has run. A failed start answers 0, which BM_ReadMovie turns into an error
  // through its frame count check.
  std::promise<bool> started;
  reader->startReadingWithGroup(nullptr, nullptr, [&](bool ok) { started.set_value(ok); });
  if (!started.get_future().get()) return 0;
  size_t frames = 0;
  while (true) {
    // Starts false in every pass, so a missing video track, a null sample and a callback that
    // isn't run all end the loop. processNextFrame has to run the callback before it returns, as
    // got is read right after.
    bool got = false;
    reader->processNextFrame([&](const VideoReaderIOS::TrackOutput& video, const VideoReaderIOS::TrackOutput&) {
      const auto sample = video ? video->copyNextSampleBuffer() : nullptr;
      got = sample != nullptr;
      if (got) benchmark::DoNotOptimize(sample->imageBuffer()->baseAddress());
    });
    if (!got) break;
    ++frames;
  }
  return frames;
}

void BM_ReadMovie(benchmark::State& state) {
  Folder folder;
  const fs::path movie = folder.path / "source.mov";
  const std::string make = "ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=1920x1080:rate=30 -t 4 -c:v libx264 -preset fast "
                           "-pix_fmt yuv420p '" + movie.string() + "'";
  // The folder is checked first: with an empty path the movie would be written into the working
  // directory.
  if (folder.path.empty() || std::system(make.c_str()) != 0) return state.SkipWithError("ffmpeg could not make the movie");
  double measured = 0;
  size_t frames = 0;
  for (auto _ : state) measured = leastCPUSeconds([&] { frames = readerRead(movie); }, 3);
  size_t referenceFrames = 0;
  const double reference = leastCPUSeconds([&] { referenceFrames = referenceRead(movie); }, 3);
  if (frames != referenceFrames || frames == 0) return state.SkipWithError("the reader and the reference read different frames");
  state.counters["frames"] = static_cast<double>(frames);
  state.counters["read_cpu_ms_per_frame"] = measured * 1e3 / frames;
  state.counters["reference_cpu_ms_per_frame"] = reference * 1e3 / frames;
  state.counters["read_cpu_ratio"] = measured / reference;
}
BENCHMARK(BM_ReadMovie)->Iterations(1)->Unit(benchmark::kMillisecond);

// Frames are drawn ahead and cycled by i % kDistinct: 8 BGRA frames take about 66 MB, where 300
// would take about 2.5 GB.
constexpr int kWidth = 1920, kHeight = 1080, kFrames = 300, kDistinct = 8;

// A moving pattern, frame `index` of it, in BGRA.
void draw(uint8_t* pixels, size_t stride, int index) {
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < kWidth; ++x) {
      // The casts wrap each channel modulo 256. For index 1 at x 10, y 3: blue is (10 + 7) ^ 3 =
      // 18, green (3 + 5) * 3 = 24 and red 1 + 11 = 12.
      row[4 * x + 0] = static_cast<uint8_t>((x + index * 7) ^ y);
      row[4 * x + 1] = static_cast<uint8_t>((y + index * 5) * 3);
      row[4 * x + 2] = static_cast<uint8_t>(x / 8 + index * 11);
      row[4 * x + 3] = 255;
    }
  }
}

// Reference: BGRA → yuv420p with libswscale, then libx264 High without B-frames at 8·W·H bit/s.
size_t referenceWrite(const std::vector<std::vector<uint8_t>>& frames) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  AVCodecContext* encoder = avcodec_alloc_context3(codec);
  encoder->width = kWidth;
  encoder->height = kHeight;
  encoder->pix_fmt = AV_PIX_FMT_YUV420P;
  encoder->time_base = AVRational{1, 30};
  encoder->framerate = AVRational{30, 1};
  encoder->bit_rate = 8LL * kWidth * kHeight;
  encoder->max_b_frames = 0;
  encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "profile", "high", 0);
  av_dict_set(&options, "x264-params", "log=0", 0);
  avcodec_open2(encoder, codec, &options);
  av_dict_free(&options);
  SwsContext* scaler = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr,
                                      nullptr, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  size_t bytes = 0;
  const auto drain = [&] {
    // The encoder may hold frames back, so one send can yield no packet or several; the loop stops
    // at the first non-zero result, such as when more input is needed.
    while (avcodec_receive_packet(encoder, packet) == 0) {
      bytes += static_cast<size_t>(packet->size);
      av_packet_unref(packet);
    }
  };
  for (int i = 0; i < kFrames; ++i) {
    // av_frame_unref resets these fields, so they are set again before each allocation. The fresh
    // buffer matters because the encoder may still hold a reference to the one sent before.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = kWidth;
    frame->height = kHeight;
    av_frame_get_buffer(frame, 0);
    const uint8_t* sources[4] = {frames[i % kDistinct].data(), nullptr, nullptr, nullptr};
    const int strides[4] = {kWidth * 4, 0, 0, 0};
    sws_scale(scaler, sources, strides, 0, kHeight, frame->data, frame->linesize);
    frame->pts = i;
    avcodec_send_frame(encoder, frame);
    av_frame_unref(frame);
    drain();
  }
  // A null frame tells the encoder that the input is over; the drain after it collects what is
  // still held inside.
  avcodec_send_frame(encoder, nullptr);
  drain();
  av_packet_free(&packet);
  av_frame_free(&frame);
  sws_freeContext(scaler);
  avcodec_free_context(&encoder);
  return bytes;
}

size_t writerWrite(const fs::path& movie, const std::vector<platform::media::PixelBufferPtr>& buffers) {
  // Clears the file of an earlier run, so the size returned belongs to this one; a missing file is
  // no error here.
  fs::remove(movie);
  const auto writer = ZVVideoWriter::initWithOutputURL(platform::URL::fileURL(movie), platform::Size{kWidth, kHeight},
                                                       platform::Size{kWidth, kHeight}, 0, 0, false, {}, false);
  if (writer->setUPWriter()) return 0;
  writer->startSessionAtSourceTime(platform::media::Time::zero());
  for (int i = 0; i < kFrames; ++i) {
    if (writer->appendPixelBuffer(buffers[i % kDistinct], platform::media::Time::make(i, 30))) return 0;
  }
  // Waiting on the promise keeps it alive until the handler has run, puts the finishing work
  // inside the measured time and delays reading the file size until the writer is done.
  std::promise<bool> done;
  writer->finishWritingWithCompletionHandler([&](platform::ErrorPtr error, std::optional<platform::URL>) { done.set_value(!error); });
  return done.get_future().get() ? static_cast<size_t>(fs::file_size(movie)) : 0;
}

void BM_WriteMovie(benchmark::State& state) {
  Folder folder;
  if (folder.path.empty()) return state.SkipWithError("no temporary folder");
  std::vector<std::vector<uint8_t>> frames(kDistinct, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 4));
  std::vector<platform::media::PixelBufferPtr> buffers;
  for (int i = 0; i < kDistinct; ++i) {
    draw(frames[i].data(), kWidth * 4, i);
    auto buffer = platform::media::PixelBuffer::create(
        platform::media::PixelBufferAttributes{platform::media::kPixelFormatType32BGRA, kWidth, kHeight, false, true});
    // The same pattern goes to both sides; the buffer's rows may be longer than 7,680 bytes, so
    // its own stride is used.
    draw(buffer->baseAddress(), buffer->bytesPerRow(), i);
    buffers.push_back(std::move(buffer));
  }
  const fs::path movie = folder.path / "written.mov";
  double measured = 0;
  size_t bytes = 0;
  for (auto _ : state) measured = leastCPUSeconds([&] { bytes = writerWrite(movie, buffers); }, 1);
  size_t referenceBytes = 0;
  const double reference = leastCPUSeconds([&] { referenceBytes = referenceWrite(frames); }, 1);
  // The sizes only show that something was written and are not compared: one is the whole movie
  // file, the other the sum of bare packets.
  if (bytes == 0 || referenceBytes == 0) return state.SkipWithError("writing failed");
  state.counters["frames"] = kFrames;
  state.counters["write_cpu_ms_per_frame"] = measured * 1e3 / kFrames;
  state.counters["reference_cpu_ms_per_frame"] = reference * 1e3 / kFrames;
  state.counters["write_cpu_ratio"] = measured / reference;
}
BENCHMARK(BM_WriteMovie)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
