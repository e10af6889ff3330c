#pragma once
// Turns a rotation gesture's cumulative angle (radians since the gesture began) into the turn
// since its previous step, the increment a virtual camera takes. Main thread, one gesture at a
// time.
#include <optional>

#include "platform/ui/GestureRecognizer.h"

class ZVRotationGestureTracker {
 public:
  // The increment for a changed step; none for every other state (began, ended and cancelled
  // start the count again).
  std::optional<double> step(platform::GestureRecognizerState state, double rotation);
  // The negated cumulative angle of the last step, 0 between gestures.
  double lastRotation() const { return lastRotation_; }

 private:
  double lastRotation_ = 0;
};
