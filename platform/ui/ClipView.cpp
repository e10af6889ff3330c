/*
 * Scrolls by moving the bounds origin over the document view. scrollPoint constrains the target
 * first, setAnimatedBoundsOrigin takes it as given, and both then report to the scroll view if one
 * is attached.
 */
#include "platform/ui/ClipView.h"

#include <algorithm>

#include "platform/ui/ScrollView.h"

namespace platform {

void ClipView::setDocumentView(std::shared_ptr<View> view) {
  if (document_) document_->removeFromSuperview();
  document_ = std::move(view);
  if (document_) addSubview(document_);
}

Rect ClipView::documentRect() const { return document_ ? document_->frame() : Rect{}; }

Rect ClipView::constrainBoundsRect(Rect proposed) const {
  const Rect doc = documentRect();
  // A document 500 wide in bounds 200 wide with zero insets lets x run from 0 to 300. The outer
  // max keeps maxX from dropping below minX, which std::clamp requires.
  const double minX = -insets_.left, maxX = std::max(minX, doc.size.width + insets_.right - proposed.size.width);
  const double minY = -insets_.top, maxY = std::max(minY, doc.size.height + insets_.bottom - proposed.size.height);
  proposed.x = std::clamp(proposed.x, minX, maxX);
  proposed.y = std::clamp(proposed.y, minY, maxY);
  return proposed;
}

void ClipView::scrollPoint(Point origin) {
  const Rect target = constrainBoundsRect(Rect{origin.x, origin.y, bounds().size});
  setBoundsOrigin({target.x, target.y});
  reflect();
}

void ClipView::setAnimatedBoundsOrigin(Point origin) {
  setBoundsOrigin(origin);
  reflect();
}

void ClipView::reflect() {
  if (scrollView_) scrollView_->reflectScrolledClipView(*this);
}

}  // namespace platform
