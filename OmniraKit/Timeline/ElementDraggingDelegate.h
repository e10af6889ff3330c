#pragma once
// Receives element drags with the element's node (the timeline's scroll view), so that it can
// tell moment handles, trim handles and markers apart. Main thread only.

#include "platform/ui/MouseEvent.h"

class ElementNode;
class ElementView;

class ElementDraggingDelegate {
 public:
  virtual ~ElementDraggingDelegate() = default;
  // Answers the part of `delta` the element was moved by.
  virtual double userDraggedViewForNode(ElementView& view, ElementNode& node, double delta,
                                        const platform::MouseEvent& event) = 0;
  virtual void userGrabbedViewForNode(ElementView& view, ElementNode& node) = 0;
  virtual void userReleasedViewForNode(ElementView& view, ElementNode& node) = 0;
};
