/*
 * Turns mouse events into grab, drag and release calls on the delegate, and passes them to the
 * base view when disabled or without a delegate. The same two conditions decide whether the resize
 * cursor is shown, so changing either one rebuilds the cursor rectangles.
 */
#include "OmniraKit/Timeline/ElementView.h"

#include "platform/ui/Cursor.h"

std::shared_ptr<ElementView> ElementView::create(platform::Rect frame) {
  return std::shared_ptr<ElementView>(new ElementView(frame));
}

void ElementView::setEnabled(bool enabled) {
  const bool changed = enabled != isEnabled_;
  isEnabled_ = enabled;
  if (changed) resetCursorRects();
}

void ElementView::setElementViewDraggingDelegate(std::weak_ptr<ElementViewDraggingDelegate> delegate) {
  delegate_ = std::move(delegate);
  resetCursorRects();
}

void ElementView::resetCursorRects() {
  ++cursorRectRebuilds_;
  discardCursorRects();
  if (isEnabled_ && elementViewDraggingDelegate()) addCursorRect(bounds(), platform::Cursor::ResizeLeftRight);
}

platform::Point ElementView::locationInParent(const platform::MouseEvent& event) const {
  // Measured in the parent's coordinates because the element itself moves during a drag, which
  // would shift its own coordinates under the mouse.
  return superview() ? superview()->convertPointFromWindow(event.locationInWindow) : event.locationInWindow;
}

void ElementView::mouseDown(const platform::MouseEvent& event) {
  auto delegate = elementViewDraggingDelegate();
  if (!isEnabled_ || !delegate) return View::mouseDown(event);
  lastDragLocation_ = locationInParent(event);
  grabbed_ = true;
  delegate->userGrabbedView(*this);
}

void ElementView::mouseDragged(const platform::MouseEvent& event) {
  auto delegate = elementViewDraggingDelegate();
  if (!isEnabled_ || !delegate) return View::mouseDragged(event);
  const double delta = locationInParent(event).x - lastDragLocation_.x;
  const double applied = delegate->userDraggedView(*this, delta, event);
  // From 100 with the mouse at 130, the delta is 30; if 20 is applied, 120 is stored, and a mouse
  // at 125 next gives 5.
  lastDragLocation_.x += applied;
}

void ElementView::mouseUp(const platform::MouseEvent& event) {
  auto delegate = elementViewDraggingDelegate();
  if (!isEnabled_ || !delegate) return View::mouseUp(event);
  if (!bounds().contains(convertPointFromWindow(event.locationInWindow))) platform::CursorState::set(platform::Cursor::Arrow);
  // A release is reported only after a grab that this view reported.
  if (grabbed_) delegate->userReleasedView(*this);
  grabbed_ = false;
}
