#pragma once
// A bitmap drawing context of 8 bits per component and four bytes per pixel whose fourth byte is
// skipped, last (R, G, B, X) or first (X, R, G, B), over memory of its own or the caller's (a
// pixel buffer's, say). Images are drawn scaled into a rectangle with an area average, so a
// thumbnail keeps detail rather than picking every n-th pixel. One thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/image/BitmapImage.h"
#include "platform/image/FloatImage.h"

namespace platform::image {

class BitmapContext {
 public:
  // Over memory of its own, rows packed; none for a zero side or a size too large to allocate.
  static std::unique_ptr<BitmapContext> create(uint32_t width, uint32_t height, ByteOrder order);
  // Over `data`, which must hold `height` rows of `bytesPerRow` bytes and outlive the context;
  // none for null data, a zero side or rows shorter than a pixel row.
  static std::unique_ptr<BitmapContext> createWithData(uint8_t* data, uint32_t width, uint32_t height,
                                                       size_t bytesPerRow, ByteOrder order);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  size_t bytesPerRow() const { return bytesPerRow_; }
  ByteOrder byteOrder() const { return order_; }
  uint8_t* data() { return data_; }

  // Draws `image` (grey, RGB or RGBA; alpha is dropped, as a context without alpha does) scaled
  // into the rectangle at (x, y) of width × height, top-left origin, clipped to the context.
  void drawImage(const BitmapImage& image, int64_t x, int64_t y, int64_t width, int64_t height);
  // The pixels as an RGBA image (alpha 255).
  std::shared_ptr<BitmapImage> makeImage() const;

 private:
  BitmapContext(uint8_t* data, uint32_t width, uint32_t height, size_t bytesPerRow, ByteOrder order)
      : data_(data), width_(width), height_(height), bytesPerRow_(bytesPerRow), order_(order) {}

  std::vector<uint8_t> owned_;
  uint8_t* data_;
  uint32_t width_, height_;
  size_t bytesPerRow_;
  ByteOrder order_;
};

}  // namespace platform::image
