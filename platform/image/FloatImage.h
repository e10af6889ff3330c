#pragma once
// An image of float RGBA pixels held in memory, made eagerly (each filter step computes all of
// its pixels), in the manner of an image of a filter graph: it has an extent in a plane whose
// origin cropping keeps, so a cropped image still says where it came from. Rows run top to
// bottom. Values are nominally 0 … 1 and kept unclamped until they are turned into bytes.
// A plain value; any thread, one writer at a time.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::image {

struct Extent {
  int64_t x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Extent&) const = default;
};

// The byte order of four-byte pixels: R, G, B, A (or a skipped fourth byte), or the fourth byte
// first (A or skipped, then R, G, B).
enum class ByteOrder { RGBX, XRGB };

class FloatImage {
 public:
  // The empty image.
  FloatImage() = default;
  // Zeros over the extent; an empty extent gives the empty image.
  explicit FloatImage(Extent extent);

  // From 8-bit pixels of four bytes each, rows `bytesPerRow` apart; the fourth byte becomes
  // alpha, or 1 when `skipLast` (an RGBX buffer whose fourth byte means nothing). Empty when the
  // view is too short for the size.
  static FloatImage fromBytes(std::span<const uint8_t> pixels, int64_t width, int64_t height, size_t bytesPerRow,
                              ByteOrder order = ByteOrder::RGBX, bool skipLast = false);

  bool empty() const { return extent_.empty(); }
  const Extent& extent() const { return extent_; }
  int64_t width() const { return extent_.width; }
  int64_t height() const { return extent_.height; }
  // Four floats per pixel; row r is the r-th from the top of the extent.
  float* row(int64_t r) { return pixels_.data() + static_cast<size_t>(r * extent_.width * 4); }
  const float* row(int64_t r) const { return pixels_.data() + static_cast<size_t>(r * extent_.width * 4); }
  std::span<const float> pixels() const { return pixels_; }

  // The part inside `rect` (in extent coordinates), keeping those coordinates; empty when they
  // do not meet.
  FloatImage cropped(Extent rect) const;
  // Turned upside down in place within its extent (orientation "mirrored vertically").
  FloatImage mirroredVertically() const;
  // The same pixels with the extent's origin at `x`, `y`.
  FloatImage translatedTo(int64_t x, int64_t y) const;

  // Rounded and clamped to 0 … 255 into rows `bytesPerRow` apart; false when `out` is too short.
  bool toBytes(std::span<uint8_t> out, size_t bytesPerRow, ByteOrder order = ByteOrder::RGBX) const;

 private:
  Extent extent_;
  std::vector<float> pixels_;
};

}  // namespace platform::image
