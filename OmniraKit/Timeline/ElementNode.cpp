/*
 * Keeps view_ pointing at the view set last and passes that node's drag events on to a weakly held
 * delegate, adding the node itself. The delegate is looked up for each event, so one that has gone
 * away simply ends the relay.
 */
#include "OmniraKit/Timeline/ElementNode.h"

void ElementNode::setElementView(std::shared_ptr<ElementView> view) {
  elementView_ = std::move(view);
  view_ = elementView_;
}

void ElementNode::setCircleView(std::shared_ptr<CircleImageView> view) {
  circleView_ = std::move(view);
  // weak_from_this() gives a usable parent only while a shared_ptr owns the node, which create()
  // ensures.
  if (circleView_) circleView_->setParentNode(weak_from_this());
  view_ = circleView_;
}

void ElementNode::setDraggingDelegate(std::weak_ptr<ElementDraggingDelegate> delegate) {
  // Set the element view before the delegate: the link from view to node is made here, not in
  // setElementView().
  if (elementView_) {
    elementView_->setElementViewDraggingDelegate(std::static_pointer_cast<ElementViewDraggingDelegate>(shared_from_this()));
    elementView_->setEnabled(true);
  }
  delegate_ = std::move(delegate);
}

void ElementNode::setEnabled(bool enabled) {
  if (elementView_) elementView_->setEnabled(enabled);
  if (circleView_) circleView_->setEnabled(enabled);
}

void ElementNode::removeViewFromSuperview() {
  view_.reset();
  if (elementView_) elementView_->removeFromSuperview();
  if (circleView_) circleView_->removeFromSuperview();
  elementView_.reset();
  circleView_.reset();
}

void ElementNode::updateCursorRects() {
  if (elementView_) elementView_->updateCursorRects();
}

void ElementNode::removeCursorRects() {
  if (elementView_) elementView_->removeCursorRects();
}

double ElementNode::userDraggedView(ElementView& view, double delta, const platform::MouseEvent& event) {
  auto delegate = elementDraggingDelegate();
  // Answering 0 without a delegate tells the element view that nothing moved, so its stored drag
  // location stays put.
  return delegate ? delegate->userDraggedViewForNode(view, *this, delta, event) : 0;
}

void ElementNode::userGrabbedView(ElementView& view) {
  if (auto delegate = elementDraggingDelegate()) delegate->userGrabbedViewForNode(view, *this);
}

void ElementNode::userReleasedView(ElementView& view) {
  if (auto delegate = elementDraggingDelegate()) delegate->userReleasedViewForNode(view, *this);
}
