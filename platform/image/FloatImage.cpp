/*
 * Converts between four-byte pixels and rows of four floats in R, G, B, A order, and derives new
 * images by cropping, flipping or moving. An image's extent places it in a wider coordinate space,
 * whereas row() counts from the image's own first row, so methods subtract the origin before
 * touching pixels. Input that can't be used gives an empty image, or false when writing bytes.
 */
#include "platform/image/FloatImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform::image {

namespace {

// The bytes a view of `height` rows needs: every row but the last at its stride.
bool fits(size_t size, int64_t width, int64_t height, size_t bytesPerRow) {
  // This must come first: a height of 0 would make the unsigned stride product below huge. For 3 ×
  // 2 pixels at a stride of 16, 16 + 12 = 28 bytes are enough.
  if (width <= 0 || height <= 0) return false;
  const auto rowBytes = static_cast<size_t>(width) * 4;
  if (bytesPerRow < rowBytes) return false;
  return size >= bytesPerRow * static_cast<size_t>(height - 1) + rowBytes;
}

}  // namespace

FloatImage::FloatImage(Extent extent) {
  // An empty extent is not stored, so the image keeps its default one and no pixels.
  if (extent.empty()) return;
  extent_ = extent;
  pixels_.assign(static_cast<size_t>(extent.width * extent.height * 4), 0.0f);
}

FloatImage FloatImage::fromBytes(std::span<const uint8_t> pixels, int64_t width, int64_t height, size_t bytesPerRow,
                                 ByteOrder order, bool skipLast) {
  if (!fits(pixels.size(), width, height, bytesPerRow)) return {};
  FloatImage image(Extent{0, 0, width, height});
  const int r = order == ByteOrder::RGBX ? 0 : 1, a = order == ByteOrder::RGBX ? 3 : 0;
  constexpr float kScale = 1.0f / 255.0f;
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* src = pixels.data() + static_cast<size_t>(y) * bytesPerRow;
    float* dst = image.row(y);
    for (int64_t x = 0; x < width; ++x, src += 4, dst += 4) {
      dst[0] = src[r] * kScale;
      dst[1] = src[r + 1] * kScale;
      dst[2] = src[r + 2] * kScale;
      // The filler byte may hold anything, so skipLast makes the pixel opaque; in the XRGB order
      // that byte is the first, despite the name.
      dst[3] = skipLast ? 1.0f : src[a] * kScale;
    }
  }
  return image;
}

FloatImage FloatImage::cropped(Extent rect) const {
  // The rectangle is in the extent's coordinates, and the result keeps its place there. An image
  // at (10, 10) of 20 × 20 cropped to (0, 0, 15, 15) becomes 5 × 5 at (10, 10).
  const int64_t x0 = std::max(rect.x, extent_.x), y0 = std::max(rect.y, extent_.y);
  const int64_t x1 = std::min(rect.x + rect.width, extent_.x + extent_.width);
  const int64_t y1 = std::min(rect.y + rect.height, extent_.y + extent_.height);
  if (empty() || rect.empty() || x1 <= x0 || y1 <= y0) return {};
  FloatImage out(Extent{x0, y0, x1 - x0, y1 - y0});
  for (int64_t y = y0; y < y1; ++y)
    std::memcpy(out.row(y - y0), row(y - extent_.y) + (x0 - extent_.x) * 4, static_cast<size_t>(out.width() * 4) * sizeof(float));
  return out;
}

FloatImage FloatImage::mirroredVertically() const {
  // The extent is unchanged: rows swap places inside it, and the image doesn't move.
  FloatImage out(extent_);
  for (int64_t y = 0; y < height(); ++y)
    std::memcpy(out.row(y), row(height() - 1 - y), static_cast<size_t>(width() * 4) * sizeof(float));
  return out;
}

FloatImage FloatImage::translatedTo(int64_t x, int64_t y) const {
  // The pixels are copied as they are; only the origin differs, so later crops select by the new
  // position.
  FloatImage out = *this;
  out.extent_.x = x;
  out.extent_.y = y;
  return out;
}

bool FloatImage::toBytes(std::span<uint8_t> out, size_t bytesPerRow, ByteOrder order) const {
  // An empty image fails this check too, so it reports false with nothing written.
  if (!fits(out.size(), width(), height(), bytesPerRow)) return false;
  const int r = order == ByteOrder::RGBX ? 0 : 1, a = order == ByteOrder::RGBX ? 3 : 0;
  // NaN becomes 0.
  auto byte = [](float v) { return v == v ? static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) : uint8_t{0}; };
  for (int64_t y = 0; y < height(); ++y) {
    const float* src = row(y);
    uint8_t* dst = out.data() + static_cast<size_t>(y) * bytesPerRow;
    for (int64_t x = 0; x < width(); ++x, src += 4, dst += 4) {
      // Clamping comes before rounding, so 1.5 is written as 255 and -0.2 as 0, while 0.5 becomes
      // 127.5 and rounds to 128.
      dst[r] = byte(src[0]);
      dst[r + 1] = byte(src[1]);
      dst[r + 2] = byte(src[2]);
      dst[a] = byte(src[3]);
    }
  }
  return true;
}

}  // namespace platform::image
