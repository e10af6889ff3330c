/*
 * Decodes H.264 samples with libavcodec and hands the pictures out as '2vuy' pixel buffers.
 * create() checks the formats and opens the decoder. decodeFrame copies a sample into a padded
 * packet, files its times under a tag and sends it; deliverPictures then takes out the pictures
 * that are ready, finds their times by tag, converts them and calls the handler.
 * finishDelayedFrames drains the decoder through the same loop. Handlers run on the caller's
 * thread inside these calls, and a session counts as invalidated once its Codec is gone.
 */
#include "platform/media/DecompressionSession.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "platform/media/PixelBufferPool.h"
#include "platform/media/TwoVuyConverter.h"

namespace platform::media {

namespace {

constexpr uint8_t kNalTypeSPS = 7;

// libavcodec reports through the statuses here; its console log would only reach standard error.
void quietFFmpegLog() {
  // The log level belongs to the whole process, so this also quiets other FFmpeg use in the
  // program.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The decoder configuration record ('avcC') libavcodec reads to learn the parameter sets and the
// length-field size of the samples.
bool writeDecoderConfiguration(const VideoFormatDescription& description, AVCodecContext* context) {
  const auto& sets = description.parameterSets();
  Bytes record;
  const Bytes& sps = sets.front();
  record.push_back(1);
  record.push_back(sps[1]);
  record.push_back(sps[2]);
  record.push_back(sps[3]);
  // The low two bits hold the length-field size minus one, and the upper six are set: 4-byte
  // lengths give 0xFC | 3 = 0xFF.
  record.push_back(static_cast<uint8_t>(0xFC | (description.nalUnitHeaderLength() - 1)));
  record.push_back(0xE1);  // one SPS
  auto appendSet = [&](const Bytes& set) {
    // The size goes first, in 16 bits with the high byte leading: a 300-byte set starts with 0x01
    // 0x2C.
    record.push_back(static_cast<uint8_t>(set.size() >> 8));
    record.push_back(static_cast<uint8_t>(set.size()));
    record.insert(record.end(), set.begin(), set.end());
  };
  appendSet(sps);
  // Every set after the first is counted as a picture parameter set; create() has made sure there
  // is at least one.
  record.push_back(static_cast<uint8_t>(sets.size() - 1));
  for (size_t i = 1; i < sets.size(); ++i) appendSet(sets[i]);

  // libavcodec may read past the end of extradata, so zeroed padding follows the record and is
  // left out of extradata_size. The context owns the block from here and avcodec_free_context
  // frees it, which is why it must come from FFmpeg's allocator.
  context->extradata = static_cast<uint8_t*>(av_mallocz(record.size() + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!context->extradata) return false;
  std::memcpy(context->extradata, record.data(), record.size());
  context->extradata_size = static_cast<int>(record.size());
  return true;
}

}  // namespace

struct DecompressionSession::Codec {
  AVCodecContext* context = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  // The sample bytes go here, padded as libavcodec needs; reused while no one else holds it.
  AVBufferRef* packetData = nullptr;
  SwsContext* scaler = nullptr;
  std::shared_ptr<PixelBufferPool> pool;
  // A picture can come out some samples after its own (B-frames are reordered): each packet
  // carries a tag as its pts, which libavcodec hands back on the picture, and the tag finds the
  // sample's times here. H.264 holds at most 16 pictures back, so older slots are long done.
  struct SampleTimes {
    int64_t tag = -1;
    Time presentationTimeStamp;
    Time duration;
  };
  std::array<SampleTimes, 32> times;
  int64_t nextTag = 0;

  ~Codec() {
    // Each of these calls accepts null, so a Codec that create() gave up on halfway is released
    // here as well.
    sws_freeContext(scaler);
    av_buffer_unref(&packetData);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
  }
};

int DecompressionSession::scalerFlags() { return SWS_BILINEAR; }
int DecompressionSession::threadType() { return FF_THREAD_SLICE; }

std::shared_ptr<DecompressionSession> DecompressionSession::create(VideoFormatDescriptionPtr formatDescription,
                                                                   const PixelBufferAttributes& destinationImageAttributes,
                                                                   int32_t* status) {
  auto fail = [&](int32_t code) -> std::shared_ptr<DecompressionSession> {
    if (status) *status = code;
    return nullptr;
  };
  if (!formatDescription || formatDescription->mediaSubType() != kVideoCodecTypeH264 ||
      formatDescription->parameterSets().size() < 2) {
    return fail(kDecompressionParameterErr);
  }
  if (destinationImageAttributes.pixelFormatType != kPixelFormatType422YpCbCr8) {
    return fail(kDecompressionPixelTransferNotSupportedErr);
  }
  quietFFmpegLog();
  const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
  if (!decoder) return fail(kDecompressionCouldNotFindDecoderErr);
  auto codec = std::make_unique<Codec>();
  codec->context = avcodec_alloc_context3(decoder);
  codec->packet = av_packet_alloc();
  codec->frame = av_frame_alloc();
  if (!codec->context || !codec->packet || !codec->frame) return fail(kDecompressionAllocationFailedErr);
  if (!writeDecoderConfiguration(*formatDescription, codec->context)) return fail(kDecompressionAllocationFailedErr);
  // Frame threads would delay output by roughly a picture per extra thread; slice threads share
  // the work within one picture and add no such delay. A count of 0 lets libavcodec choose the
  // number.
  codec->context->thread_type = threadType();
  codec->context->thread_count = 0;
  codec->context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  if (avcodec_open2(codec->context, decoder, nullptr) < 0) return fail(kDecompressionCouldNotFindDecoderErr);
  if (status) *status = 0;
  return std::shared_ptr<DecompressionSession>(
      new DecompressionSession(std::move(formatDescription), destinationImageAttributes, std::move(codec)));
}

DecompressionSession::DecompressionSession(VideoFormatDescriptionPtr formatDescription,
                                           const PixelBufferAttributes& destination, std::unique_ptr<Codec> codec)
    : formatDescription_(std::move(formatDescription)), destination_(destination), codec_(std::move(codec)) {}

DecompressionSession::~DecompressionSession() = default;

const VideoFormatDescriptionPtr& DecompressionSession::formatDescription() const { return formatDescription_; }

bool DecompressionSession::canAcceptFormatDescription(const VideoFormatDescription& other) const {
  if (!codec_ || other.mediaSubType() != kVideoCodecTypeH264 || other.parameterSets().empty()) return false;
  // The sequence parameter set is compared byte for byte, so one that differs at all calls for a
  // new session.
  const Bytes& sps = other.parameterSets().front();
  return (sps[0] & 0x1F) == kNalTypeSPS && sps == formatDescription_->parameterSets().front() &&
         other.nalUnitHeaderLength() == formatDescription_->nalUnitHeaderLength();
}

void DecompressionSession::invalidate() { codec_.reset(); }
bool DecompressionSession::isValid() const { return codec_ != nullptr; }

int32_t DecompressionSession::decodeFrame(const SampleBuffer& sample, uint32_t decodeFlags, const OutputHandler& handler) {
  if (!codec_) return kDecompressionInvalidSessionErr;
  const BlockBufferPtr& data = sample.dataBuffer();
  // A packet's size is an int, so the length together with its padding has to fit in INT32_MAX.
  if (!data || data->dataLength() == 0 || data->dataLength() > static_cast<size_t>(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) {
    return kDecompressionParameterErr;
  }
  const Time pts = sample.presentationTimeStamp();
  const Time duration = sample.duration();
  Codec& c = *codec_;

  const size_t length = data->dataLength();
  const size_t needed = length + AV_INPUT_BUFFER_PADDING_SIZE;
  // The decoder may still hold a reference to the last sample's bytes. The buffer is then not
  // writable and a new one is taken, since copying over the old one would change data still in
  // use.
  if (!c.packetData || !av_buffer_is_writable(c.packetData) || static_cast<size_t>(c.packetData->size) < needed) {
    const size_t grown = c.packetData ? std::max(needed, static_cast<size_t>(c.packetData->size) * 3 / 2) : needed;
    av_buffer_unref(&c.packetData);
    c.packetData = av_buffer_alloc(grown);
    if (!c.packetData) return kDecompressionAllocationFailedErr;
  }
  std::memcpy(c.packetData->data, data->data(), length);
  std::memset(c.packetData->data + length, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  // The packet gets a reference of its own, which av_packet_unref drops after sending; the one in
  // packetData stays, so the buffer can serve the next sample.
  c.packet->buf = av_buffer_ref(c.packetData);
  if (!c.packet->buf) return kDecompressionAllocationFailedErr;
  c.packet->data = c.packetData->data;
  c.packet->size = static_cast<int>(length);

  const int64_t tag = c.nextTag++;
  // The slots are used in a ring: tag 35 goes to slot 35 % 32 = 3 and replaces tag 3.
  c.times[static_cast<size_t>(tag) % c.times.size()] = Codec::SampleTimes{tag, pts, duration};
  c.packet->pts = tag;

  const int sent = avcodec_send_packet(c.context, c.packet);
  av_packet_unref(c.packet);
  // A rejected sample is the handler's news, not the caller's: the return value stays 0, and the
  // session can go on to the next sample.
  if (sent < 0) {
    handler(kDecompressionBadDataErr, kDecodeInfoFrameDropped, nullptr, pts, duration);
    return 0;
  }
  if (!deliverPictures(pts, duration, handler)) handler(0, kDecodeInfoFrameDropped, nullptr, pts, duration);
  return 0;
}

int32_t DecompressionSession::finishDelayedFrames(const OutputHandler& handler) {
  if (!codec_) return kDecompressionInvalidSessionErr;
  Codec& c = *codec_;
  // A null packet starts draining: the decoder gives up its held pictures and then reports
  // AVERROR_EOF. It takes no more packets until it is flushed, so the flush below has to follow.
  // No sample belongs to this call, hence the invalid fallback times.
  if (avcodec_send_packet(c.context, nullptr) == 0) deliverPictures(Time::invalid(), Time::invalid(), handler);
  // Ready for the next sample, with nothing of the old one kept.
  avcodec_flush_buffers(c.context);
  return 0;
}

bool DecompressionSession::deliverPictures(Time fallbackPTS, Time fallbackDuration, const OutputHandler& handler) {
  // The handler must not call invalidate(): the loop goes on using c and its frame after the
  // handler returns.
  Codec& c = *codec_;
  bool delivered = false;
  for (;;) {
    const int received = avcodec_receive_frame(c.context, c.frame);
    // EAGAIN means the decoder wants another sample, EOF that draining is done; neither is a
    // failure.
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) break;
    if (received < 0) {
      handler(kDecompressionBadDataErr, kDecodeInfoFrameDropped, nullptr, fallbackPTS, fallbackDuration);
      // True although no picture came out, so that decodeFrame does not report the same sample a
      // second time as dropped.
      return true;
    }
    AVFrame* f = c.frame;
    Time pts = fallbackPTS;
    Time duration = fallbackDuration;
    const int64_t tag = f->best_effort_timestamp;
    if (tag != AV_NOPTS_VALUE && tag >= 0) {
      const Codec::SampleTimes& times = c.times[static_cast<size_t>(tag) % c.times.size()];
      // The slot may have been reused for a later sample; only an exact tag match gives this
      // picture's own times, and otherwise the fallback stays.
      if (times.tag == tag) {
        pts = times.presentationTimeStamp;
        duration = times.duration;
      }
    }
    // '2vuy' pairs pixels: an odd width gains one column.
    const int32_t width = (f->width + 1) & ~1;
    const int32_t height = f->height;
    int32_t status = 0;
    // The size comes from the decoded picture, so the pool is made at the first one and again
    // whenever the size changes.
    if (!c.pool || c.pool->pixelBufferAttributes().width != width || c.pool->pixelBufferAttributes().height != height) {
      PixelBufferAttributes attributes = destination_;
      attributes.width = width;
      attributes.height = height;
      c.pool = PixelBufferPool::create(attributes, &status);
    }
    PixelBufferPtr image = c.pool ? c.pool->createPixelBuffer(&status) : nullptr;
    // Our own pass where it gives libswscale's bytes (8-bit 4:2:0 at H.264's even sizes); libswscale's
    // general scaler, far slower, for anything else.
    const bool ownPass = f->format == AV_PIX_FMT_YUV420P && f->width == width && TwoVuyConverter::handles(width, height);
    if (image && !ownPass) {
      // The call returns the old scaler when nothing changed, and otherwise frees it and makes
      // another, so its result must replace c.scaler. Null on failure leads to the malfunction
      // report below.
      c.scaler = sws_getCachedContext(c.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), width, height,
                                      AV_PIX_FMT_UYVY422, scalerFlags(), nullptr, nullptr, nullptr);
    }
    if (image && ownPass) {
      const TwoVuyConverter::Planes planes{f->data[0], f->data[1], f->data[2], f->linesize[0], f->linesize[1], f->linesize[2]};
      TwoVuyConverter::convert(planes, width, height, image->baseAddress(), image->bytesPerRow());
      handler(0, 0, image, pts, duration);
    } else if (image && c.scaler) {
      // '2vuy' is packed, with all samples in one plane, so only the first pointer and stride are
      // used.
      uint8_t* planes[4] = {image->baseAddress(), nullptr, nullptr, nullptr};
      int strides[4] = {static_cast<int>(image->bytesPerRow()), 0, 0, 0};
      sws_scale(c.scaler, f->data, f->linesize, 0, f->height, planes, strides);
      handler(0, 0, image, pts, duration);
    } else {
      handler(kDecompressionDecoderMalfunctionErr, kDecodeInfoFrameDropped, nullptr, pts, duration);
    }
    // Gives the picture's memory back to the decoder; the image handed out holds converted pixels
    // of its own.
    av_frame_unref(f);
    delivered = true;
  }
  return delivered;
}

}  // namespace platform::media
