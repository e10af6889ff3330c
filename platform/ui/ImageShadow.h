#pragma once
// A drop shadow drawn under an image: its colour, blur and offset (x right, y up). The shadowed
// image is padded by |2·blur + 2·offset| on each axis, half on each side, and the picture sits
// in the middle of the padding. The blur is a Gaussian reaching `blurSize` pixels (three standard
// deviations), so a shadow offset away from the picture fits in the padding on that side. A value
// type.

#include <memory>

#include "platform/image/BitmapImage.h"
#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform {

struct ImageShadow {
  Color color = Color::black();
  double blurSize = 0;
  double offsetX = 0;
  double offsetY = 0;
  bool operator==(const ImageShadow&) const = default;

  // The padding on both axes, each split evenly between the two sides.
  Size padding() const;
  // The size of the shadowed image of a picture of `size`, cut to whole numbers.
  Size paddedSize(Size size) const;
  // The picture (grey, RGB or RGBA) drawn over its shadow in a new RGBA image, straight alpha,
  // top row first; none when a value is not finite or the padded image would be too large.
  std::shared_ptr<image::BitmapImage> draw(const image::BitmapImage& picture) const;
};

}  // namespace platform
