/*
 * Builds and compares descriptions of video samples, made either from H.264 parameter sets or from
 * an image's pixel format and size. The H.264 path checks the sets, then copies them; the image
 * path takes its values straight from the buffer. Both end in the private constructor and hand out
 * a pointer to const, so a description stays fixed once made.
 */
#include "platform/media/VideoFormatDescription.h"

namespace platform::media {

namespace {
constexpr uint8_t kNalTypeSPS = 7;
constexpr uint8_t kNalTypePPS = 8;
}  // namespace

VideoFormatDescriptionPtr VideoFormatDescription::createFromH264ParameterSets(std::span<const ByteView> parameterSets,
                                                                              int nalUnitHeaderLength, int32_t* status) {
  auto fail = [&]() -> VideoFormatDescriptionPtr {
    if (status) *status = kFormatDescriptionInvalidParameterErr;
    return nullptr;
  };
  if (parameterSets.size() < 2) return fail();
  if (nalUnitHeaderLength != 1 && nalUnitHeaderLength != 2 && nalUnitHeaderLength != 4) return fail();
  std::vector<Bytes> sets;
  sets.reserve(parameterSets.size());
  for (size_t i = 0; i < parameterSets.size(); ++i) {
    const ByteView set = parameterSets[i];
    // An SPS needs its header and the three profile and level bytes the decoder configuration
    // record repeats; every set must fit a 16-bit length there.
    if (set.empty() || set.size() > 0xFFFF) return fail();
    // The low five bits of a NAL unit's first byte are its type: 0x67 & 0x1F is 7, an SPS, and
    // 0x68 & 0x1F is 8, a PPS.
    const uint8_t type = set[0] & 0x1F;
    if (i == 0 ? (type != kNalTypeSPS || set.size() < 4) : type != kNalTypePPS) return fail();
    // Copied, so the caller's buffers may go once this returns.
    sets.emplace_back(set.begin(), set.end());
  }
  if (status) *status = 0;
  // The private constructor rules out make_shared.
  return VideoFormatDescriptionPtr(new VideoFormatDescription(MediaType::CompressedVideo, kVideoCodecTypeH264, {},
                                                              std::move(sets), nalUnitHeaderLength));
}

VideoFormatDescriptionPtr VideoFormatDescription::createForImageBuffer(const PixelBuffer& image) {
  return VideoFormatDescriptionPtr(new VideoFormatDescription(
      MediaType::Image, image.pixelFormatType(), VideoDimensions{image.width(), image.height()}, {}, 0));
}

bool VideoFormatDescription::matchesImageBuffer(const PixelBuffer& image) const {
  // A compressed description never matches an image, whatever its size.
  return mediaType_ == MediaType::Image && subType_ == image.pixelFormatType() &&
         dimensions_ == VideoDimensions{image.width(), image.height()};
}

bool VideoFormatDescription::equals(const VideoFormatDescription& other) const {
  return mediaType_ == other.mediaType_ && subType_ == other.subType_ && dimensions_ == other.dimensions_ &&
         nalUnitHeaderLength_ == other.nalUnitHeaderLength_ && parameterSets_ == other.parameterSets_;
}

}  // namespace platform::media
