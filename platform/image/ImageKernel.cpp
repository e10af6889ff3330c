/*
 * Runs a kernel's function over a fresh zeroed image and reads its arguments leniently, with a
 * default in place of an error.
 */
#include "platform/image/ImageKernel.h"

namespace platform::image {

std::shared_ptr<const FloatImage> ImageKernel::apply(Extent extent, std::span<const ImageKernelArgument> arguments) const {
  if (extent.empty()) return nullptr;
  auto destination = std::make_shared<FloatImage>(extent);
  // Without a function the destination stays zeros, yet still counts as a result.
  if (function_) function_(arguments, *destination);
  return destination;
}

float ImageKernel::number(std::span<const ImageKernelArgument> arguments, size_t i) {
  if (i >= arguments.size()) return 0;
  // get_if gives null for the other kind, where get would throw.
  const float* value = std::get_if<float>(&arguments[i]);
  return value ? *value : 0;
}

std::shared_ptr<const FloatImage> ImageKernel::image(std::span<const ImageKernelArgument> arguments, size_t i) {
  if (i >= arguments.size()) return nullptr;
  const auto* value = std::get_if<std::shared_ptr<const FloatImage>>(&arguments[i]);
  return value ? *value : nullptr;
}

}  // namespace platform::image
