#pragma once
// Receives the drags of an element view (its node). Main thread only.

#include "platform/ui/MouseEvent.h"

class ElementView;

class ElementViewDraggingDelegate {
 public:
  virtual ~ElementViewDraggingDelegate() = default;
  // Answers the part of `delta` the element was moved by.
  virtual double userDraggedView(ElementView& view, double delta, const platform::MouseEvent& event) = 0;
  virtual void userGrabbedView(ElementView& view) = 0;
  virtual void userReleasedView(ElementView& view) = 0;
};
