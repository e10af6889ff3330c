/*
 * Encodes a drawn test picture with libx264 and wraps the resulting access units in an MPEG
 * transport stream held in memory. Encoding redraws one frame, sends it and collects whatever
 * packets are ready, then flushes the encoder with a null frame. Muxing writes the units in the
 * order given into a growing memory buffer, copied out at the end. Both count time in 90 kHz ticks
 * and answer a failure with an empty optional and, when asked, a reason.
 */
#include "tools/StreamFixtures/H264StreamMaker.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

namespace zelvo::fixtures {

namespace {

void quiet() { av_log_set_level(AV_LOG_QUIET); }

std::string describe(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {0};
  av_strerror(code, text, sizeof text);
  return text;
}

// A test picture that moves: diagonal luma ramps, a bright square crossing the frame, and chroma
// bands, so every frame differs from the last.
void drawFrame(AVFrame* frame, int index) {
  const int w = frame->width;
  const int h = frame->height;
  for (int y = 0; y < h; ++y) {
    uint8_t* row = frame->data[0] + y * frame->linesize[0];
    // Luma stays within 16 to 215 and the ramp shifts by 4 a frame: x + y = 100 in frame 30 gives
    // 220 % 200 = 20, so 36. The square's 235 is brighter than any of it.
    for (int x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(16 + ((x + y + index * 4) % 200));
  }
  const int side = std::max(8, h / 6);
  // At 320 × 240 the side is 40, so the left edge stays within 0 to 279: frame 50 puts it at 350 %
  // 280 = 70. The floor of 1 keeps the divisor above zero in tiny frames.
  const int bx = (index * 7) % std::max(1, w - side);
  const int by = (index * 3) % std::max(1, h - side);
  for (int y = by; y < by + side && y < h; ++y) {
    std::memset(frame->data[0] + y * frame->linesize[0] + bx, 235, static_cast<size_t>(std::min(side, w - bx)));
  }
  for (int y = 0; y < h / 2; ++y) {
    uint8_t* u = frame->data[1] + y * frame->linesize[1];
    uint8_t* v = frame->data[2] + y * frame->linesize[2];
    for (int x = 0; x < w / 2; ++x) {
      // Eight bands across, 16 apart, drifting by one a frame within 64 to 191. At width 320, x =
      // 20 falls in band 1 and gives 80 in frame 0.
      u[x] = static_cast<uint8_t>(64 + ((x * 8 / std::max(1, w / 2)) * 16 + index) % 128);
      v[x] = static_cast<uint8_t>(64 + ((y * 8 / std::max(1, h / 2)) * 16 + 2 * index) % 128);
    }
  }
}

struct CodecDeleter {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

}  // namespace

bool H264StreamMaker::encoderAvailable() { return avcodec_find_encoder_by_name("libx264") != nullptr; }

std::optional<std::vector<H264AccessUnit>> H264StreamMaker::encode(const H264StreamSettings& settings, std::string* error) {
  quiet();
  auto fail = [&](std::string why) -> std::optional<std::vector<H264AccessUnit>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
  if (!encoder) return fail("libx264 encoder not available");
  std::unique_ptr<AVCodecContext, CodecDeleter> context(avcodec_alloc_context3(encoder));
  context->width = settings.width;
  context->height = settings.height;
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  // This makes frame PTS 90 kHz ticks. The frame rate is given apart and matches the default step:
  // 90000 × 1001 / 30000 = 3003.
  context->time_base = AVRational{1, 90000};
  context->framerate = AVRational{30000, 1001};
  context->gop_size = settings.gopSize;
  context->max_b_frames = settings.bFrames;
  context->thread_count = settings.encoderThreads;
  // x264's ultrafast preset and zerolatency tune both switch B-frames off, so a stream with
  // B-frames takes another preset and no tune.
  av_opt_set(context->priv_data, "preset", settings.bFrames > 0 ? "veryfast" : "ultrafast", 0);
  if (settings.bFrames == 0) av_opt_set(context->priv_data, "tune", "zerolatency", 0);
  av_opt_set_int(context->priv_data, "crf", settings.crf, 0);
  // Without scene cut detection the GOP size alone places the key frames: ten frames with a GOP of
  // 5 have them at 0 and 5.
  std::string params = "slices=" + std::to_string(settings.slices) + ":scenecut=0";
  if (settings.bFrames > 0) params += ":bframes=" + std::to_string(settings.bFrames) + ":b-adapt=0";
  av_opt_set(context->priv_data, "x264-params", params.c_str(), 0);
  if (int r = avcodec_open2(context.get(), encoder, nullptr); r < 0) return fail("open encoder: " + describe(r));

  std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = settings.width;
  frame->height = settings.height;
  if (av_frame_get_buffer(frame.get(), 0) < 0) return fail("frame buffer");
  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());

  std::vector<H264AccessUnit> units;
  auto drain = [&]() -> bool {
    for (;;) {
      const int r = avcodec_receive_packet(context.get(), packet.get());
      // Needing more input and reaching the end of a flush both count as success.
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // The bytes are copied because the packet is reused. Packets come in decode order, so with
      // B-frames the PTS can step back.
      H264AccessUnit unit{std::vector<uint8_t>(packet->data, packet->data + packet->size), packet->pts,
                          (packet->flags & AV_PKT_FLAG_KEY) != 0, packet->dts};
      units.push_back(std::move(unit));
      av_packet_unref(packet.get());
    }
  };
  for (int i = 0; i < settings.frameCount; ++i) {
    // The encoder may still hold a reference to the last picture; this gives the frame a buffer of
    // its own, so drawing can't change a queued one.
    if (av_frame_make_writable(frame.get()) < 0) return fail("frame not writable");
    drawFrame(frame.get(), i);
    frame->pts = settings.firstPts + i * settings.ptsStep;
    if (avcodec_send_frame(context.get(), frame.get()) < 0 || !drain()) return fail("encode");
  }
  if (avcodec_send_frame(context.get(), nullptr) < 0 || !drain()) return fail("flush");
  return units;
}

std::optional<std::vector<uint8_t>> H264StreamMaker::transportStream(const std::vector<H264AccessUnit>& units,
                                                                     const H264StreamSettings& settings, int videoPid,
                                                                     std::string* error) {
  quiet();
  auto fail = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  AVFormatContext* format = nullptr;
  if (avformat_alloc_output_context2(&format, nullptr, "mpegts", nullptr) < 0 || !format) return fail("mpegts muxer");
  // avformat_free_context leaves the memory output alone, so it is closed and freed first. On
  // success pb is already null here.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> owner(format, [](AVFormatContext* f) {
    if (f->pb) {
      uint8_t* data = nullptr;
      avio_close_dyn_buf(f->pb, &data);
      av_free(data);
      f->pb = nullptr;
    }
    avformat_free_context(f);
  });
  AVStream* stream = avformat_new_stream(format, nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = AV_CODEC_ID_H264;
  stream->codecpar->width = settings.width;
  stream->codecpar->height = settings.height;
  stream->time_base = AVRational{1, 90000};
  if (avio_open_dyn_buf(&format->pb) < 0) return fail("memory output");
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "mpegts_start_pid", videoPid, 0);
  const int written = avformat_write_header(format, &options);
  av_dict_free(&options);
  if (written < 0) return fail("ts header: " + describe(written));

  std::unique_ptr<AVPacket, PacketDeleter> packet(av_packet_alloc());
  for (const H264AccessUnit& unit : units) {
    if (av_new_packet(packet.get(), static_cast<int>(unit.bytes.size())) < 0) return fail("packet");
    std::memcpy(packet->data, unit.bytes.data(), unit.bytes.size());
    packet->pts = av_rescale_q(unit.pts, AVRational{1, 90000}, stream->time_base);
    packet->dts = av_rescale_q(unit.dts, AVRational{1, 90000}, stream->time_base);
    packet->stream_index = stream->index;
    if (unit.keyFrame) packet->flags |= AV_PKT_FLAG_KEY;
    // av_write_frame neither reorders units nor takes over the packet, so they must come in DTS
    // order and the packet is released here.
    if (int r = av_write_frame(format, packet.get()); r < 0) return fail("ts write: " + describe(r));
    av_packet_unref(packet.get());
  }
  if (int r = av_write_trailer(format); r < 0) return fail("ts trailer: " + describe(r));
  // Closing hands the buffer to this function; clearing pb keeps the owner from closing it again.
  uint8_t* data = nullptr;
  const int size = avio_close_dyn_buf(format->pb, &data);
  format->pb = nullptr;
  std::vector<uint8_t> ts(data, data + size);
  av_free(data);
  return ts;
}

}  // namespace zelvo::fixtures
