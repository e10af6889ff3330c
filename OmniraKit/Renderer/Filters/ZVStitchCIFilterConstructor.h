#pragma once
// The constructor the stitch filter is registered under: one shared instance, which makes a new
// ZVStitchCIFilter for that name. Any thread.

#include <memory>

#include "platform/image/ImageFilterConstructor.h"

class ZVStitchCIFilterConstructor : public platform::image::ImageFilterConstructor {
 public:
  static const std::shared_ptr<ZVStitchCIFilterConstructor>& constructor();
  // None for any other name.
  std::shared_ptr<platform::image::ImageFilter> filterWithName(std::string_view name) override;
};
