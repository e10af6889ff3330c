#pragma once
// An image drawn on demand by a handler as filled rectangles, the way a drawing-handler image is
// drawn each time it is shown. Backends paint the fills; tests read them. Main thread only.

#include <functional>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"

namespace platform {

struct FilledRect {
  Rect rect;
  Color color;
  bool operator==(const FilledRect&) const = default;
};

class DrawnImage {
 public:
  using Handler = std::function<void(std::vector<FilledRect>& fills)>;
  // `flipped`: whether y runs down in the drawing.
  DrawnImage(Size size, bool flipped, Handler handler) : size_(size), flipped_(flipped), handler_(std::move(handler)) {}

  const Size& size() const { return size_; }
  bool isFlipped() const { return flipped_; }
  // The fills of one drawing, over a transparent image.
  std::vector<FilledRect> draw() const {
    std::vector<FilledRect> fills;
    if (handler_) handler_(fills);
    return fills;
  }

 private:
  Size size_;
  bool flipped_;
  Handler handler_;
};

}  // namespace platform
