#pragma once
// A kernel of an image filter: a C++ function that fills every pixel of a destination extent
// from a list of arguments (numbers and images), in the manner of a general filter kernel. The
// inputs are whole images held in memory, so a kernel reads wherever it likes in them and needs
// no region-of-interest rule. Stateless; any thread.

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>

#include "platform/image/FloatImage.h"

namespace platform::image {

using ImageKernelArgument = std::variant<float, std::shared_ptr<const FloatImage>>;

class ImageKernel {
 public:
  // Fills `destination`, zeros on entry, whose extent is the one asked for.
  using Function = std::function<void(std::span<const ImageKernelArgument> arguments, FloatImage& destination)>;

  ImageKernel(std::string name, Function function) : name_(std::move(name)), function_(std::move(function)) {}

  const std::string& name() const { return name_; }
  // None for an empty extent.
  std::shared_ptr<const FloatImage> apply(Extent extent, std::span<const ImageKernelArgument> arguments) const;

  // Argument i as a number or an image; 0 or none when it is missing or of the other kind.
  static float number(std::span<const ImageKernelArgument> arguments, size_t i);
  static std::shared_ptr<const FloatImage> image(std::span<const ImageKernelArgument> arguments, size_t i);

 private:
  std::string name_;
  Function function_;
};

}  // namespace platform::image
