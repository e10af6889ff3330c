#include "platform/image/BitmapImage.h"

#include <cstring>

namespace platform::image {

namespace {
// A camera still is far below this; a header claiming more is refused rather than allocated.
constexpr uint64_t kMaxBytes = uint64_t{1} << 31;
}  // namespace

std::shared_ptr<BitmapImage> BitmapImage::make(uint32_t width, uint32_t height, uint32_t samplesPerPixel,
                                               size_t bytesPerRow) {
  if (width == 0 || height == 0) return nullptr;
  if (samplesPerPixel != 1 && samplesPerPixel != 3 && samplesPerPixel != 4) return nullptr;
  const uint64_t packed = uint64_t{width} * samplesPerPixel;
  if (bytesPerRow == 0) bytesPerRow = packed;
  if (bytesPerRow < packed) return nullptr;
  if (static_cast<uint64_t>(bytesPerRow) * height > kMaxBytes) return nullptr;
  return std::shared_ptr<BitmapImage>(new BitmapImage(width, height, samplesPerPixel, bytesPerRow));
}

std::shared_ptr<BitmapImage> BitmapImage::rotated90(bool clockwise) const {
  auto result = make(height_, width_, samplesPerPixel_);
  if (!result) return nullptr;
  const uint32_t n = samplesPerPixel_;
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* source = pixels_.data() + y * bytesPerRow_;
    // Source row y becomes destination column (height − 1 − y) clockwise, column y otherwise.
    const uint32_t column = clockwise ? height_ - 1 - y : y;
    for (uint32_t x = 0; x < width_; ++x) {
      const uint32_t destinationRow = clockwise ? x : width_ - 1 - x;
      std::memcpy(result->pixels_.data() + destinationRow * result->bytesPerRow_ + column * n, source + x * n, n);
    }
  }
  return result;
}

}  // namespace platform::image
