#include "platform/ui/qt/QtMouseEvents.h"

#include <QWheelEvent>

namespace platform {

MouseEvent QtMouseEvents::wheel(const QWheelEvent& event, int height) {
  MouseEvent mouse{toWindow(event.position(), height)};
  if (!event.pixelDelta().isNull()) {
    // A touch pad: points, as given.
    mouse.scrollingDeltaX = event.pixelDelta().x();
    mouse.scrollingDeltaY = event.pixelDelta().y();
    mouse.hasPreciseScrollingDeltas = true;
  } else {
    // A wheel: lines, Qt counting 120 eighths of a degree a notch.
    mouse.scrollingDeltaX = event.angleDelta().x() / 120.0;
    mouse.scrollingDeltaY = event.angleDelta().y() / 120.0;
  }
  return mouse;
}

}  // namespace platform
