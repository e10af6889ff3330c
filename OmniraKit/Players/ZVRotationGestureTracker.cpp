/*
 * Keeps the previous cumulative angle negated, so adding it subtracts: angles of 0.2 and then 0.5
 * give increments of 0.2 and 0.3.
 */
#include "OmniraKit/Players/ZVRotationGestureTracker.h"

std::optional<double> ZVRotationGestureTracker::step(platform::GestureRecognizerState state, double rotation) {
  using State = platform::GestureRecognizerState;
  switch (state) {
    case State::Began:
    case State::Ended:
    case State::Cancelled:
      lastRotation_ = 0;
      return std::nullopt;
    case State::Changed: {
      const double delta = rotation + lastRotation_;
      lastRotation_ = -rotation;
      return delta;
    }
    default:
      return std::nullopt;
  }
}
