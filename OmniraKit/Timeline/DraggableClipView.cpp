/*
 * Scrolls a document sideways and remembers the position as a fraction, internalPercent_, so that
 * it can be restored when the insets change. Fraction 0 lies at bounds x = −leftInset(), fraction
 * 1 a documentWidth() further on. mouseDragged and setOffset do not write the fraction themselves;
 * currentPercentGivenWidth takes it from the bounds. In trim mode extra insets are laid over the
 * saved originals, and the fraction keeps counting from the originals.
 */
#include "OmniraKit/Timeline/DraggableClipView.h"

#include <algorithm>
#include <cmath>

#include "OmniraKit/Timeline/DraggingView.h"
#include "platform/ui/AnimationContext.h"

using platform::EdgeInsets;
using platform::Point;
using platform::Rect;

std::shared_ptr<DraggableClipView> DraggableClipView::create(Rect frame) {
  auto view = std::shared_ptr<DraggableClipView>(new DraggableClipView(frame));
  view->internalPercent_ = 0;
  view->scrollEnabled_ = true;
  return view;
}

// Zero or negative without a document or with one at most 80 wide; the percent methods treat that
// as nothing to scroll.
double DraggableClipView::documentWidth() const {
  const View* document = documentView();
  return (document ? document->bounds().size.width : 0) - 80;
}

double DraggableClipView::leftInset() const {
  return trimSectionApplied_ ? originalInsetsDuringTrim_.left : contentInsets().left;
}

double DraggableClipView::currentPercentAndWidth(double* width) {
  const double w = documentWidth();
  if (width) *width = w;
  return currentPercentGivenWidth(w);
}

// Reading also stores the result in internalPercent_, except when the width is not positive. With
// a width of 1000, a left inset of 200 and bounds x of 300 the result is 500 / 1000 = 0.5; a
// position of 999.6 is within half a unit of the end and counts as exactly 1.
double DraggableClipView::currentPercentGivenWidth(double width) {
  if (width <= 0) return 0;
  const double x = std::clamp(leftInset() + bounds().x, 0.0, width);
  const double r = std::fabs(x - width) < 0.5 ? 1.0 : x / width;
  internalPercent_ = r;
  return r;
}

void DraggableClipView::setPercent(double percent, Completion completion) {
  const double w = documentWidth();
  if (w <= 0) {
    // Nothing to scroll, but a caller waiting on the completion must still hear of the end.
    if (completion) completion();
    return;
  }
  percent = std::clamp(percent, 0.0, 1.0);
  if (percent == internalPercent_) {
    if (completion) completion();
    return;
  }
  internalPercent_ = percent;
  // The inverse of the reading: width 1000, percent 0.25 and left inset 200 give bounds x = 50.
  scrollToX(w * percent - leftInset(), std::move(completion));
}

void DraggableClipView::setOffset(double offset, Completion completion) {
  scrollToX(offset - leftInset(), std::move(completion));
}

// The completion also selects the manner of scrolling: without one the view jumps, with one it
// animates for 0.3 seconds.
void DraggableClipView::scrollToX(double x, Completion completion) {
  const Rect target = constrainBoundsRect(Rect{x, bounds().y, bounds().size});
  if (!completion) {
    scrollPoint({target.x, target.y});
    return;
  }
  platform::AnimationContext::runAnimationGroup(
      [this, target](platform::AnimationContext& context) {
        context.setDuration(0.3);
        setAnimatedBoundsOrigin({target.x, target.y});
      },
      std::move(completion));
}

void DraggableClipView::scrollAtOnceToX(double x) {
  const Rect target = constrainBoundsRect(Rect{x, bounds().y, bounds().size});
  scrollPoint({target.x, target.y});
}

void DraggableClipView::updateContentInsets(EdgeInsets insets) {
  if (trimSectionApplied_) {
    // The caller's insets exclude the trim extras, so they become the new originals and the extras
    // are added again.
    originalInsetsDuringTrim_ = insets;
    insets = combinedTrimInsets();
  }
  setContentInsets(insets);
}

void DraggableClipView::setContentInsets(EdgeInsets insets) {
  ClipView::setContentInsets(insets);
  // Runs after the base call because leftInset() may read the insets just set.
  scrollAtOnceToX(documentWidth() * internalPercent_ - leftInset());
}

void DraggableClipView::setTrimModeOn(bool on, EdgeInsets trimInsets) {
  trimInsets_ = trimInsets;
  if (on) {
    // Only the first switch-on saves the originals. With a left inset of 200, trim 50 gives 250
    // and a later trim 80 gives 280; saving again would add 80 to 250.
    if (!trimSectionApplied_) {
      trimSectionApplied_ = true;
      originalInsetsDuringTrim_ = contentInsets();
    }
    ClipView::setContentInsets(combinedTrimInsets());
    scrollAtOnceToX(documentWidth() * internalPercent_ - originalInsetsDuringTrim_.left);
    return;
  }
  if (!trimSectionApplied_) return;
  trimSectionApplied_ = false;
  setContentInsets(originalInsetsDuringTrim_);
}

EdgeInsets DraggableClipView::combinedTrimInsets() const {
  if (!trimSectionApplied_) return contentInsets();
  const EdgeInsets& o = originalInsetsDuringTrim_;
  return {o.top + trimInsets_.top, o.left + trimInsets_.left, o.bottom + trimInsets_.bottom, o.right + trimInsets_.right};
}

void DraggableClipView::mouseDown(const platform::MouseEvent& event) {
  if (!scrollEnabled_) return;
  clickPoint_ = event.locationInWindow;
  mouseDown_ = true;
  originalOrigin_ = {bounds().x, bounds().y};
  if (auto delegate = draggingDelegate()) delegate->dragViewClicked();
}

void DraggableClipView::mouseDragged(const platform::MouseEvent& event) {
  if (!scrollEnabled_ || !mouseDown_) return;
  // Measured from the press, not from the previous event, so steps do not accumulate. Pressed at x
  // = 400 with origin 100, a pointer at 370 gives 130: the content follows the pointer.
  const Point target{originalOrigin_.x + (clickPoint_.x - event.locationInWindow.x),
                     originalOrigin_.y + (clickPoint_.y - event.locationInWindow.y)};
  scrollPoint(target);
}

void DraggableClipView::mouseUp(const platform::MouseEvent&) {
  if (!scrollEnabled_) return;
  mouseDown_ = false;
  if (auto delegate = draggingDelegate()) delegate->dragViewReleased();
}

platform::View* DraggableClipView::hitTest(Point point) {
  if (mouseDown_) {
    // While the strip is dragged this view takes every point over the document.
    const Rect doc = documentRect();
    const Rect area{-bounds().x, 0, doc.size};
    return area.contains(point) ? this : nullptr;
  }
  View* document = documentView();
  if (!document) return nullptr;
  View* hit = document->hitTest(convertPointFromSuperview(point));
  if (!hit) return nullptr;
  // A hit on a part the document counts as draggable goes to this view, whose mouseDown starts the
  // drag; other hits keep their own target.
  if (auto* strip = dynamic_cast<DraggingView*>(document); strip && strip->isDraggingView(hit)) return this;
  return hit;
}
