/*
 * Scales images into a four-byte-per-pixel buffer and copies that buffer out again as RGBA.
 * Drawing first clips the target rectangle, then works out which source columns feed each
 * destination column, and finally averages those columns over the source rows of each destination
 * row. The byte order comes down to an offset for red and one for the filler byte, so the same
 * loops serve both layouts. Rows are reached through bytesPerRow_, since caller memory may be
 * padded.
 */
#include "platform/image/BitmapContext.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace platform::image {

namespace {

constexpr uint64_t kMaxBytes = uint64_t{1} << 32;

}  // namespace

std::unique_ptr<BitmapContext> BitmapContext::create(uint32_t width, uint32_t height, ByteOrder order) {
  if (width == 0 || height == 0 || uint64_t{width} * height * 4 > kMaxBytes) return nullptr;
  // The context starts with a null pointer because its storage exists only after assign(); if that
  // throws, the unique_ptr releases the half-built context.
  std::unique_ptr<BitmapContext> context(new BitmapContext(nullptr, width, height, size_t{width} * 4, order));
  try {
    context->owned_.assign(size_t{width} * height * 4, 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  context->data_ = context->owned_.data();
  return context;
}

std::unique_ptr<BitmapContext> BitmapContext::createWithData(uint8_t* data, uint32_t width, uint32_t height,
                                                             size_t bytesPerRow, ByteOrder order) {
  if (!data || width == 0 || height == 0 || bytesPerRow < size_t{width} * 4) return nullptr;
  return std::unique_ptr<BitmapContext>(new BitmapContext(data, width, height, bytesPerRow, order));
}

void BitmapContext::drawImage(const BitmapImage& image, int64_t x, int64_t y, int64_t width, int64_t height) {
  if (width <= 0 || height <= 0 || image.width() == 0 || image.height() == 0) return;
  const uint32_t samples = image.samplesPerPixel();
  const double sx = static_cast<double>(image.width()) / static_cast<double>(width);
  const double sy = static_cast<double>(image.height()) / static_cast<double>(height);
  const int r = order_ == ByteOrder::RGBX ? 0 : 1, skip = order_ == ByteOrder::RGBX ? 3 : 0;
  // Only the loop bounds are clipped. Source positions are still measured from the unclipped x, so
  // an image drawn at x = -10 starts with its eleventh destination column instead of being
  // squeezed.
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + width, width_);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(y + height, height_);
  // The source span of each destination column: at least one pixel, so enlarging repeats pixels.
  std::vector<std::pair<uint32_t, uint32_t>> columns;
  for (int64_t dx = x0; dx < x1; ++dx) {
    // Shrinking 10 pixels to 4 gives a step of 2.5: column 0 averages pixels 0 to 2 and column 1
    // pixels 2 to 4, the shared pixel counting fully in both. Capping `first` at the last pixel
    // also keeps the clamp below valid, as its lower bound may not exceed its upper one.
    const auto first = static_cast<uint32_t>(std::min<double>(std::floor((dx - x) * sx), image.width() - 1.0));
    const auto last = static_cast<uint32_t>(std::clamp<double>(std::ceil((dx - x + 1) * sx), first + 1.0, image.width()));
    columns.emplace_back(first, last);
  }
  // One loop per sample count, so the inner loop is a plain sum.
  auto draw = [&]<uint32_t S>() {
    for (int64_t dy = y0; dy < y1; ++dy) {
      const auto top = static_cast<uint32_t>(std::min<double>(std::floor((dy - y) * sy), image.height() - 1.0));
      const auto bottom =
          static_cast<uint32_t>(std::clamp<double>(std::ceil((dy - y + 1) * sy), top + 1.0, image.height()));
      uint8_t* out = data_ + static_cast<size_t>(dy) * bytesPerRow_ + static_cast<size_t>(x0) * 4;
      for (const auto& [first, last] : columns) {
        uint64_t sum[3] = {0, 0, 0};
        for (uint32_t row = top; row < bottom; ++row) {
          const uint8_t* p = image.row(row).data() + size_t{first} * S;
          for (uint32_t x = first; x < last; ++x, p += S) {
            sum[0] += p[0];
            // A fourth sample is stepped over but never read, so transparent pixels weigh as much
            // as opaque ones.
            if constexpr (S >= 3) {
              sum[1] += p[1];
              sum[2] += p[2];
            }
          }
        }
        if constexpr (S == 1) sum[1] = sum[2] = sum[0];
        const uint64_t count = uint64_t{bottom - top} * (last - first);
        // Adding half the count rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3. The
        // count is at least 1 because both spans are non-empty.
        for (int c = 0; c < 3; ++c) out[r + c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
        out[skip] = 255;
        out += 4;
      }
    }
  };
  if (samples == 1)
    draw.template operator()<1>();
  else if (samples == 3)
    draw.template operator()<3>();
  else
    draw.template operator()<4>();
}

std::shared_ptr<BitmapImage> BitmapContext::makeImage() const {
  // make() refuses images above 2^31 bytes while create() allows up to 2^32, so a very large
  // context can be drawn into and still yield no image here.
  auto image = BitmapImage::make(width_, height_, 4);
  if (!image) return nullptr;
  const int r = order_ == ByteOrder::RGBX ? 0 : 1;
  for (uint32_t y = 0; y < height_; ++y) {
    const uint8_t* in = data_ + size_t{y} * bytesPerRow_;
    uint8_t* out = image->row(y).data();
    for (uint32_t x = 0; x < width_; ++x, in += 4, out += 4) {
      out[0] = in[r];
      out[1] = in[r + 1];
      out[2] = in[r + 2];
      out[3] = 255;
    }
  }
  return image;
}

}  // namespace platform::image
