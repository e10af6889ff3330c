#pragma once
// One media sample with its timing, in the manner of CMSampleBuffer: either compressed data in a
// block buffer (with the format description that says how to read it, possibly none) or a decoded
// image, plus attachments (key and value, each propagating to what is made from the sample or
// not). Made ready; its data and timing do not change afterwards. Attachments may be set by the
// one thread that holds the sample before it hands it on; after that it is read-only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/media/AudioFormatDescription.h"
#include "platform/media/BlockBuffer.h"
#include "platform/media/PixelBuffer.h"
#include "platform/media/Time.h"
#include "platform/media/VideoFormatDescription.h"

namespace platform::media {

struct SampleTimingInfo {
  Time duration;
  Time presentationTimeStamp;
  Time decodeTimeStamp;

  static constexpr SampleTimingInfo invalid() { return SampleTimingInfo{}; }
};

enum class AttachmentMode { ShouldNotPropagate = 0, ShouldPropagate = 1 };

class SampleBuffer;
using SampleBufferPtr = std::shared_ptr<SampleBuffer>;

class SampleBuffer {
 public:
  // A ready sample of `numSamples` samples over `dataBuffer`, with one timing entry for all of
  // them (or none) and one size entry (or none). None, with kSampleBufferRequiredParameterMissingErr,
  // without a data buffer or with no samples, or with kSampleBufferInvalidEntryCountErr when a
  // single size entry does not cover the data.
  static SampleBufferPtr create(BlockBufferPtr dataBuffer, VideoFormatDescriptionPtr formatDescription, int64_t numSamples,
                                std::span<const SampleTimingInfo> timing, std::span<const size_t> sampleSizes,
                                int32_t* status = nullptr);
  // A ready sample around a decoded image and the description made for it. None, with
  // kSampleBufferRequiredParameterMissingErr, without the image or the description, or with
  // kSampleBufferInvalidMediaFormatErr when the description does not match the image.
  static SampleBufferPtr createReadyWithImageBuffer(PixelBufferPtr imageBuffer, VideoFormatDescriptionPtr formatDescription,
                                                    const SampleTimingInfo& timing, int32_t* status = nullptr);

  // A ready compressed audio sample (one packet of the codec) over `dataBuffer`. None, with
  // kSampleBufferRequiredParameterMissingErr, without data or a description.
  static SampleBufferPtr createAudio(BlockBufferPtr dataBuffer, AudioFormatDescriptionPtr formatDescription,
                                     const SampleTimingInfo& timing, int32_t* status = nullptr);

  const BlockBufferPtr& dataBuffer() const { return dataBuffer_; }
  const PixelBufferPtr& imageBuffer() const { return imageBuffer_; }
  const VideoFormatDescriptionPtr& formatDescription() const { return formatDescription_; }
  // Set on audio samples only.
  const AudioFormatDescriptionPtr& audioFormatDescription() const { return audioFormatDescription_; }
  int64_t numSamples() const { return numSamples_; }
  size_t totalSampleSize() const { return dataBuffer_ ? dataBuffer_->dataLength() : 0; }

  // The first sample's times; invalid when the sample has no timing. The duration is the whole
  // sample's.
  Time presentationTimeStamp() const { return timing_.presentationTimeStamp; }
  Time decodeTimeStamp() const { return timing_.decodeTimeStamp; }
  Time duration() const { return timing_.duration; }
  // The presentation time plus the duration, invalid when either is.
  Time outputEndTime() const { return timing_.presentationTimeStamp + timing_.duration; }

  // Sets or replaces one attachment.
  void setAttachment(std::string_view key, Value value, AttachmentMode mode);
  // Sets each entry of a dictionary as an attachment (CMSetAttachments); anything but a
  // dictionary with string keys sets nothing.
  void setAttachments(const Value& attachments, AttachmentMode mode);
  // The attachment under `key`, or null; `mode` receives its mode when found.
  const Value* attachment(std::string_view key, AttachmentMode* mode = nullptr) const;
  void removeAttachment(std::string_view key);

  SampleBuffer(BlockBufferPtr dataBuffer, PixelBufferPtr imageBuffer, VideoFormatDescriptionPtr formatDescription,
               int64_t numSamples, const SampleTimingInfo& timing)
      : dataBuffer_(std::move(dataBuffer)), imageBuffer_(std::move(imageBuffer)),
        formatDescription_(std::move(formatDescription)), numSamples_(numSamples), timing_(timing) {}

 private:
  struct Attachment {
    std::string key;
    Value value;
    AttachmentMode mode;
  };

  BlockBufferPtr dataBuffer_;
  PixelBufferPtr imageBuffer_;
  VideoFormatDescriptionPtr formatDescription_;
  AudioFormatDescriptionPtr audioFormatDescription_;
  int64_t numSamples_;
  SampleTimingInfo timing_;
  std::vector<Attachment> attachments_;
};

inline constexpr int32_t kSampleBufferAllocationFailedErr = -12730;
inline constexpr int32_t kSampleBufferRequiredParameterMissingErr = -12731;
inline constexpr int32_t kSampleBufferInvalidEntryCountErr = -12737;
inline constexpr int32_t kSampleBufferInvalidMediaFormatErr = -12743;

}  // namespace platform::media
