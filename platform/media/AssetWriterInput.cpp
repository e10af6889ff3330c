#include "platform/media/AssetWriterInput.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/media/AssetWriter.h"
#include "platform/media/FFmpegSupport.h"

namespace platform::media {

namespace {

using PacketPtr = AVPacketPtr;
using FramePtr = AVFramePtr;

// An encoded side: even, at least 2.
int evenSize(double size) { return std::max(2, static_cast<int>(std::lround(size / 2.0)) * 2); }

bool isProRes(FourCharCode codec) {
  return codec == kVideoCodecTypeAppleProRes422 || codec == kVideoCodecTypeAppleProRes4444 ||
         codec == kVideoCodecTypeAppleProRes422Proxy || codec == kVideoCodecTypeAppleProRes422LT ||
         codec == kVideoCodecTypeAppleProRes422HQ;
}

// prores_ks's profile numbers.
int proResProfile(FourCharCode codec) {
  if (codec == kVideoCodecTypeAppleProRes422Proxy) return 0;
  if (codec == kVideoCodecTypeAppleProRes422LT) return 1;
  if (codec == kVideoCodecTypeAppleProRes422HQ) return 3;
  if (codec == kVideoCodecTypeAppleProRes4444) return 4;
  return 2;
}

AVColorPrimaries primariesOf(std::string_view name) {
  return name == kVideoColorPrimaries_P3_D65 ? AVCOL_PRI_SMPTE432 : AVCOL_PRI_BT709;
}
AVColorSpace matrixOf(std::string_view name) {
  return name == kVideoYCbCrMatrix_ITU_R_601_4 ? AVCOL_SPC_SMPTE170M : AVCOL_SPC_BT709;
}

}  // namespace

struct AssetWriterInput::Encoder {
  ~Encoder() {
    avcodec_free_context(&codec);
    sws_freeContext(scaler);
  }

  AVCodecContext* codec = nullptr;
  AVPixelFormat format = AV_PIX_FMT_YUV420P;
  int width = 0, height = 0;
  SwsContext* scaler = nullptr;
  int cropWidth = 0, cropHeight = 0;
  // The first picture waits for the second: the gap between them is the frame rate the encoder
  // is opened with.
  FramePtr held;
  Time heldTime;
  int32_t timescale = 0;
  std::vector<PacketPtr> out;
};

std::shared_ptr<AssetWriterInput> AssetWriterInput::create(MediaType mediaType, std::optional<VideoEncoderSettings> settings) {
  if (mediaType == MediaType::Video) {
    if (!settings || settings->width < 1 || settings->height < 1 || settings->width > 16384 || settings->height > 16384) {
      return nullptr;
    }
  } else if (mediaType != MediaType::Audio || settings) {
    return nullptr;
  }
  return std::shared_ptr<AssetWriterInput>(new AssetWriterInput(mediaType, std::move(settings)));
}

bool AssetWriterInput::canEncodeHEVC(int32_t width, int32_t height) {
  if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
  const AVCodec* codec = avcodec_find_encoder_by_name("libx265");
  if (!codec) return false;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return false;
  context->width = evenSize(width);
  context->height = evenSize(height);
  context->pix_fmt = AV_PIX_FMT_YUV420P;
  context->time_base = AVRational{1, 30};
  context->framerate = AVRational{30, 1};
  AVDictionary* options = nullptr;
  av_dict_set(&options, "x265-params", "log-level=none", 0);
  const bool opened = avcodec_open2(context, codec, &options) == 0;
  av_dict_free(&options);
  avcodec_free_context(&context);
  return opened;
}

AssetWriterInput::AssetWriterInput(MediaType mediaType, std::optional<VideoEncoderSettings> settings)
    : mediaType_(mediaType), settings_(std::move(settings)) {
  if (settings_) {
    encoder_ = std::make_unique<Encoder>();
    encoder_->width = evenSize(settings_->width);
    encoder_->height = evenSize(settings_->height);
  }
}

AssetWriterInput::~AssetWriterInput() = default;

void AssetWriterInput::attach(std::weak_ptr<AssetWriter> writer) {
  std::lock_guard lock(mutex_);
  writer_ = std::move(writer);
}

void AssetWriterInput::setSourcePixelBufferAttributes(const PixelBufferAttributes& attributes) {
  std::lock_guard lock(mutex_);
  sourceAttributes_ = attributes;
}

std::shared_ptr<PixelBufferPool> AssetWriterInput::pixelBufferPool() const {
  std::lock_guard lock(mutex_);
  return pool_;
}

void AssetWriterInput::started() {
  bool request = false;
  {
    std::lock_guard lock(mutex_);
    started_ = true;
    if (sourceAttributes_) pool_ = PixelBufferPool::create(*sourceAttributes_);
    request = requestQueue_ != nullptr;
  }
  if (request) scheduleRequest(true);
}

bool AssetWriterInput::isActive() const {
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    if (!started_ || finished_) return false;
    writer = writer_.lock();
  }
  return writer && writer->isWriting();
}

double AssetWriterInput::lastAppendedSeconds() const {
  std::lock_guard lock(mutex_);
  return lastAppendedSeconds_;
}

bool AssetWriterInput::isReadyForMoreMediaData() const {
  if (!isActive()) return false;
  if (mediaType_ != MediaType::Audio) return true;
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = writer_.lock();
  }
  const auto video = writer ? writer->inputWithMediaType(MediaType::Video) : nullptr;
  if (!video || video->isFinished()) return true;
  return lastAppendedSeconds() - video->lastAppendedSeconds() <= kMaxInterleave;
}

bool AssetWriterInput::isFinished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool AssetWriterInput::knowsFormat() const {
  std::lock_guard lock(mutex_);
  return encoder_ ? encoder_->codec != nullptr : audioFormat_ != nullptr;
}

void AssetWriterInput::markAsFinished() {
  // No more pictures: what the encoder holds back (a lone first picture too) goes out now.
  if (encoder_ && !isFinished()) flush();
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    writer = writer_.lock();
  }
  if (writer) writer->inputReady();
}

void AssetWriterInput::requestMediaDataWhenReadyOnQueue(DispatchQueuePtr queue, std::function<void()> block) {
  bool request = false;
  {
    std::lock_guard lock(mutex_);
    if (requestQueue_ || !queue || !block) return;
    requestQueue_ = std::move(queue);
    requestBlock_ = std::move(block);
    request = started_;
  }
  if (request) scheduleRequest(true);
}

void AssetWriterInput::scheduleRequest(bool immediately) {
  DispatchQueuePtr queue;
  {
    std::lock_guard lock(mutex_);
    queue = requestQueue_;
  }
  if (!queue) return;
  auto run = [weak = weak_from_this()] {
    if (auto self = weak.lock()) self->runRequest();
  };
  if (immediately) {
    queue->async(std::move(run));
  } else {
    queue->asyncAfter(kRequestRetryDelay, std::move(run));
  }
}

void AssetWriterInput::runRequest() {
  if (!isActive()) return;
  std::function<void()> block;
  uint64_t before = 0;
  {
    std::lock_guard lock(mutex_);
    block = requestBlock_;
    before = appended_;
  }
  if (isReadyForMoreMediaData()) block();
  if (!isActive()) return;
  uint64_t after = 0;
  {
    std::lock_guard lock(mutex_);
    after = appended_;
  }
  scheduleRequest(after != before);
}

bool AssetWriterInput::appendSampleBuffer(const SampleBuffer& sample) {
  if (mediaType_ != MediaType::Audio || !sample.dataBuffer() || !sample.audioFormatDescription()) return false;
  if (!isReadyForMoreMediaData()) return false;
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = writer_.lock();
  }
  if (!writer) return false;
  const Time start = writer->sessionStart();
  bool firstFormat = false;
  int32_t sampleRate = 0;
  {
    std::lock_guard lock(mutex_);
    if (!audioFormat_) {
      if (sample.audioFormatDescription()->facts().sampleRate <= 0) return false;
      audioFormat_ = sample.audioFormatDescription();
      firstFormat = true;
    }
    sampleRate = audioFormat_->facts().sampleRate;
    ++appended_;
    if (sample.presentationTimeStamp().isNumeric()) lastAppendedSeconds_ = (sample.presentationTimeStamp() - start).seconds();
  }
  PacketPtr packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), static_cast<int>(sample.dataBuffer()->dataLength())) < 0) return false;
  std::memcpy(packet->data, sample.dataBuffer()->data(), sample.dataBuffer()->dataLength());
  const Time pts = sample.presentationTimeStamp();
  packet->pts = pts.isNumeric() ? (pts - start).convertScale(sampleRate).value() : AV_NOPTS_VALUE;
  const Time dts = sample.decodeTimeStamp();
  packet->dts = dts.isNumeric() ? (dts - start).convertScale(sampleRate).value() : packet->pts;
  if (sample.duration().isNumeric()) packet->duration = sample.duration().convertScale(sampleRate).value();
  packet->flags |= AV_PKT_FLAG_KEY;
  if (firstFormat) writer->inputReady();
  writer->writePacket(*this, packet.release(), 1, sampleRate);
  return writer->status() == AssetWriterStatus::Writing;
}

bool AssetWriterInput::openEncoderLocked(Time frameDuration) {
  Encoder& e = *encoder_;
  const VideoEncoderSettings& s = *settings_;
  const bool prores = isProRes(s.codec);
  const AVCodec* codec = avcodec_find_encoder_by_name(prores ? "prores_aw" : s.codec == kVideoCodecTypeHEVC ? "libx265" : "libx264");
  if (!codec) return false;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return false;
  e.codec = context;
  context->width = e.width;
  context->height = e.height;
  e.format = prores ? (s.codec == kVideoCodecTypeAppleProRes4444 ? AV_PIX_FMT_YUV444P10 : AV_PIX_FMT_YUV422P10) : AV_PIX_FMT_YUV420P;
  context->pix_fmt = e.format;
  // Ticks of the first frame's timescale; a frame rate of one frame per first gap.
  if (!frameDuration.isNumeric() || frameDuration.value() <= 0) frameDuration = Time::make(1, 30);
  e.timescale = frameDuration.timescale();
  context->time_base = AVRational{1, e.timescale};
  av_reduce(&context->framerate.num, &context->framerate.den, e.timescale, frameDuration.value(), INT32_MAX);
  context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  context->color_primaries = primariesOf(s.colorPrimaries);
  context->color_trc = AVCOL_TRC_BT709;
  context->colorspace = matrixOf(s.yCbCrMatrix);
  context->color_range = AVCOL_RANGE_MPEG;
  AVDictionary* options = nullptr;
  if (prores) {
    av_dict_set_int(&options, "profile", proResProfile(s.codec), 0);
  } else {
    if (s.hasCompressionProperties && s.averageBitRate > 0) {
      context->bit_rate = static_cast<int64_t>(std::min<uint64_t>(s.averageBitRate, INT64_MAX));
    }
    if (s.hasCompressionProperties && !s.allowFrameReordering) context->max_b_frames = 0;
    if (s.codec == kVideoCodecTypeHEVC) {
      av_dict_set(&options, "x265-params", s.allowFrameReordering ? "log-level=error" : "log-level=error:bframes=0", 0);
    } else {
      if (s.profileLevel == kVideoProfileLevelH264HighAutoLevel) av_dict_set(&options, "profile", "high", 0);
      av_dict_set(&options, "x264-params", "log=0", 0);
    }
  }
  const int opened = avcodec_open2(context, codec, &options);
  av_dict_free(&options);
  if (opened < 0) {
    avcodec_free_context(&e.codec);
    return false;
  }
  return true;
}

void AssetWriterInput::drainEncoderLocked() {
  Encoder& e = *encoder_;
  while (true) {
    PacketPtr packet(av_packet_alloc());
    if (!packet || avcodec_receive_packet(e.codec, packet.get()) < 0) return;
    e.out.push_back(std::move(packet));
  }
}

bool AssetWriterInput::appendPixelBuffer(const PixelBuffer& buffer, Time presentationTime) {
  if (!encoder_ || !presentationTime.isNumeric() || !isReadyForMoreMediaData()) return false;
  std::shared_ptr<AssetWriter> writer;
  {
    std::lock_guard lock(mutex_);
    writer = writer_.lock();
  }
  if (!writer) return false;
  const Time start = writer->sessionStart();
  std::vector<PacketPtr> packets;
  bool opened = false;
  int32_t timescale = 0;
  bool ok = true;
  {
    std::lock_guard lock(mutex_);
    ++appended_;
    if (presentationTime < start) return true;  // before the session: not part of the movie
    Encoder& e = *encoder_;
    // Fill the encoded picture from the middle of the buffer, cutting what overflows.
    const double scale = std::max(static_cast<double>(e.width) / buffer.width(), static_cast<double>(e.height) / buffer.height());
    const int cropWidth = std::clamp(static_cast<int>(std::lround(e.width / scale)), 1, buffer.width());
    const int cropHeight = std::clamp(static_cast<int>(std::lround(e.height / scale)), 1, buffer.height());
    if (!e.scaler || e.cropWidth != cropWidth || e.cropHeight != cropHeight) {
      sws_freeContext(e.scaler);
      e.scaler = sws_getContext(cropWidth, cropHeight, AV_PIX_FMT_BGRA, e.width, e.height, e.format, SWS_BICUBIC, nullptr,
                                nullptr, nullptr);
      if (!e.scaler) return false;
      const int* table = sws_getCoefficients(matrixOf(settings_->yCbCrMatrix) == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
      sws_setColorspaceDetails(e.scaler, table, 1, table, 0, 0, 1 << 16, 1 << 16);
      e.cropWidth = cropWidth;
      e.cropHeight = cropHeight;
    }
    FramePtr frame(av_frame_alloc());
    if (!frame) return false;
    frame->format = e.format;
    // Planes padded to whole macroblocks: encoders read whole blocks at the picture's edges.
    frame->width = (e.width + 31) & ~31;
    frame->height = ((e.height + 15) & ~15) + 16;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return false;
    frame->width = e.width;
    frame->height = e.height;
    // Some encoders (ProRes) take the colour tags of their stream from each picture.
    frame->color_primaries = primariesOf(settings_->colorPrimaries);
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = matrixOf(settings_->yCbCrMatrix);
    frame->color_range = AVCOL_RANGE_MPEG;
    const uint8_t* source = buffer.baseAddress() + static_cast<size_t>((buffer.height() - cropHeight) / 2) * buffer.bytesPerRow() +
                            static_cast<size_t>((buffer.width() - cropWidth) / 2) * 4;
    const uint8_t* sources[4] = {source, nullptr, nullptr, nullptr};
    const int strides[4] = {static_cast<int>(buffer.bytesPerRow()), 0, 0, 0};
    sws_scale(e.scaler, sources, strides, 0, cropHeight, frame->data, frame->linesize);
    const Time time = presentationTime - start;
    lastAppendedSeconds_ = time.seconds();

    std::vector<std::pair<FramePtr, Time>> toEncode;
    if (!e.codec) {
      if (!e.held) {
        e.held = std::move(frame);
        e.heldTime = time;
        return true;
      }
      if (!openEncoderLocked(time - e.heldTime)) {
        ok = false;
      } else {
        opened = true;
        toEncode.emplace_back(std::move(e.held), e.heldTime);
      }
    }
    if (ok) {
      toEncode.emplace_back(std::move(frame), time);
      for (auto& [picture, at] : toEncode) {
        picture->pts = at.convertScale(e.timescale).value();
        if (avcodec_send_frame(e.codec, picture.get()) < 0) ok = false;
        drainEncoderLocked();
      }
    }
    packets = std::move(e.out);
    e.out.clear();
    timescale = e.timescale;
  }
  if (opened) writer->inputReady();
  for (auto& packet : packets) writer->writePacket(*this, packet.release(), 1, timescale);
  return ok && writer->status() == AssetWriterStatus::Writing;
}

void AssetWriterInput::flush() {
  if (!encoder_) return;
  std::shared_ptr<AssetWriter> writer;
  std::vector<PacketPtr> packets;
  bool opened = false;
  int32_t timescale = 0;
  {
    std::lock_guard lock(mutex_);
    writer = writer_.lock();
    Encoder& e = *encoder_;
    if (!e.codec && e.held) {
      // A single picture: it lasts a thirtieth of a second.
      if (openEncoderLocked(Time::make(1, 30))) {
        opened = true;
        e.held->pts = e.heldTime.convertScale(e.timescale).value();
        avcodec_send_frame(e.codec, e.held.get());
        drainEncoderLocked();
      }
      e.held.reset();
    }
    if (e.codec) {
      avcodec_send_frame(e.codec, nullptr);
      drainEncoderLocked();
    }
    packets = std::move(e.out);
    e.out.clear();
    timescale = e.timescale;
  }
  if (!writer) return;
  if (opened) writer->inputReady();
  for (auto& packet : packets) writer->writePacket(*this, packet.release(), 1, timescale);
}

bool AssetWriterInput::describeStream(void* rawStream) const {
  auto* stream = static_cast<AVStream*>(rawStream);
  std::lock_guard lock(mutex_);
  if (encoder_) {
    const Encoder& e = *encoder_;
    if (!e.codec || avcodec_parameters_from_context(stream->codecpar, e.codec) < 0) return false;
    stream->time_base = e.codec->time_base;
    stream->avg_frame_rate = e.codec->framerate;
    stream->codecpar->codec_tag = settings_->codec == kVideoCodecTypeH264 ? MKTAG('a', 'v', 'c', '1') :
        MKTAG(static_cast<char>(settings_->codec >> 24), static_cast<char>(settings_->codec >> 16),
              static_cast<char>(settings_->codec >> 8), static_cast<char>(settings_->codec));
    if (!(transform_ == AffineTransform{})) {
      auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
      if (!matrix) return false;
      // QuickTime's layout: a b u / c d v / tx ty w, 16.16 fixed point (u, v and w 2.30).
      const auto fixed = [](double value) { return static_cast<int32_t>(std::lround(value * 65536.0)); };
      const int32_t values[9] = {fixed(transform_.a), fixed(transform_.b), 0, fixed(transform_.c), fixed(transform_.d), 0,
                                 fixed(transform_.tx), fixed(transform_.ty), 1 << 30};
      std::memcpy(matrix, values, sizeof values);
    }
    return true;
  }
  if (!audioFormat_) return false;
  const AudioStreamFacts& f = audioFormat_->facts();
  AVCodecParameters* p = stream->codecpar;
  p->codec_type = AVMEDIA_TYPE_AUDIO;
  p->codec_id = static_cast<AVCodecID>(f.codecID);
  p->codec_tag = 0;  // the muxer's own tag for the codec
  p->sample_rate = f.sampleRate;
  if (f.channelMask != 0) {
    av_channel_layout_from_mask(&p->ch_layout, f.channelMask);
  } else {
    av_channel_layout_default(&p->ch_layout, std::max(1, f.channelCount));
  }
  p->frame_size = f.framesPerPacket;
  p->block_align = f.bytesPerPacket;
  p->bit_rate = f.bitRate;
  p->bits_per_coded_sample = f.bitsPerCodedSample;
  p->initial_padding = f.initialPadding;
  if (!f.magicCookie.empty()) {
    p->extradata = static_cast<uint8_t*>(av_mallocz(f.magicCookie.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!p->extradata) return false;
    std::memcpy(p->extradata, f.magicCookie.data(), f.magicCookie.size());
    p->extradata_size = static_cast<int>(f.magicCookie.size());
  }
  stream->time_base = AVRational{1, f.sampleRate};
  return true;
}

}  // namespace platform::media
