#pragma once
// A decoded image of 8-bit samples: width and height in pixels, 1 (grey), 3 (RGB) or 4 (RGBA)
// samples per pixel, rows of bytesPerRow() bytes (at least width × samples), top row first. A
// plain value: any thread, one writer at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::image {

class BitmapImage {
 public:
  // None when a side is zero, the sample count is not 1, 3 or 4, the rows are shorter than a
  // pixel row, or the image would not fit in memory.
  static std::shared_ptr<BitmapImage> make(uint32_t width, uint32_t height, uint32_t samplesPerPixel,
                                           size_t bytesPerRow = 0);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  uint32_t samplesPerPixel() const { return samplesPerPixel_; }
  size_t bytesPerRow() const { return bytesPerRow_; }

  std::span<uint8_t> pixels() { return pixels_; }
  std::span<const uint8_t> pixels() const { return pixels_; }
  std::span<uint8_t> row(uint32_t y) { return std::span<uint8_t>(pixels_).subspan(y * bytesPerRow_, bytesPerRow_); }
  std::span<const uint8_t> row(uint32_t y) const {
    return std::span<const uint8_t>(pixels_).subspan(y * bytesPerRow_, bytesPerRow_);
  }

  // A new image turned a quarter turn, clockwise or not: width and height swap.
  std::shared_ptr<BitmapImage> rotated90(bool clockwise) const;

 private:
  BitmapImage(uint32_t width, uint32_t height, uint32_t samplesPerPixel, size_t bytesPerRow)
      : width_(width), height_(height), samplesPerPixel_(samplesPerPixel), bytesPerRow_(bytesPerRow),
        pixels_(bytesPerRow * height) {}

  uint32_t width_;
  uint32_t height_;
  uint32_t samplesPerPixel_;
  size_t bytesPerRow_;
  std::vector<uint8_t> pixels_;
};

}  // namespace platform::image
