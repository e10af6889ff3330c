/*
 * Pairs a control with an optional image, held by value, and hands out instances only through
 * create().
 */
#pragma once
// A view that shows an image. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PrintableText.h"
#include "platform/ui/Control.h"
#include "platform/ui/Image.h"

namespace platform {

class ImageView : public Control {
 public:
  static std::shared_ptr<ImageView> create(std::string identifier) {
    // The constructor is private, which std::make_shared could not call, so the new object is
    // wrapped here.
    return std::shared_ptr<ImageView>(new ImageView(std::move(identifier)));
  }
  const std::optional<Image>& image() const { return image_; }
  // Passing an empty optional removes the image.
  void setImage(std::optional<Image> image) { image_ = std::move(image); }
  std::string describe() const override { return image_ ? "<image " + PrintableText::of(image_->name) + ">" : "<no image>"; }

 private:
  explicit ImageView(std::string identifier) : Control(std::move(identifier)) {}
  std::optional<Image> image_;
};

}  // namespace platform
