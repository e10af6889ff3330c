#pragma once
// A view in the view tree that shows an image scaled proportionally up or down to fit its bounds.
// Main thread only.

#include <optional>

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace platform {

class ScaledImageView : public View {
 public:
  ScaledImageView() = default;
  explicit ScaledImageView(Rect frame) : View(frame) {}
  const std::optional<Image>& image() const { return image_; }
  void setImage(std::optional<Image> image) { image_ = std::move(image); }

 private:
  std::optional<Image> image_;
};

}  // namespace platform
