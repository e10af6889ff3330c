/*
 * Renders a picture over a blurred, offset and coloured silhouette of itself. draw sizes a padded
 * canvas, copies the picture's alpha into a float plane at the shadow's position and blurs that
 * plane with a row pass and a column pass. It then composites the picture over the shadow in
 * premultiplied form and stores the result as RGBA bytes with the premultiplication undone.
 */
#include "platform/ui/ImageShadow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// One pass of a normalised Gaussian along rows (`stride` 1) or columns (`stride` the width).
void blurPass(std::vector<float>& plane, int width, int height, bool alongRows, const std::vector<float>& kernel) {
  const int radius = static_cast<int>(kernel.size() / 2);
  const int lines = alongRows ? height : width, length = alongRows ? width : height;
  const int step = alongRows ? 1 : width;
  // Sums collect in a separate line, since writing them in place would feed blurred samples into
  // the sums that follow.
  std::vector<float> line(static_cast<size_t>(length));
  for (int l = 0; l < lines; ++l) {
    float* start = plane.data() + (alongRows ? static_cast<size_t>(l) * width : static_cast<size_t>(l));
    for (int i = 0; i < length; ++i) {
      float sum = 0;
      for (int k = -radius; k <= radius; ++k) {
        const int j = i + k;
        // Samples beyond either end count as zero, so the shadow fades towards the canvas edge.
        if (j >= 0 && j < length) sum += kernel[static_cast<size_t>(k + radius)] * start[static_cast<ptrdiff_t>(j) * step];
      }
      line[static_cast<size_t>(i)] = sum;
    }
    for (int i = 0; i < length; ++i) start[static_cast<ptrdiff_t>(i) * step] = line[static_cast<size_t>(i)];
  }
}

// Treats `reach` as three sigmas: a reach of 3 gives radius 3, sigma 1 and seven weights. Below 1
// the single weight means no blur, and draw skips both passes.
std::vector<float> gaussian(double reach) {
  const int radius = static_cast<int>(std::floor(reach));
  if (radius < 1) return {1.0f};
  const double sigma = reach / 3;
  std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
  double total = 0;
  for (int k = -radius; k <= radius; ++k) total += kernel[static_cast<size_t>(k + radius)] = static_cast<float>(std::exp(-k * k / (2 * sigma * sigma)));
  // Weights that add up to one keep the inside of a solid shadow at its full opacity.
  for (float& w : kernel) w = static_cast<float>(w / total);
  return kernel;
}

}  // namespace

// With blurSize 4 and offsetX 3 the canvas gains 2*4 + 2*3 = 14 columns. draw puts the picture 7
// columns in and the shadow 10 in, which leaves 4 columns at the right for the blur.
Size ImageShadow::padding() const {
  return {std::abs(2 * blurSize + 2 * offsetX), std::abs(2 * blurSize + 2 * offsetY)};
}

Size ImageShadow::paddedSize(Size size) const {
  const Size pad = padding();
  return {std::trunc(size.width + pad.width), std::trunc(size.height + pad.height)};
}

std::shared_ptr<image::BitmapImage> ImageShadow::draw(const image::BitmapImage& picture) const {
  // NaN or infinity must be stopped here, because the conversions to integers below have no
  // defined result for them.
  for (double v : {blurSize, offsetX, offsetY, color.red, color.green, color.blue, color.alpha})
    if (!std::isfinite(v)) return nullptr;
  const Size pad = padding();
  const Size size = paddedSize({double(picture.width()), double(picture.height())});
  // Checked while still in double, before the narrowing to uint32_t and the plane allocation that
  // depend on it.
  if (size.width > 65535 || size.height > 65535) return nullptr;
  auto result = image::BitmapImage::make(static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height), 4);
  if (!result) return nullptr;
  const int width = static_cast<int>(result->width()), height = static_cast<int>(result->height());
  // The picture's top-left corner; the shadow's, moved by the offset (rows run down).
  const int left = static_cast<int>(std::floor(pad.width / 2)), top = static_cast<int>(std::floor(pad.height / 2));
  const int shadowLeft = left + static_cast<int>(std::lround(offsetX));
  // Subtracted because a positive offsetY moves the shadow up, towards smaller row numbers.
  const int shadowTop = top - static_cast<int>(std::lround(offsetY));

  const uint32_t n = picture.samplesPerPixel();
  // Only four-sample pictures supply alpha; others count as opaque, so their silhouette is a full
  // rectangle.
  auto alphaAt = [&](uint32_t x, uint32_t y) { return n == 4 ? picture.row(y)[x * 4 + 3] / 255.0f : 1.0f; };
  std::vector<float> shadow(static_cast<size_t>(width) * height, 0.0f);
  for (uint32_t y = 0; y < picture.height(); ++y)
    for (uint32_t x = 0; x < picture.width(); ++x) {
      const int sx = shadowLeft + static_cast<int>(x), sy = shadowTop + static_cast<int>(y);
      // Silhouette samples that the offset pushes off the canvas are dropped.
      if (sx >= 0 && sx < width && sy >= 0 && sy < height) shadow[static_cast<size_t>(sy) * width + sx] = alphaAt(x, y);
    }
  const auto kernel = gaussian(std::max(0.0, blurSize));
  if (kernel.size() > 1) {
    blurPass(shadow, width, height, true, kernel);
    blurPass(shadow, width, height, false, kernel);
  }

  const float shadowRGB[3] = {static_cast<float>(std::clamp(color.red, 0.0, 1.0)),
                              static_cast<float>(std::clamp(color.green, 0.0, 1.0)),
                              static_cast<float>(std::clamp(color.blue, 0.0, 1.0))};
  const float shadowAlpha = static_cast<float>(std::clamp(color.alpha, 0.0, 1.0));
  for (int y = 0; y < height; ++y) {
    uint8_t* out = result->row(static_cast<uint32_t>(y)).data();
    for (int x = 0; x < width; ++x) {
      // Premultiplied: the shadow, then the picture over it.
      const float sa = std::clamp(shadow[static_cast<size_t>(y) * width + x], 0.0f, 1.0f) * shadowAlpha;
      float rgb[3] = {shadowRGB[0] * sa, shadowRGB[1] * sa, shadowRGB[2] * sa};
      float a = sa;
      const int px = x - left, py = y - top;
      if (px >= 0 && py >= 0 && px < static_cast<int>(picture.width()) && py < static_cast<int>(picture.height())) {
        const uint8_t* in = picture.row(static_cast<uint32_t>(py)).data() + static_cast<size_t>(px) * n;
        const float pa = alphaAt(static_cast<uint32_t>(px), static_cast<uint32_t>(py));
        // A single-sample picture repeats its grey value in all three channels.
        for (int c = 0; c < 3; ++c) rgb[c] = (n == 1 ? in[0] : in[c]) / 255.0f * pa + rgb[c] * (1 - pa);
        a = pa + a * (1 - pa);
      }
      // Divides the alpha back out: a premultiplied red of 0.5 at alpha 0.5 is stored as 255.
      // Fully transparent pixels get zero, which avoids dividing by zero, and the min stops
      // rounding error from overflowing the byte.
      for (int c = 0; c < 3; ++c) out[x * 4 + c] = a > 0 ? static_cast<uint8_t>(std::lround(std::min(1.0f, rgb[c] / a) * 255)) : 0;
      out[x * 4 + 3] = static_cast<uint8_t>(std::lround(a * 255));
    }
  }
  return result;
}

}  // namespace platform
