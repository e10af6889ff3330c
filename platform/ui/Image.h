#pragma once
// An image looked up by name in the main bundle's resources ("<name>.svg" or "<name>.png").
// Backends that draw text show the name. A value type.

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

struct Image {
  std::string name;
  std::optional<std::filesystem::path> path;  // the resource file, when the bundle has one

  static Image named(const std::string& name);
  bool operator==(const Image& other) const { return name == other.name; }
};

}  // namespace platform
