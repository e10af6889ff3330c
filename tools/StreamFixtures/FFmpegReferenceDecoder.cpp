/*
 * Decodes H.264 through FFmpeg, from separate access units or from a transport stream in memory,
 * and passes each picture to a callback, as UYVY or without pixels. Both decoders feed packets to
 * a `PictureSink`, drain it after each accepted packet, then send a null packet to flush what the
 * codec still holds. They return the number of pictures, or -1 with a reason. The pixels belong to
 * the sink and are overwritten by the next picture, so a callback must copy what it wants to keep.
 * A separate function converts one planar picture to UYVY without decoding.
 */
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

// Only points at the caller's bytes, which must stay unchanged while the demuxer reads.
struct MemoryInput {
  const std::vector<uint8_t>* bytes;
  size_t position = 0;
};

int readMemory(void* opaque, uint8_t* buffer, int size) {
  auto* input = static_cast<MemoryInput*>(opaque);
  const size_t left = input->bytes->size() - input->position;
  // The end must be reported as AVERROR_EOF, not as 0 bytes. For 100000 bytes read in requests of
  // 65536, the calls return 65536, then 34464, then the end.
  if (left == 0) return AVERROR_EOF;
  const size_t n = std::min(left, static_cast<size_t>(size));
  std::memcpy(buffer, input->bytes->data() + input->position, n);
  input->position += n;
  return static_cast<int>(n);
}

// The decoder's output side, shared by both inputs: each picture converted to UYVY (unless
// decoding alone) and handed over with its PTS in 90 kHz ticks.
struct PictureSink {
  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  int scalerFlags = 0;
  // Suits access units stamped in 90 kHz ticks; the transport stream path replaces it with the
  // stream's own time base.
  AVRational timeBase{1, 90000};
  std::vector<uint8_t> pixels;
  int64_t frames = 0;
  const std::function<void(const ReferenceFrame&)>* onFrame = nullptr;

  // Each of these calls accepts null, so a sink whose `open` failed halfway is released the same
  // way.
  ~PictureSink() {
    sws_freeContext(scaler);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
  }

  bool open(const AVCodec* decoder, const AVCodecParameters* parameters, int threadType, bool lowDelay) {
    codec = avcodec_alloc_context3(decoder);
    frame = av_frame_alloc();
    if (!codec || !frame) return false;
    // Without parameters the decoder has to learn the picture format from the H.264 bytes
    // themselves.
    if (parameters) avcodec_parameters_to_context(codec, parameters);
    codec->thread_type = threadType;
    // Zero leaves the number of threads to FFmpeg.
    codec->thread_count = 0;
    if (lowDelay) codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
    return avcodec_open2(codec, decoder, nullptr) >= 0;
  }

  bool receive() {
    for (;;) {
      const int r = avcodec_receive_frame(codec, frame);
      // Needing more input and being fully flushed are both normal ends; only other errors count
      // as failure. One packet may yield no picture or several, hence the loop.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      AVFrame* f = frame;
      // UYVY stores two pixels in four bytes, so an odd width is rounded up: 321 becomes 322, with
      // rows of 644 bytes.
      const int width = (f->width + 1) & ~1;
      // Stays null when only decoding, so the callback must not read pixels then.
      const uint8_t* out = nullptr;
      if (scalerFlags != FFmpegReferenceDecoder::kDecodeOnly) {
        // Reuses the scaler while size and format stay the same and replaces it when they change,
        // so the returned pointer must be stored.
        scaler = sws_getCachedContext(scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), width, f->height,
                                      AV_PIX_FMT_UYVY422, scalerFlags, nullptr, nullptr, nullptr);
        const size_t row = static_cast<size_t>(width) * 2;
        pixels.resize(row * static_cast<size_t>(f->height));
        uint8_t* planes[4] = {pixels.data(), nullptr, nullptr, nullptr};
        int strides[4] = {static_cast<int>(row), 0, 0, 0};
        sws_scale(scaler, f->data, f->linesize, 0, f->height, planes, strides);
        out = pixels.data();
      }
      // A picture with no known time is reported as -1.
      const int64_t pts = f->best_effort_timestamp == AV_NOPTS_VALUE
                              ? -1
                              : av_rescale_q(f->best_effort_timestamp, timeBase, AVRational{1, 90000});
      (*onFrame)(ReferenceFrame{out, width, f->height, pts});
      ++frames;
      av_frame_unref(f);
    }
  }
};

// Silences FFmpeg's log and gives back how a decode fails: the reason in `error`, and -1.
auto quietFailure(std::string* error) {
  // The log level is global to the process and is not restored afterwards.
  av_log_set_level(AV_LOG_QUIET);
  return [error](const char* why) -> int64_t {
    if (error) *error = why;
    return -1;
  };
}

}  // namespace

int64_t FFmpegReferenceDecoder::decodeAccessUnits(const std::vector<H264AccessUnit>& units, int scalerFlags, int threadType,
                                                  const std::function<void(const ReferenceFrame&)>& onFrame,
                                                  std::string* error) {
  auto fail = quietFailure(error);
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!decoder) return fail("no decoder");
  PictureSink sink;
  sink.scalerFlags = scalerFlags;
  sink.onFrame = &onFrame;
  if (!sink.open(decoder, nullptr, threadType, /*lowDelay=*/false)) return fail("open decoder");
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  for (const H264AccessUnit& unit : units) {
    // Allocates the padding FFmpeg's decoders require after the data, which the unit's own vector
    // does not promise; hence the copy.
    if (av_new_packet(packet.get(), static_cast<int>(unit.bytes.size())) < 0) return fail("packet");
    std::memcpy(packet->data, unit.bytes.data(), unit.bytes.size());
    packet->pts = unit.pts;
    packet->dts = unit.dts;
    const int sent = avcodec_send_packet(sink.codec, packet.get());
    av_packet_unref(packet.get());
    // A packet the decoder refuses is skipped without failing the run; an error while receiving
    // pictures ends it.
    if (sent >= 0 && !sink.receive()) return fail("decode");
  }
  // Pictures held back for reordering or by decoder threads come out only after this null packet.
  avcodec_send_packet(sink.codec, nullptr);
  if (!sink.receive()) return fail("decode");
  return sink.frames;
}

std::vector<uint8_t> FFmpegReferenceDecoder::convertPlanarPicture(const uint8_t* const planes[3], const int bytesPerRow[3],
                                                                  int width, int height, int scalerFlags) {
  const int outWidth = (width + 1) & ~1;
  SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_YUV420P, outWidth, height, AV_PIX_FMT_UYVY422, scalerFlags,
                                      nullptr, nullptr, nullptr);
  if (!scaler) return {};
  // Two bytes a pixel at the rounded width: a 321×240 picture takes 644 × 240 = 154560 bytes.
  std::vector<uint8_t> out(static_cast<size_t>(outWidth) * 2 * static_cast<size_t>(height));
  const uint8_t* source[4] = {planes[0], planes[1], planes[2], nullptr};
  const int sourceStrides[4] = {bytesPerRow[0], bytesPerRow[1], bytesPerRow[2], 0};
  uint8_t* destination[4] = {out.data(), nullptr, nullptr, nullptr};
  const int destinationStrides[4] = {outWidth * 2, 0, 0, 0};
  sws_scale(scaler, source, sourceStrides, 0, height, destination, destinationStrides);
  sws_freeContext(scaler);
  return out;
}

int64_t FFmpegReferenceDecoder::decodeTransportStream(const std::vector<uint8_t>& ts, int scalerFlags, int threadType,
                                                      const std::function<void(const ReferenceFrame&)>& onFrame,
                                                      std::string* error) {
  auto fail = quietFailure(error);
  MemoryInput input{&ts};
  constexpr int kIOBufferSize = 64 * 1024;
  auto* ioBuffer = static_cast<uint8_t*>(av_malloc(kIOBufferSize));
  AVIOContext* io = avio_alloc_context(ioBuffer, kIOBufferSize, 0, &input, readMemory, nullptr, nullptr);
  AVFormatContext* format = avformat_alloc_context();
  format->pb = io;
  // Marks the I/O context as the caller's, so closing the input leaves it for `Cleanup` to free.
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  struct Cleanup {
    // Points at the variable rather than holding its value: a failed open frees the context and
    // sets `format` to null, which closing then accepts.
    AVFormatContext** format;
    AVIOContext** io;
    AVPacket* packet = nullptr;
    ~Cleanup() {
      av_packet_free(&packet);
      avformat_close_input(format);
      // Taken from the context, not from `ioBuffer`, because FFmpeg may have swapped the buffer
      // for another. Freeing the context does not free its buffer, so this comes first.
      if (*io) av_freep(&(*io)->buffer);
      avio_context_free(io);
    }
  } cleanup{&format, &io};

  // Naming the format spares FFmpeg from guessing it from the bytes.
  const AVInputFormat* mpegts = av_find_input_format("mpegts");
  if (avformat_open_input(&format, nullptr, mpegts, nullptr) < 0) return fail("open input");
  if (avformat_find_stream_info(format, nullptr) < 0) return fail("stream info");
  const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (index < 0) return fail("no video");
  AVStream* stream = format->streams[index];
  const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!decoder) return fail("no decoder");
  PictureSink sink;
  sink.scalerFlags = scalerFlags;
  sink.timeBase = stream->time_base;
  sink.onFrame = &onFrame;
  if (!sink.open(decoder, stream->codecpar, threadType, /*lowDelay=*/true)) return fail("open decoder");
  cleanup.packet = av_packet_alloc();

  while (av_read_frame(format, cleanup.packet) >= 0) {
    if (cleanup.packet->stream_index == index) {
      // A refused packet is dropped and reading goes on. It is released here because `continue`
      // skips the release below.
      if (avcodec_send_packet(sink.codec, cleanup.packet) < 0) {
        av_packet_unref(cleanup.packet);
        continue;
      }
      if (!sink.receive()) return fail("decode");
    }
    av_packet_unref(cleanup.packet);
  }
  avcodec_send_packet(sink.codec, nullptr);
  if (!sink.receive()) return fail("decode");
  return sink.frames;
}

}  // namespace zelvo::fixtures
