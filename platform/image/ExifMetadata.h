#pragma once
// The exposure a still's EXIF block records, through libexif: the exposure time in seconds and
// the ISO speed. Read from a whole JPEG file (its APP1 segment) or from a bare EXIF block. The
// bytes come from outside: a missing, broken or odd block gives none for what can't be read.
// Stateless reading; the value is plain.

#include <cstdint>
#include <optional>

#include "platform/foundation/Bytes.h"

namespace platform::image {

struct ExifMetadata {
  // Seconds; none when absent, zero or not a positive rational.
  std::optional<double> exposureTime;
  // The first ISO speed rating; none when absent.
  std::optional<uint32_t> iso;

  // None when the bytes hold no EXIF block at all.
  static std::optional<ExifMetadata> read(ByteView bytes);
};

}  // namespace platform::image
