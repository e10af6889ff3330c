#include "platform/media/AssetReaderTrackOutput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

#include "platform/media/BlockBuffer.h"
#include "platform/media/FFmpegSupport.h"
#include "platform/media/URLAsset.h"

namespace platform::media {

namespace {

ErrorPtr outputError(const std::string& message) { return makeAssetError(kAssetErrorUnknown, message); }

using PacketPtr = AVPacketPtr;

Time timeOf(int64_t ticks, int num, int den) {
  if (ticks == AV_NOPTS_VALUE || num <= 0 || den <= 0) return Time::invalid();
  // Ticks of num/den seconds: exact when num is 1, as container time bases are.
  if (num == 1) return Time::make(ticks, den);
  return Time::make(ticks * num, den);
}

// Video-range samples to full range, in place: libswscale's repacking of planar 4:2:0 into NV12
// copies samples as they are, whatever ranges it is told.
struct RangeExpansion {
  uint8_t luma[256];
  uint8_t chroma[256];

  RangeExpansion() {
    for (int v = 0; v < 256; ++v) {
      luma[v] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround((v - 16) * 255.0 / 219.0)), 0, 255));
      chroma[v] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround((v - 128) * 255.0 / 224.0 + 128)), 0, 255));
    }
  }

  static void apply(const uint8_t (&table)[256], uint8_t* row, size_t count) {
    for (size_t i = 0; i < count; ++i) row[i] = table[row[i]];
  }

  void expand(PixelBuffer& image) const {
    for (size_t plane = 0; plane < 2; ++plane) {
      const auto& table = plane == 0 ? luma : chroma;
      uint8_t* base = image.baseAddressOfPlane(plane);
      const size_t bytes = static_cast<size_t>(image.widthOfPlane(plane)) * image.bytesPerPixelOfPlane(plane);
      for (int32_t y = 0; y < image.heightOfPlane(plane); ++y) apply(table, base + y * image.bytesPerRowOfPlane(plane), bytes);
    }
  }
};

}  // namespace

struct AssetReaderTrackOutput::Decoder {
  ~Decoder() {
    avcodec_free_context(&codec);
    av_frame_free(&frame);
    sws_freeContext(scaler);
  }

  AVCodecContext* codec = nullptr;
  AVFrame* frame = nullptr;
  SwsContext* scaler = nullptr;
  int scalerWidth = 0, scalerHeight = 0, scalerFormat = -1, scalerRange = -1;
  std::shared_ptr<PixelBufferPool> pool;
  VideoFormatDescriptionPtr format;
  bool drained = false;  // the decoder has been told the stream ended
};

std::shared_ptr<AssetReaderTrackOutput> AssetReaderTrackOutput::create(const AssetReaderTrack& track,
                                                                       std::optional<FourCharCode> pixelFormat) {
  if (pixelFormat && (*pixelFormat != kPixelFormatType420YpCbCr8BiPlanarFullRange || track.mediaType != MediaType::Video)) {
    return nullptr;
  }
  return std::shared_ptr<AssetReaderTrackOutput>(new AssetReaderTrackOutput(track, pixelFormat));
}

AssetReaderTrackOutput::AssetReaderTrackOutput(const AssetReaderTrack& track, std::optional<FourCharCode> pixelFormat)
    : track_(track), pixelFormat_(pixelFormat) {}

AssetReaderTrackOutput::~AssetReaderTrackOutput() = default;

bool AssetReaderTrackOutput::prepare(std::weak_ptr<AssetReader> reader, const void* codecParameters, int timeBaseNum,
                                     int timeBaseDen, TimeRange range, ErrorPtr* error) {
  std::lock_guard lock(mutex_);
  const auto* parameters = static_cast<const AVCodecParameters*>(codecParameters);
  reader_ = std::move(reader);
  timeBaseNum_ = timeBaseNum;
  timeBaseDen_ = timeBaseDen;
  range_ = range;
  if (!pixelFormat_) {
    AudioStreamFacts facts;
    facts.codecID = parameters->codec_id;
    facts.codecTag = parameters->codec_tag;
    facts.sampleRate = parameters->sample_rate;
    facts.channelCount = parameters->ch_layout.nb_channels;
    facts.channelMask = parameters->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? parameters->ch_layout.u.mask : 0;
    facts.framesPerPacket = parameters->frame_size;
    facts.bytesPerPacket = parameters->block_align;
    facts.bitRate = parameters->bit_rate;
    facts.bitsPerCodedSample = parameters->bits_per_coded_sample;
    facts.initialPadding = parameters->initial_padding;
    if (parameters->extradata && parameters->extradata_size > 0) {
      facts.magicCookie.assign(parameters->extradata, parameters->extradata + parameters->extradata_size);
    }
    audioFormat_ = AudioFormatDescription::create(std::move(facts));
    return true;
  }
  const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
  if (!codec) {
    if (error) *error = outputError("no decoder for the video track");
    return false;
  }
  auto decoder = std::make_unique<Decoder>();
  decoder->codec = avcodec_alloc_context3(codec);
  decoder->frame = av_frame_alloc();
  if (!decoder->codec || !decoder->frame || avcodec_parameters_to_context(decoder->codec, parameters) < 0) {
    if (error) *error = outputError("out of memory");
    return false;
  }
  decoder->codec->pkt_timebase = AVRational{timeBaseNum, timeBaseDen};
  decoder->codec->thread_count = 0;
  decoder->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
  if (const int opened = avcodec_open2(decoder->codec, codec, nullptr); opened < 0) {
    if (error) *error = outputError("can't open the video decoder");
    return false;
  }
  decoder_ = std::move(decoder);
  return true;
}

void AssetReaderTrackOutput::finish() {
  if (finished_) return;
  finished_ = true;
  if (auto reader = reader_.lock()) reader->outputFinished(track_.streamIndex);
}

SampleBufferPtr AssetReaderTrackOutput::copyNextSampleBuffer() {
  std::lock_guard lock(mutex_);
  if (finished_) return nullptr;
  auto reader = reader_.lock();
  if (!reader || reader->status() != AssetReaderStatus::Reading) return nullptr;
  return pixelFormat_ ? nextDecodedSample() : nextPacketSample();
}

SampleBufferPtr AssetReaderTrackOutput::nextPacketSample() {
  auto reader = reader_.lock();
  while (true) {
    PacketPtr packet(static_cast<AVPacket*>(reader->nextPacket(track_.streamIndex)));
    if (!packet) {
      finish();
      return nullptr;
    }
    const Time pts = timeOf(packet->pts, timeBaseNum_, timeBaseDen_);
    const Time duration = timeOf(packet->duration, timeBaseNum_, timeBaseDen_);
    const Time dts = timeOf(packet->dts, timeBaseNum_, timeBaseDen_);
    if (pts.isValid()) {
      if (pts >= range_.end()) {
        finish();
        return nullptr;
      }
      // Packets wholly before a later start are left out; from the file's start, the codec's
      // priming packets (which end at 0) stay with the rest.
      if (range_.start > Time::zero() && duration.isValid() && pts + duration <= range_.start) continue;
    }
    auto block = BlockBuffer::createWithBytes(Bytes(packet->data, packet->data + packet->size));
    return SampleBuffer::createAudio(std::move(block), audioFormat_, SampleTimingInfo{duration, pts, dts});
  }
}

SampleBufferPtr AssetReaderTrackOutput::nextDecodedSample() {
  auto reader = reader_.lock();
  Decoder& d = *decoder_;
  while (true) {
    const int received = avcodec_receive_frame(d.codec, d.frame);
    if (received == 0) {
      const int64_t ticks = d.frame->best_effort_timestamp != AV_NOPTS_VALUE ? d.frame->best_effort_timestamp : d.frame->pts;
      const Time pts = timeOf(ticks, timeBaseNum_, timeBaseDen_);
      const Time duration = timeOf(d.frame->pkt_duration, timeBaseNum_, timeBaseDen_);
      if (pts.isValid() && pts >= range_.end()) {
        av_frame_unref(d.frame);
        finish();
        return nullptr;
      }
      if (pts.isValid() && pts < range_.start) {
        av_frame_unref(d.frame);
        continue;
      }
      const int width = d.frame->width, height = d.frame->height;
      if (width <= 0 || height <= 0 || width > AssetReader::kMaxPictureSide || height > AssetReader::kMaxPictureSide) {
        av_frame_unref(d.frame);
        reader->fail(outputError("a decoded picture's size is out of bounds"));
        finish();
        return nullptr;
      }
      const int range = d.frame->color_range == AVCOL_RANGE_JPEG || d.frame->format == AV_PIX_FMT_YUVJ420P ? 1 : 0;
      if (!d.scaler || d.scalerWidth != width || d.scalerHeight != height || d.scalerFormat != d.frame->format ||
          d.scalerRange != range) {
        sws_freeContext(d.scaler);
        d.scaler = sws_getContext(width, height, static_cast<AVPixelFormat>(d.frame->format), width, height,
                                  AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!d.scaler) {
          av_frame_unref(d.frame);
          reader->fail(outputError("can't convert the decoded pictures"));
          finish();
          return nullptr;
        }
        const int* coefficients = sws_getCoefficients(d.frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
        // Ranges are left alone here and widened afterwards, the same way on every path.
        sws_setColorspaceDetails(d.scaler, coefficients, range, coefficients, range, 0, 1 << 16, 1 << 16);
        d.scalerWidth = width;
        d.scalerHeight = height;
        d.scalerFormat = d.frame->format;
        d.scalerRange = range;
        d.pool = PixelBufferPool::create(
            PixelBufferAttributes{kPixelFormatType420YpCbCr8BiPlanarFullRange, width, height, true, true});
        d.format.reset();
      }
      PixelBufferPtr image = d.pool ? d.pool->createPixelBuffer() : nullptr;
      if (!image) {
        av_frame_unref(d.frame);
        reader->fail(outputError("out of memory"));
        finish();
        return nullptr;
      }
      uint8_t* planes[4] = {image->baseAddressOfPlane(0), image->baseAddressOfPlane(1), nullptr, nullptr};
      const int strides[4] = {static_cast<int>(image->bytesPerRowOfPlane(0)), static_cast<int>(image->bytesPerRowOfPlane(1)), 0, 0};
      sws_scale(d.scaler, d.frame->data, d.frame->linesize, 0, height, planes, strides);
      av_frame_unref(d.frame);
      if (range == 0) {
        static const RangeExpansion expansion;
        expansion.expand(*image);
      }
      if (!d.format) d.format = VideoFormatDescription::createForImageBuffer(*image);
      return SampleBuffer::createReadyWithImageBuffer(std::move(image), d.format, SampleTimingInfo{duration, pts, pts});
    }
    if (received == AVERROR_EOF) {
      finish();
      return nullptr;
    }
    if (received != AVERROR(EAGAIN)) {
      reader->fail(outputError("the video decoder failed"));
      finish();
      return nullptr;
    }
    if (d.drained) {
      finish();
      return nullptr;
    }
    PacketPtr packet(static_cast<AVPacket*>(reader->nextPacket(track_.streamIndex)));
    if (!packet) {
      if (reader->status() != AssetReaderStatus::Reading) return nullptr;
      d.drained = true;
      avcodec_send_packet(d.codec, nullptr);
      continue;
    }
    // A damaged packet is skipped; the decoder picks up again at the next one it can use.
    avcodec_send_packet(d.codec, packet.get());
  }
}

}  // namespace platform::media
