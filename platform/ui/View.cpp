/*
 * Keeps a tree of views and walks it for coordinates, hit tests, layout and mouse events. A parent
 * owns its subviews through shared pointers and each child points back with a raw pointer, so
 * adding, removing and destroying must keep both sides in step. Points and hit tests travel down,
 * changing coordinates at every level; a mouse event travels up until some view keeps it.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <utility>

namespace platform {

View::~View() {
  // A child someone else still shares outlives this view, and its raw back pointer would then
  // dangle.
  for (const auto& child : subviews_) child->superview_ = nullptr;
}

void View::setFrame(Rect frame) {
  origin_ = {frame.x, frame.y};
  // The bounds origin is left alone, so moving or resizing a view keeps its scroll position.
  bounds_.size = frame.size;
}

void View::setWantsLayer(bool wants) {
  wantsLayer_ = wants;
  if (wants && !layer_) layer_ = std::make_shared<Layer>();
}

void View::addSubview(const std::shared_ptr<View>& view) {
  if (!view || view.get() == this) return;
  auto keep = view;  // removal from the old superview would otherwise drop the last owner
  view->removeFromSuperview();
  view->superview_ = this;
  subviews_.push_back(std::move(keep));
}

void View::removeFromSuperview() {
  View* parent = superview_;
  if (!parent) return;
  superview_ = nullptr;
  auto& list = parent->subviews_;
  list.erase(std::remove_if(list.begin(), list.end(), [this](const ViewPtr& v) { return v.get() == this; }),
             list.end());
}

bool View::isDescendantOf(const View* view) const {
  for (const View* v = this; v; v = v->superview_)
    if (v == view) return true;
  return false;
}

void View::addConstraints(const std::vector<LayoutConstraintPtr>& constraints) {
  constraints_.insert(constraints_.end(), constraints.begin(), constraints.end());
}

Point View::convertPointFromSuperview(Point point) const {
  const bool parentFlipped = superview_ ? superview_->isFlipped() : false;
  Point local{point.x - origin_.x + bounds_.x, point.y - origin_.y + bounds_.y};
  // With opposite y axes the distance is measured from the other edge: frame y 10, height 100,
  // bounds y 0 and point y 30 give 0 + 100 - 20 = 80.
  if (parentFlipped != isFlipped()) local.y = bounds_.y + bounds_.size.height - (point.y - origin_.y);
  return local;
}

Point View::convertPointFromWindow(Point point) const {
  if (superview_) point = superview_->convertPointFromWindow(point);
  return convertPointFromSuperview(point);
}

View* View::hitTest(Point point) {
  if (hidden_ || !frame().contains(point)) return nullptr;
  const Point local = convertPointFromSuperview(point);
  // The last subview is frontmost, so it is asked first; a hidden or missed one answers null and
  // the search moves on.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
    if (View* hit = (*it)->hitTest(local)) return hit;
  return this;
}

void View::layoutSubtreeIfNeeded() {
  layout();
  const auto children = subviews_;  // layout may rearrange the tree
  for (const auto& child : children) child->layoutSubtreeIfNeeded();
}

void View::addGestureRecognizer(const GestureRecognizerPtr& recognizer) {
  if (!recognizer) return;
  if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) != gestureRecognizers_.end()) return;
  gestureRecognizers_.push_back(recognizer);
}

void View::removeGestureRecognizer(const GestureRecognizerPtr& recognizer) { std::erase(gestureRecognizers_, recognizer); }

std::shared_ptr<View> View::passMouseEvent(MouseHandler handler, const MouseEvent& event) {
  for (View* view = this; view; view = view->superview_) {
    // A handler may take the view out of its tree, and with it the tree's hold on it. A view no
    // shared pointer owns is answered without an owner.
    auto keep = view->weak_from_this().lock();
    if (!keep) keep = std::shared_ptr<View>(std::shared_ptr<View>(), view);
    view->mouseEventLeft_ = false;
    (view->*handler)(event);
    // Only the default handlers raise the flag, so an override that doesn't call them counts as
    // having taken the event.
    if (!std::exchange(view->mouseEventLeft_, false)) return keep;
  }
  return nullptr;
}

}  // namespace platform
