/*
 * Passes filter requests to the library's name lookup through one shared constructor, built on
 * first use so load-time registration can rely on it.
 */
#include "OmniraKit/Renderer/Filters/PunchFilterConstructor.h"

#include "OmniraKit/Renderer/Filters/ZVFilterClasses.h"

const std::shared_ptr<PunchFilterConstructor>& PunchFilterConstructor::constructor() {
  static const auto shared = std::make_shared<PunchFilterConstructor>();
  return shared;
}

std::shared_ptr<platform::image::ImageFilter> PunchFilterConstructor::filterWithName(std::string_view name) {
  return ZVNewFilterOfClassNamed(name);
}
