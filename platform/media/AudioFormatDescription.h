#pragma once
// What a compressed audio sample holds, in the manner of CMAudioFormatDescription: the codec, its
// rate and channels and the codec's own set-up bytes (its "magic cookie"), enough for a muxer to
// store the samples again without decoding them. Immutable; any thread.

#include <cstdint>
#include <memory>

#include "platform/foundation/Bytes.h"

namespace platform::media {

class AudioFormatDescription;
using AudioFormatDescriptionPtr = std::shared_ptr<const AudioFormatDescription>;

struct AudioStreamFacts {
  // libavcodec's codec number and the container's tag for it (0 when it has none).
  int32_t codecID = 0;
  uint32_t codecTag = 0;
  int32_t sampleRate = 0;
  int32_t channelCount = 0;
  // Channel mask (bit per speaker position); 0 when the order is unspecified.
  uint64_t channelMask = 0;
  // Samples per packet when fixed, else 0.
  int32_t framesPerPacket = 0;
  int32_t bytesPerPacket = 0;
  int64_t bitRate = 0;
  int32_t bitsPerCodedSample = 0;
  int32_t initialPadding = 0;
  Bytes magicCookie;
};

class AudioFormatDescription {
 public:
  explicit AudioFormatDescription(AudioStreamFacts facts) : facts_(std::move(facts)) {}
  static AudioFormatDescriptionPtr create(AudioStreamFacts facts) {
    return std::make_shared<const AudioFormatDescription>(std::move(facts));
  }
  const AudioStreamFacts& facts() const { return facts_; }

 private:
  AudioStreamFacts facts_;
};

}  // namespace platform::media
