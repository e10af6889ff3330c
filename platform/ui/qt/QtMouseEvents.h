#pragma once
// Qt's mouse and wheel input as the UI model's mouse events: points in window coordinates (y up,
// from the bottom of a widget of the given height), wheel turns precise when the device gives
// pixel deltas (a touch pad) and in lines otherwise.

#include <QPointF>

#include "platform/ui/MouseEvent.h"

class QWheelEvent;

namespace platform {

class QtMouseEvents {
 public:
  static Point toWindow(const QPointF& point, int height) { return {point.x(), height - point.y()}; }
  static MouseEvent wheel(const QWheelEvent& event, int height);
};

}  // namespace platform
