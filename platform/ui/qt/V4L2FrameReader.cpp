/*
 * Reads a video input through FFmpeg on a thread of its own. run() opens the input, finds its
 * video stream and a decoder, then loops: read a packet, decode it, convert each frame to 32-bit
 * pixels and hand it to onFrame_. A failure that ends run() goes to onError_, once, and the thread
 * finishes. Both callbacks run on that thread; the destructor raises stopping_ and waits for it.
 */
#include "platform/ui/qt/V4L2FrameReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

namespace {

// A picture larger than this is refused: a device can't make the reader allocate without bound.
constexpr int kMaxSide = 8192;
// While a non-blocking device has no picture ready, the reader looks again this often.
constexpr auto kRetry = std::chrono::milliseconds(5);

std::string describe(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFreer {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFreer {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct ScaleFreer {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

}  // namespace

V4L2FrameReader::V4L2FrameReader(std::string path, std::function<void(Frame)> onFrame,
                                 std::function<void(std::string)> onError, std::string format)
    : path_(std::move(path)), format_(std::move(format)), onFrame_(std::move(onFrame)), onError_(std::move(onError)) {
  // Started in the body, when the members set above are ready for run() to read.
  thread_ = std::thread([this] { run(); });
}

// No callback runs once this returns. It must not be called from a callback, which would have the
// thread join itself, nor under a lock that a callback takes.
V4L2FrameReader::~V4L2FrameReader() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void V4L2FrameReader::run() {
  static std::once_flag devicesRegistered;
  std::call_once(devicesRegistered, [] { avdevice_register_all(); });
  auto fail = [this](const std::string& what) {
    // Stopping can abort an open or a read with an error of its own, which is not reported.
    if (!stopping_ && onError_) onError_(what);
  };

  const AVInputFormat* input = av_find_input_format(format_.c_str());
  if (!input) return fail("this system's FFmpeg has no " + format_ + " input");
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return fail("out of memory");
  raw->flags |= AVFMT_FLAG_NONBLOCK;  // so that stopping never waits for a picture
  // FFmpeg asks this during blocking calls; 1 makes them give up.
  raw->interrupt_callback.callback = [](void* stopping) -> int { return *static_cast<std::atomic<bool>*>(stopping) ? 1 : 0; };
  raw->interrupt_callback.opaque = &stopping_;
  if (int error = avformat_open_input(&raw, path_.c_str(), input, nullptr); error < 0) {
    return fail("can't open " + path_ + ": " + describe(error));
  }
  // Owned only from here: avformat_open_input() frees the context itself when it fails.
  std::unique_ptr<AVFormatContext, FormatCloser> format(raw);
  if (int error = avformat_find_stream_info(format.get(), nullptr); error < 0) {
    return fail("can't read " + path_ + ": " + describe(error));
  }
  const int stream = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream < 0) return fail(path_ + " gives no video");
  const AVCodecParameters* parameters = format->streams[stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) return fail("no decoder for the pictures of " + path_);
  std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
  if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0 ||
      avcodec_open2(decoder.get(), codec, nullptr) < 0) {
    return fail("can't decode the pictures of " + path_);
  }

  std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
  std::unique_ptr<SwsContext, ScaleFreer> scale;
  if (!packet || !frame) return fail("out of memory");
  while (!stopping_) {
    const int read = av_read_frame(format.get(), packet.get());
    if (read == AVERROR(EAGAIN)) {
      // No picture yet is no failure; the pause keeps the loop from spinning.
      std::this_thread::sleep_for(kRetry);
      continue;
    }
    if (read < 0) return fail(path_ + " stopped giving pictures: " + describe(read));
    const bool ours = packet->stream_index == stream;
    const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
    // Done before the jump and for packets of other streams too, or their data would leak; the
    // decoder keeps what it needs.
    av_packet_unref(packet.get());
    if (!ours || sent < 0) continue;  // a damaged picture is skipped
    // One packet may give no frame or several; the loop ends when the decoder wants more input or
    // fails.
    while (!stopping_ && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
      const int w = frame->width;
      const int h = frame->height;
      // At the limit a picture takes 8192 x 8192 x 4 bytes, which is 256 MiB.
      if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
        av_frame_unref(frame.get());
        continue;
      }
      // sws_getCachedContext() reuses the context, or frees it and makes another when size or
      // pixel format changed. release() gives up ownership first, or the old context could be
      // freed twice.
      scale.reset(sws_getCachedContext(scale.release(), w, h, static_cast<AVPixelFormat>(frame->format), w, h,
                                       AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr));
      if (!scale) return fail("can't convert the pictures of " + path_);
      Frame picture{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * static_cast<size_t>(h))};
      uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(picture.pixels.data()), nullptr, nullptr, nullptr};
      // A 640x480 picture has 307200 pixels in rows of 2560 bytes, with no padding between them.
      int strides[4] = {w * 4, 0, 0, 0};
      sws_scale(scale.get(), frame->data, frame->linesize, 0, h, planes, strides);
      av_frame_unref(frame.get());
      if (onFrame_) onFrame_(std::move(picture));
    }
  }
}

}  // namespace platform
