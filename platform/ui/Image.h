#pragma once
// An image looked up by name in the main bundle's resources ("<name>.svg" or "<name>.png"),
// optionally tinted: every opaque pixel painted in one colour, alpha kept. Backends that draw
// text show the name. A value type.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/ui/Color.h"

namespace platform {

struct Image {
  std::string name;
  std::optional<std::filesystem::path> path;  // the resource file, when the bundle has one
  std::optional<Color> tint;

  static Image named(const std::string& name);
  // A copy in `color`; no colour gives an unchanged copy.
  Image tinted(std::optional<Color> color) const {
    Image copy = *this;
    if (color) copy.tint = color;
    return copy;
  }
  bool operator==(const Image& other) const { return name == other.name; }
};

}  // namespace platform
