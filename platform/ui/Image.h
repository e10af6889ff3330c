#pragma once
// An image looked up by name in the main bundle's resources ("<name>.svg" or "<name>.png"),
// optionally tinted: every opaque pixel painted in one colour, alpha kept; and optionally drawn
// over a drop shadow, which pads it (the tint colours the picture, never its shadow). Backends
// that draw text show the name. A value type.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/ui/Color.h"
#include "platform/ui/ImageShadow.h"

namespace platform {

class Bundle;

struct Image {
  std::string name;
  std::optional<std::filesystem::path> path;  // the resource file, when the bundle has one
  std::optional<Color> tint;

  static Image named(const std::string& name);
  // Looked up in `bundle` (a library's own resources); no bundle finds no file.
  static Image named(const std::string& name, const Bundle* bundle);
  // A copy in `color`; no colour gives an unchanged copy.
  Image tinted(std::optional<Color> color) const {
    Image copy = *this;
    if (color) copy.tint = color;
    return copy;
  }
  bool operator==(const Image& other) const { return name == other.name; }

  // Shadows
  std::optional<ImageShadow> shadow;
  // A copy drawn over a shadow of `color` (black when none is given), blurred by `blurSize` and
  // moved by the offsets (y up).
  Image imageWithShadowColor(std::optional<Color> color, double blurSize, double offsetX, double offsetY) const {
    Image copy = *this;
    copy.shadow = ImageShadow{color.value_or(Color::black()), blurSize, offsetX, offsetY};
    return copy;
  }
};

}  // namespace platform
