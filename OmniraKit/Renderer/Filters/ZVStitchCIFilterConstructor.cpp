#include "OmniraKit/Renderer/Filters/ZVStitchCIFilterConstructor.h"

#include "OmniraKit/Renderer/Filters/ZVStitchCIFilter.h"

const std::shared_ptr<ZVStitchCIFilterConstructor>& ZVStitchCIFilterConstructor::constructor() {
  static const auto shared = std::make_shared<ZVStitchCIFilterConstructor>();
  return shared;
}

std::shared_ptr<platform::image::ImageFilter> ZVStitchCIFilterConstructor::filterWithName(std::string_view name) {
  if (name != kZVStitchCIFilterName) return nullptr;
  return std::make_shared<ZVStitchCIFilter>();
}
