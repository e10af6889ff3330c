/*
 * Builds samples from compressed data or a decoded image and keeps their attachments. Each factory
 * checks its arguments before it makes anything: a failure returns null with an error code in
 * status, a success writes 0 there, and a null status is skipped. Attachments live in a plain
 * vector searched by key, which setAttachment keeps free of duplicate keys.
 */
#include "platform/media/SampleBuffer.h"

#include <algorithm>

namespace platform::media {

SampleBufferPtr SampleBuffer::create(BlockBufferPtr dataBuffer, VideoFormatDescriptionPtr formatDescription,
                                     int64_t numSamples, std::span<const SampleTimingInfo> timing,
                                     std::span<const size_t> sampleSizes, int32_t* status) {
  auto fail = [&](int32_t code) -> SampleBufferPtr {
    if (status) *status = code;
    return nullptr;
  };
  if (!dataBuffer || numSamples <= 0) return fail(kSampleBufferRequiredParameterMissingErr);
  // One timing entry applies to every sample; more than one must be one per sample.
  if (timing.size() > 1 && static_cast<int64_t>(timing.size()) != numSamples) return fail(kSampleBufferInvalidEntryCountErr);
  // A single size entry holds for every sample, so the product must match the data exactly: 4
  // samples of 100 bytes need a block of 400.
  if (sampleSizes.size() == 1 && static_cast<uint64_t>(numSamples) * sampleSizes[0] != dataBuffer->dataLength()) {
    return fail(kSampleBufferInvalidEntryCountErr);
  }
  if (sampleSizes.size() > 1 && static_cast<int64_t>(sampleSizes.size()) != numSamples) {
    return fail(kSampleBufferInvalidEntryCountErr);
  }
  if (status) *status = 0;
  // The sample stores one timing entry, the first; without any, its times read as invalid. The
  // sizes serve the checks above and are not stored.
  const SampleTimingInfo first = timing.empty() ? SampleTimingInfo::invalid() : timing[0];
  return std::make_shared<SampleBuffer>(std::move(dataBuffer), nullptr, std::move(formatDescription), numSamples, first);
}

SampleBufferPtr SampleBuffer::createReadyWithImageBuffer(PixelBufferPtr imageBuffer, VideoFormatDescriptionPtr formatDescription,
                                                         const SampleTimingInfo& timing, int32_t* status) {
  if (!imageBuffer || !formatDescription) {
    if (status) *status = kSampleBufferRequiredParameterMissingErr;
    return nullptr;
  }
  // Both pointers are dereferenced here, so the null check has to come first.
  if (!formatDescription->matchesImageBuffer(*imageBuffer)) {
    if (status) *status = kSampleBufferInvalidMediaFormatErr;
    return nullptr;
  }
  if (status) *status = 0;
  return std::make_shared<SampleBuffer>(nullptr, std::move(imageBuffer), std::move(formatDescription), 1, timing);
}

SampleBufferPtr SampleBuffer::createAudio(BlockBufferPtr dataBuffer, AudioFormatDescriptionPtr formatDescription,
                                          const SampleTimingInfo& timing, int32_t* status) {
  if (!dataBuffer || !formatDescription) {
    if (status) *status = kSampleBufferRequiredParameterMissingErr;
    return nullptr;
  }
  if (status) *status = 0;
  auto sample = std::make_shared<SampleBuffer>(std::move(dataBuffer), nullptr, nullptr, 1, timing);
  // The constructor takes only a video description, so the audio one is set afterwards and
  // formatDescription() stays null on audio samples.
  sample->audioFormatDescription_ = std::move(formatDescription);
  return sample;
}

void SampleBuffer::setAttachment(std::string_view key, Value value, AttachmentMode mode) {
  // Replacing in place keeps one entry per key, which lets attachment() stop at its first match.
  for (Attachment& a : attachments_) {
    if (a.key == key) {
      a.value = std::move(value);
      a.mode = mode;
      return;
    }
  }
  attachments_.push_back(Attachment{std::string(key), std::move(value), mode});
}

void SampleBuffer::setAttachments(const Value& attachments, AttachmentMode mode) {
  const Dictionary* entries = attachments.dictionaryPtr();
  if (!entries) return;
  for (const auto& [key, value] : *entries) {
    // An entry whose key is not a string is skipped while the others are still set. Attachments
    // already there under other keys stay.
    if (key.isString()) setAttachment(key.string(), value, mode);
  }
}

const Value* SampleBuffer::attachment(std::string_view key, AttachmentMode* mode) const {
  for (const Attachment& a : attachments_) {
    if (a.key == key) {
      if (mode) *mode = a.mode;
      // Points into the vector, so the pointer holds only until an attachment is added or removed;
      // replacing the value under this key changes what it points to.
      return &a.value;
    }
  }
  return nullptr;
}

void SampleBuffer::removeAttachment(std::string_view key) {
  std::erase_if(attachments_, [&](const Attachment& a) { return a.key == key; });
}

}  // namespace platform::media
