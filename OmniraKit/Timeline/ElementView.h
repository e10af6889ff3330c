#pragma once
// A draggable element of the timeline (moment handle, trim handle). While enabled and given a
// delegate it reports horizontal drags, and the delegate answers how far the element moved; the
// stored location advances by that applied amount, so an element held at a bound only follows
// again once the mouse is back past where it stopped. It shows the left-right resize cursor.
// Main thread only.

#include <memory>

#include "OmniraKit/Timeline/ElementViewDraggingDelegate.h"
#include "platform/ui/View.h"

class ElementView : public platform::View {
 public:
  static std::shared_ptr<ElementView> create(platform::Rect frame = {});

  bool isEnabled() const { return isEnabled_; }
  void setEnabled(bool enabled);
  bool isGrabbed() const { return grabbed_; }
  platform::Point lastDragLocation() const { return lastDragLocation_; }
  std::shared_ptr<ElementViewDraggingDelegate> elementViewDraggingDelegate() const { return delegate_.lock(); }
  void setElementViewDraggingDelegate(std::weak_ptr<ElementViewDraggingDelegate> delegate);

  void resetCursorRects() override;
  void updateCursorRects() { resetCursorRects(); }
  void removeCursorRects() { discardCursorRects(); }
  // How many times the cursor rectangles were rebuilt.
  int cursorRectRebuilds() const { return cursorRectRebuilds_; }

  void mouseDown(const platform::MouseEvent& event) override;
  void mouseDragged(const platform::MouseEvent& event) override;
  void mouseUp(const platform::MouseEvent& event) override;

 protected:
  explicit ElementView(platform::Rect frame) : View(frame) {}

 private:
  platform::Point locationInParent(const platform::MouseEvent& event) const;

  bool grabbed_ = false;
  bool isEnabled_ = false;
  std::weak_ptr<ElementViewDraggingDelegate> delegate_;
  platform::Point lastDragLocation_;
  int cursorRectRebuilds_ = 0;
};
