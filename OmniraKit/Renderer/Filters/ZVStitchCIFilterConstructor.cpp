/*
 * Creates the shared constructor on first request and leaves the name lookup to
 * ZVNewFilterOfClassNamed, so filterWithName is not tied to the stitch filter.
 */
#include "OmniraKit/Renderer/Filters/ZVStitchCIFilterConstructor.h"

#include "OmniraKit/Renderer/Filters/ZVFilterClasses.h"

const std::shared_ptr<ZVStitchCIFilterConstructor>& ZVStitchCIFilterConstructor::constructor() {
  static const auto shared = std::make_shared<ZVStitchCIFilterConstructor>();
  return shared;
}

std::shared_ptr<platform::image::ImageFilter> ZVStitchCIFilterConstructor::filterWithName(std::string_view name) {
  return ZVNewFilterOfClassNamed(name);
}
