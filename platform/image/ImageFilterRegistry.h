#pragma once
// The process's image filters by name. A library registers each of its filters, with the
// constructor that makes it and its attributes, when it loads; clients then make filters by name
// and get none for a name no one registered. Thread-safe.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/image/ImageFilter.h"
#include "platform/image/ImageFilterConstructor.h"

namespace platform::image {

enum class ImageFilterCategory { StillImage, Video, ColorEffect, Interlaced, NonSquarePixels };

struct ImageFilterAttributes {
  std::vector<ImageFilterCategory> categories;
  std::string displayName;
  bool operator==(const ImageFilterAttributes&) const = default;
};

class ImageFilterRegistry {
 public:
  static ImageFilterRegistry& shared();

  // A later registration of the same name replaces the earlier one. A null constructor is refused.
  bool registerFilterName(std::string_view name, std::shared_ptr<ImageFilterConstructor> constructor,
                          ImageFilterAttributes attributes);
  // None for an unknown name, or when its constructor makes none.
  std::shared_ptr<ImageFilter> filterWithName(std::string_view name) const;
  std::optional<ImageFilterAttributes> attributes(std::string_view name) const;
  std::vector<std::string> filterNames() const;

 private:
  struct Entry {
    std::shared_ptr<ImageFilterConstructor> constructor;
    ImageFilterAttributes attributes;
  };

  ImageFilterRegistry() = default;

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> filters_;
};

}  // namespace platform::image
