#pragma once
// Writes images as 8-bit PNG files through libpng: grey, RGB or RGBA as they are. The file is
// written beside its final name and renamed into place. Stateless: any thread.

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/foundation/Error.h"
#include "platform/image/BitmapImage.h"

namespace platform::image {

inline constexpr std::string_view kPNGEncoderErrorDomain = "PNGEncoder";
inline constexpr int64_t kPNGEncoderErrorCannotCreate = 1;
inline constexpr int64_t kPNGEncoderErrorCannotWrite = 2;

class PNGEncoder {
 public:
  static ErrorPtr writeToFile(const BitmapImage& image, const std::filesystem::path& path);
};

}  // namespace platform::image
