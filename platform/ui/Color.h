#pragma once
// An opaque or translucent colour in device RGB, components 0..1. A value type.

namespace platform {

struct Color {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;
  bool operator==(const Color&) const = default;

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }
  // From 0..255 components, as design tables give them.
  static constexpr Color rgb255(double r, double g, double b) { return {r / 255.0, g / 255.0, b / 255.0, 1}; }
};

}  // namespace platform
