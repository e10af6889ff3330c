/*
 * Decodes H.264 access units one at a time on a serial queue, passing each down a chain:
 * length-prefixed bytes, format description, session, sample, decoded picture, outputs. The steps
 * share state through members: choosing the session also stores the description that packaging
 * then reads, and the decode step lends the session's handler a slot, pendingOutput_, to fill. A
 * step that fails logs and passes on null or false, so the unit yields no frame and the queue
 * moves on. Decoding state has no lock because it belongs to the processing queue; the dimensions
 * and the observer list sit behind a mutex.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"

#include <algorithm>
#include <array>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVH264Parser.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/QueueCheck.h"

using platform::media::DecompressionSession;
using platform::media::PixelBufferPtr;
using platform::media::SampleBuffer;
using platform::media::SampleBufferPtr;
using platform::media::SampleTimingInfo;
using platform::media::Time;
using platform::media::VideoFormatDescription;
using platform::media::VideoFormatDescriptionPtr;

namespace {

// Where the first units go before the decoder has seen a larger one.
constexpr uint64_t kInitialConvertedCapacity = 64 * 1024;

const platform::media::PixelBufferAttributes& destinationImageAttributes() {
  static const platform::media::PixelBufferAttributes attributes{
      platform::media::kPixelFormatType422YpCbCr8, 0, 0, /*ioSurfaceCoreAnimationCompatibility=*/true,
      /*metalCompatibility=*/true};
  return attributes;
}

}  // namespace

// The constructor is protected, so make_shared cannot reach it. Shared ownership is required:
// processBuffer and reset call shared_from_this.
std::shared_ptr<ZVVideoDecoder> ZVVideoDecoder::create() { return std::shared_ptr<ZVVideoDecoder>(new ZVVideoDecoder()); }

// The handler captures a plain this because the decoder owns the handler; a shared pointer there
// would form a cycle and the decoder would never be freed.
ZVVideoDecoder::ZVVideoDecoder()
    : converted_(ZVBlockBuffer::blockBufferWithIdentifier(-1, kInitialConvertedCapacity)),
      processingQueue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.video.decoder.processing.queue")),
      outputs_("com.zelvo.sdk.video.decoder.output.queue") {
  // Made once: the handler reaches the frame being decoded through members, so a decode builds
  // no closure.
  outputHandler_ = [this](int32_t status, uint32_t infoFlags, const PixelBufferPtr& image, Time pts, Time duration) {
    handleDecodedFrame(status, infoFlags, image, pts, duration);
  };
}

ZVVideoDecoder::~ZVVideoDecoder() = default;

// Observers are told the count after each call with an output, even when the list did not change.
void ZVVideoDecoder::attachOutput(const ZVVideoDecoderOutputPtr& output) {
  if (output) setNumberOfOutputs(outputs_.attach(output));
}

void ZVVideoDecoder::detachOutput(const ZVVideoDecoderOutputPtr& output) {
  if (output) setNumberOfOutputs(outputs_.detach(output));
}

ZVVideoDimensions ZVVideoDecoder::videoDimensions() const {
  std::lock_guard<std::mutex> lock(propertiesMutex_);
  return videoDimensions_;
}

// Tokens count up from 1 and are not reused after a removal, so an old token cannot remove a newer
// observer.
uint64_t ZVVideoDecoder::addPropertyObserver(PropertyObserver observer) {
  std::lock_guard<std::mutex> lock(propertiesMutex_);
  const uint64_t token = nextObserverToken_++;
  observers_.emplace_back(token, std::move(observer));
  return token;
}

// An unknown token removes nothing. A notify that has already copied the list may still call the
// observer once after this returns.
void ZVVideoDecoder::removePropertyObserver(uint64_t token) {
  std::lock_guard<std::mutex> lock(propertiesMutex_);
  std::erase_if(observers_, [&](const auto& entry) { return entry.first == token; });
}

// Copies the observers under the mutex and calls them after releasing it. The mutex is not
// recursive, so an observer that reads videoDimensions or removes itself would otherwise deadlock.
void ZVVideoDecoder::notify(std::string_view key) {
  std::vector<PropertyObserver> observers;
  {
    std::lock_guard<std::mutex> lock(propertiesMutex_);
    for (const auto& entry : observers_) observers.push_back(entry.second);
  }
  for (const PropertyObserver& observer : observers) observer(key);
}

// The inner scope releases the mutex before notify, which locks it again.
void ZVVideoDecoder::setVideoDimensions(ZVVideoDimensions dimensions) {
  {
    std::lock_guard<std::mutex> lock(propertiesMutex_);
    videoDimensions_ = dimensions;
  }
  notify(kZVVideoDecoderVideoDimensionsKey);
}

void ZVVideoDecoder::setNumberOfOutputs(uint64_t count) {
  numberOfOutputs_.store(count);
  notify(kZVVideoDecoderNumberOfOutputsKey);
}

void ZVVideoDecoder::processBuffer(ZVBlockBufferPtr buffer, ZVVideoFrameDescriptor descriptor, CompletionBlock completionBlock) {
  processingQueue_->async(
      [self = shared_from_this(), buffer = std::move(buffer), descriptor, completion = std::move(completionBlock)] {
        // A null buffer skips decoding, but its completion still runs in queue order.
        if (buffer) self->decodeAccessUnit(*buffer, descriptor);
        if (completion) completion();
      });
}

// Units queued earlier are decoded first. Afterwards there is no session, so units are dropped
// until one brings both an SPS and a PPS.
void ZVVideoDecoder::reset() {
  processingQueue_->async([self = shared_from_this()] {
    self->finishSession();
    self->frameCount_ = 0;
  });
}

void ZVVideoDecoder::finishSession() {
  ZV_DCHECK_ON(processingQueue_);
  if (!session_) return;
  // Moving the session out empties session_ before any output is called, so code running during
  // the drain already finds no current session.
  const std::shared_ptr<DecompressionSession> session = std::move(session_);
  session->finishDelayedFrames([this](int32_t status, uint32_t infoFlags, const PixelBufferPtr& image, Time pts, Time duration) {
    SampleBufferPtr frame;
    // Each held-back picture gets its own slot and is delivered before the next one, all of them
    // ahead of the invalidation that ends the session.
    pendingOutput_ = &frame;
    handleDecodedFrame(status, infoFlags, image, pts, duration);
    pendingOutput_ = nullptr;
    if (frame) deliverFrame(frame, lastRotation_);
  });
  session->invalidate();
}

void ZVVideoDecoder::deliverFrame(const SampleBufferPtr& frame, uint64_t rotation) {
  const PixelBufferPtr& image = frame->imageBuffer();
  const ZVVideoDimensions dimensions{static_cast<double>(image->width()), static_cast<double>(image->height())};
  // Observers hear of a new size before the outputs receive the first frame that has it; frames of
  // an unchanged size notify nobody.
  if (dimensions != videoDimensions()) setVideoDimensions(dimensions);
  frame->setAttachment(kZVSampleAttachmentKey_VideoFrameRotation, platform::Value(rotation),
                       platform::media::AttachmentMode::ShouldPropagate);
  outputSampleBuffer(frame);
}

// An empty block on a serial queue runs only after everything queued before it. Called on the
// processing queue itself, it would wait for itself forever.
void ZVVideoDecoder::waitForQueuedBuffers() { processingQueue_->sync([] {}); }

void ZVVideoDecoder::decodeAccessUnit(const ZVBlockBuffer& buffer, const ZVVideoFrameDescriptor& descriptor) {
  ZV_DCHECK_ON(processingQueue_);
  // Kept in members because the session's handler receives no buffer details and needs them for
  // its log lines.
  bufferIdentifier_ = static_cast<uint64_t>(buffer.identifier());
  bufferLength_ = buffer.length();
  const int id = buffer.identifier();

  ZVH264Parser::ParameterSets sets;
  // A null source becomes an empty view: the conversion succeeds with no output, and packageBuffer
  // then rejects the zero length. The parameter sets point into converted_, so they hold only
  // until the next conversion.
  if (!converted_ || !ZVH264Parser::writeLengthPrefixed(platform::ByteView(buffer.bytes(), buffer.bytes() ? buffer.length() : 0),
                                                        *converted_, &sets)) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "buffer id %d, failed to convert access unit of %lu bytes", id,
          static_cast<unsigned long>(bufferLength_));
    return;
  }

  VideoFormatDescriptionPtr description;
  // Units lacking either set leave the description null, which means carrying on with the current
  // session.
  if (!sets.sps.empty() && !sets.pps.empty()) description = videoFormatDescriptionWithSPSBytes(sets.sps, sets.pps);
  // Must come before packageBuffer, which takes its format from formatDescription_, set in this
  // call when a session is created.
  const std::shared_ptr<DecompressionSession> session = decompressionSessionWithVideoFormatDescription(description);

  SampleTimingInfo timing;
  timing.duration = Time::make(kZVVideoFrameDuration, kZVVideoTimescale);
  // A unit without a PTS has no presentation time (not -1/90000).
  timing.presentationTimeStamp =
      descriptor.presentationTimeStamp >= 0 ? Time::make(descriptor.presentationTimeStamp, kZVVideoTimescale) : Time::invalid();
  timing.decodeTimeStamp = Time::invalid();

  const SampleBufferPtr sample = packageBuffer(*converted_, &timing);
  SampleBufferPtr frame;
  // Set only after the session choice above, which may drain the old session: those pictures
  // belong to earlier units and must keep the earlier rotation.
  lastRotation_ = descriptor.rotation;
  // A successful decode may still leave frame null, when the session gave no picture for this
  // unit; then nothing is delivered.
  if (decodeVideoFrame(sample, session, &frame) && frame) deliverFrame(frame, descriptor.rotation);
}

VideoFormatDescriptionPtr ZVVideoDecoder::videoFormatDescriptionWithSPSBytes(platform::ByteView sps, platform::ByteView pps) {
  ZV_DCHECK_ON(processingQueue_);
  if (sps.empty() || pps.empty()) return nullptr;
  // The camera repeats the same sets with every IDR: the stored description stands for them.
  if (formatDescription_ && formatDescription_->parameterSets().size() == 2 &&
      std::ranges::equal(formatDescription_->parameterSets()[0], sps) &&
      std::ranges::equal(formatDescription_->parameterSets()[1], pps) &&
      formatDescription_->nalUnitHeaderLength() == static_cast<int>(ZVH264Parser::kLengthFieldSize)) {
    return formatDescription_;
  }
  // SPS first, PPS second: the comparison above relies on this order.
  const std::array<platform::ByteView, 2> parameterSets{sps, pps};
  int32_t status = 0;
  VideoFormatDescriptionPtr description = VideoFormatDescription::createFromH264ParameterSets(
      parameterSets, static_cast<int>(ZVH264Parser::kLengthFieldSize), &status);
  if (!description) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "buffer id %d, failed to create video format description %d",
          static_cast<int>(bufferIdentifier_), status);
  }
  return description;
}

// Null keeps the current session, which may itself be null. An equal description, or a different
// one the session accepts, keeps it too. Otherwise the old session is drained first, so its
// pictures reach the outputs before those of its successor.
std::shared_ptr<DecompressionSession> ZVVideoDecoder::decompressionSessionWithVideoFormatDescription(
    const VideoFormatDescriptionPtr& description) {
  ZV_DCHECK_ON(processingQueue_);
  if (!description) return session_;
  if (session_ && formatDescription_ && !description->equals(*formatDescription_) &&
      !session_->canAcceptFormatDescription(*description)) {
    finishSession();
  }
  if (!session_) {
    int32_t status = 0;
    session_ = DecompressionSession::create(description, destinationImageAttributes(), &status);
    if (!session_) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "buffer id %d, failed to create decompression session %d",
            static_cast<int>(bufferIdentifier_), status);
    }
    // Stored even if creation failed: the next unit with the same sets gets this description back
    // and creation is tried again.
    formatDescription_ = description;
  }
  return session_;
}

SampleBufferPtr ZVVideoDecoder::packageBuffer(const ZVBlockBuffer& buffer, const SampleTimingInfo* timingInfo) {
  ZV_DCHECK_ON(processingQueue_);
  const int id = static_cast<int>(bufferIdentifier_);
  if (!timingInfo || buffer.length() == 0 || !buffer.bytes()) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError,
          "buffer id %d, failed to create video sample buffer - missing required parameters", id);
    return nullptr;
  }
  int32_t status = 0;
  platform::media::BlockBufferPtr block =
      platform::media::BlockBuffer::createWithMemoryBlock(buffer.bytes(), buffer.length(), &status);
  if (!block) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "buffer id %d, failed to create block buffer %d", id, status);
    return nullptr;
  }
  // The whole access unit is one sample, however many NAL units it holds. Units of 10 and 500
  // bytes give one sample of 4 + 10 + 4 + 500 = 518 bytes.
  const size_t size = buffer.length();
  SampleBufferPtr sample = SampleBuffer::create(std::move(block), formatDescription_, 1, std::span(timingInfo, 1),
                                                std::span(&size, 1), &status);
  if (!sample) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "buffer id %d, failed to create video sample buffer %d", id, status);
  }
  return sample;
}

bool ZVVideoDecoder::decodeVideoFrame(const SampleBufferPtr& sample, const std::shared_ptr<DecompressionSession>& session,
                                      SampleBufferPtr* outputFrame) {
  ZV_DCHECK_ON(processingQueue_);
  const int id = static_cast<int>(bufferIdentifier_);
  // Without a description the sample cannot be read by any session: it counts as missing.
  if (!sample || !session || !sample->formatDescription()) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "buffer id %d, failed to decode video frame - missing required parameters", id);
    return false;
  }
  SampleBufferPtr frame;
  // The slot is a local, so the pointer is cleared as soon as decodeFrame returns; a picture
  // arriving outside this window is dropped by handleDecodedFrame.
  pendingOutput_ = &frame;
  const int32_t status = session->decodeFrame(*sample, 0, outputHandler_);
  pendingOutput_ = nullptr;
  if (status != 0) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "buffer id %d, failed to decode frame %d", id, status);
    // Drops the dead session without draining it, and only if it is still the decoder's own. The
    // stored description stays, so the next unit with both sets builds a new session.
    if (status == platform::media::kDecompressionInvalidSessionErr && session_ == session) {
      session_->invalidate();
      session_.reset();
    }
    return false;
  }
  if (outputFrame) *outputFrame = std::move(frame);
  return true;
}

void ZVVideoDecoder::handleDecodedFrame(int32_t status, uint32_t infoFlags, const PixelBufferPtr& image, Time pts, Time duration) {
  // Failed pictures are counted as well. Numbering starts at 0, and reset clears it only after the
  // drain, so drained pictures continue the old count.
  const unsigned long count = static_cast<unsigned long>(frameCount_++);
  const int id = static_cast<int>(bufferIdentifier_);
  if (status != 0) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError,
          "buffer id %d - Error decompresssing frame (%lu) size %lu at time: %.3f error: %d infoFlags: %u", id, count,
          static_cast<unsigned long>(bufferLength_), pts.seconds(), status, infoFlags);
    return;
  }
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace,
        "buffer id %d - Success decompresssing frame (%lu) size %lu at time: %.3f duration %.3f error: %d infoFlags: %u", id,
        count, static_cast<unsigned long>(bufferLength_), pts.seconds(), duration.seconds(), 0, infoFlags);
  if (!image || !pendingOutput_) return;
  // The image description is reused from picture to picture and rebuilt only when one no longer
  // matches it.
  if (!imageDescription_ || !imageDescription_->matchesImageBuffer(*image)) {
    imageDescription_ = VideoFormatDescription::createForImageBuffer(*image);
  }
  // The times come from the session, not from the unit being decoded, so a reordered picture keeps
  // its own PTS.
  SampleTimingInfo timing{duration, pts, Time::invalid()};
  SampleBufferPtr frame = SampleBuffer::createReadyWithImageBuffer(image, imageDescription_, timing);
  if (frame) *pendingOutput_ = std::move(frame);
}

void ZVVideoDecoder::outputSampleBuffer(const SampleBufferPtr& sampleBuffer) {
  ZV_DCHECK_ON(processingQueue_);
  // Outputs are called in turn with the same sample buffer, and a slow one delays the units still
  // queued.
  outputs_.deliver([&](const auto& outputs) {
    for (const ZVVideoDecoderOutputPtr& output : outputs) output->videoDecoder(*this, sampleBuffer);
  });
}
