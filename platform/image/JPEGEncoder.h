#pragma once
// Writes stills as baseline JPEG files through libjpeg-turbo, optionally with one APP1 segment
// (an XMP packet, say) right after the JFIF header. The file is written beside its final
// name and renamed into place, so a failure never leaves half a file under that name.
// Stateless: any thread.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/image/BitmapImage.h"

namespace platform::image {

inline constexpr std::string_view kJPEGEncoderErrorDomain = "JPEGEncoder";
inline constexpr int64_t kJPEGEncoderErrorCannotCreate = 1;
inline constexpr int64_t kJPEGEncoderErrorCannotWrite = 2;

class JPEGEncoder {
 public:
  // `app1` is the segment's payload (without marker and length), at most 65533 bytes; empty for
  // none. Quality 1 … 100. Grey images stay grey; alpha is dropped.
  static ErrorPtr writeToFile(const BitmapImage& image, const std::filesystem::path& path, int quality = 90,
                              std::span<const uint8_t> app1 = {});
};

}  // namespace platform::image
