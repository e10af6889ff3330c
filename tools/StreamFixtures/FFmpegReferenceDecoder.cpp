#include "tools/StreamFixtures/FFmpegReferenceDecoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace zelvo::fixtures {

namespace {

struct MemoryInput {
  const std::vector<uint8_t>* bytes;
  size_t position = 0;
};

int readMemory(void* opaque, uint8_t* buffer, int size) {
  auto* input = static_cast<MemoryInput*>(opaque);
  const size_t left = input->bytes->size() - input->position;
  if (left == 0) return AVERROR_EOF;
  const size_t n = std::min(left, static_cast<size_t>(size));
  std::memcpy(buffer, input->bytes->data() + input->position, n);
  input->position += n;
  return static_cast<int>(n);
}

}  // namespace

int64_t FFmpegReferenceDecoder::decodeTransportStream(const std::vector<uint8_t>& ts, int scalerFlags, int threadType,
                                                      const std::function<void(const ReferenceFrame&)>& onFrame,
                                                      std::string* error) {
  av_log_set_level(AV_LOG_QUIET);
  auto fail = [&](const char* why) -> int64_t {
    if (error) *error = why;
    return -1;
  };
  MemoryInput input{&ts};
  constexpr int kIOBufferSize = 64 * 1024;
  auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
  AVIOContext* io = avio_alloc_context(ioBuffer, kIOBufferSize, 0, &input, readMemory, nullptr, nullptr);
  AVFormatContext* format = avformat_alloc_context();
  format->pb = io;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  struct Cleanup {
    AVFormatContext** format;
    AVIOContext** io;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    ~Cleanup() {
      sws_freeContext(scaler);
      av_frame_free(&frame);
      av_packet_free(&packet);
      avcodec_free_context(&codec);
      avformat_close_input(format);
      if (*io) av_freep(&(*io)->buffer);
      avio_context_free(io);
    }
  } cleanup{&format, &io};

  const AVInputFormat* mpegts = av_find_input_format("mpegts");
  if (avformat_open_input(&format, nullptr, mpegts, nullptr) < 0) return fail("open input");
  if (avformat_find_stream_info(format, nullptr) < 0) return fail("stream info");
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return fail("no video");
  AVStream* stream = format->streams[index];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) return fail("no decoder");
  cleanup.codec = avcodec_alloc_context3(decoder);
  avcodec_parameters_to_context(cleanup.codec, stream->codecpar);
  cleanup.codec->thread_type = threadType;
  cleanup.codec->thread_count = 0;
  cleanup.codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(cleanup.codec, decoder, nullptr) < 0) return fail("open decoder");
  cleanup.packet = av_packet_alloc();
  cleanup.frame = av_frame_alloc();

  std::vector<uint8_t> pixels;
  int64_t frames = 0;
  auto receive = [&]() -> bool {
    for (;;) {
      const int r = avcodec_receive_frame(cleanup.codec, cleanup.frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      AVFrame* f = cleanup.frame;
      const int width = (f->width + 1) & ~1;
      cleanup.scaler = sws_getCachedContext(cleanup.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), width,
                                            f->height, AV_PIX_FMT_UYVY422, scalerFlags, nullptr, nullptr, nullptr);
      const size_t row = static_cast<size_t>(width) * 2;
      pixels.resize(row * static_cast<size_t>(f->height));
      uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
      int strides[4] = {static_cast<int>(row), 0, 0, 0};
      sws_scale(cleanup.scaler, f->data, f->linesize, 0, f->height, planes, strides);
      const int64_t pts = f->best_effort_timestamp == AV_NOPTS_VALUE
                              ? -1
                              : av_rescale_q(f->best_effort_timestamp, stream->time_base, AVRational{1, 90000});
      onFrame(ReferenceFrame{pixels.data(), width, f->height, pts});
      ++frames;
      av_frame_unref(f);
    }
  };
  while (av_read_frame(format, cleanup.packet) >= 0) {
    if (cleanup.packet->stream_index == index) {
      if (avcodec_send_packet(cleanup.codec, cleanup.packet) < 0) {
        av_packet_unref(cleanup.packet);
        continue;
      }
      if (!receive()) return fail("decode");
    }
    av_packet_unref(cleanup.packet);
  }
  avcodec_send_packet(cleanup.codec, nullptr);
  if (!receive()) return fail("decode");
  return frames;
}

}  // namespace zelvo::fixtures
