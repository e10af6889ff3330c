#pragma once
// What ImageFilterRegistry asks for a filter of a registered name: one object per filter family,
// shared by all its names. Any thread.

#include <memory>
#include <string_view>

#include "platform/image/ImageFilter.h"

namespace platform::image {

class ImageFilterConstructor {
 public:
  virtual ~ImageFilterConstructor() = default;
  // A new filter of that name; none for a name it does not make.
  virtual std::shared_ptr<ImageFilter> filterWithName(std::string_view name) = 0;
};

}  // namespace platform::image
