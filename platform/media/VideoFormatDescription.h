#pragma once
// What a video sample holds, in the manner of CMVideoFormatDescription: the codec or pixel format,
// the picture size where it is known, and for H.264 the parameter sets and the size of the NAL
// length fields in the sample data. Immutable; any thread.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/media/FourCharCode.h"
#include "platform/media/PixelBuffer.h"

namespace platform::media {

struct VideoDimensions {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const VideoDimensions&, const VideoDimensions&) = default;
};

class VideoFormatDescription;
using VideoFormatDescriptionPtr = std::shared_ptr<const VideoFormatDescription>;

class VideoFormatDescription {
 public:
  enum class MediaType { CompressedVideo, Image };

  // An H.264 description from a sequence parameter set followed by one or more picture parameter
  // sets (whole NAL units, header byte first), for samples whose NAL units are prefixed by
  // big-endian lengths of `nalUnitHeaderLength` bytes (1, 2 or 4). None, with
  // kFormatDescriptionInvalidParameterErr, when the sets are fewer than two, empty, not an SPS
  // then PPSs, or the length size is another. Its dimensions are 0 × 0: the decoder learns the
  // picture size, and the images it makes carry it.
  static VideoFormatDescriptionPtr createFromH264ParameterSets(std::span<const ByteView> parameterSets,
                                                               int nalUnitHeaderLength, int32_t* status = nullptr);
  // A description of what an image holds: its pixel format and size.
  static VideoFormatDescriptionPtr createForImageBuffer(const PixelBuffer& image);

  MediaType mediaType() const { return mediaType_; }
  // 'avc1' for H.264; the pixel format for an image.
  FourCharCode mediaSubType() const { return subType_; }
  VideoDimensions dimensions() const { return dimensions_; }
  const std::vector<Bytes>& parameterSets() const { return parameterSets_; }
  int nalUnitHeaderLength() const { return nalUnitHeaderLength_; }

  // Whether an image still matches a description made for an earlier one.
  bool matchesImageBuffer(const PixelBuffer& image) const;

  // Same type, format, size, length-field size and parameter sets.
  bool equals(const VideoFormatDescription& other) const;

 private:
  VideoFormatDescription(MediaType mediaType, FourCharCode subType, VideoDimensions dimensions,
                         std::vector<Bytes> parameterSets, int nalUnitHeaderLength)
      : mediaType_(mediaType), subType_(subType), dimensions_(dimensions), parameterSets_(std::move(parameterSets)),
        nalUnitHeaderLength_(nalUnitHeaderLength) {}

  MediaType mediaType_;
  FourCharCode subType_;
  VideoDimensions dimensions_;
  std::vector<Bytes> parameterSets_;
  int nalUnitHeaderLength_;
};

inline constexpr int32_t kFormatDescriptionInvalidParameterErr = -12710;

}  // namespace platform::media
