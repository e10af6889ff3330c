#pragma once
// The constructor the stitch filter is registered under: one shared instance, which makes a new
// filter of the class so named (ZVFilterClasses.h). Any thread.

#include <memory>

#include "platform/image/ImageFilterConstructor.h"

class ZVStitchCIFilterConstructor : public platform::image::ImageFilterConstructor {
 public:
  static const std::shared_ptr<ZVStitchCIFilterConstructor>& constructor();
  // A new filter of any of the library's filter classes by its class name; none for any other.
  std::shared_ptr<platform::image::ImageFilter> filterWithName(std::string_view name) override;
};
