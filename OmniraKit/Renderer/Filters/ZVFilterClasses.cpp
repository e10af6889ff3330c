/*
 * Makes the library's filters from their class names and enters them in the process-wide registry
 * under a common set of categories.
 */
#include "OmniraKit/Renderer/Filters/ZVFilterClasses.h"

#include "OmniraKit/Renderer/Filters/EquirectangularToPunch.h"
#include "OmniraKit/Renderer/Filters/ZVStitchCIFilter.h"
#include "platform/image/ImageFilterRegistry.h"

// Names must match exactly. A newly registered class needs its own line here, or
// PunchFilterConstructor returns null for it. Each call makes a separate object, so callers share
// no filter state.
std::shared_ptr<platform::image::ImageFilter> ZVNewFilterOfClassNamed(std::string_view name) {
  if (name == kEquirectangularToPunchName) return std::make_shared<EquirectangularToPunch>();
  if (name == kZVStitchCIFilterName) return std::make_shared<ZVStitchCIFilter>();
  return nullptr;
}

void ZVRegisterFilterClass(std::string_view name, std::shared_ptr<platform::image::ImageFilterConstructor> constructor,
                           std::string_view displayName) {
  using platform::image::ImageFilterCategory;
  platform::image::ImageFilterRegistry::shared().registerFilterName(
      name, std::move(constructor),
      {{ImageFilterCategory::StillImage, ImageFilterCategory::Video, ImageFilterCategory::ColorEffect,
        ImageFilterCategory::Interlaced, ImageFilterCategory::NonSquarePixels},
       std::string(displayName)});
}
