#pragma once
// A recogniser of a continuous gesture on a view, in the manner of NSGestureRecognizer: the
// backend moves it through began, changed and ended (or cancelled, failed), and each step calls
// its action. Subclasses carry the gesture's value. Main thread only.

#include <functional>
#include <memory>

namespace platform {

enum class GestureRecognizerState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };

class GestureRecognizer {
 public:
  using Action = std::function<void(GestureRecognizer&)>;

  virtual ~GestureRecognizer() = default;
  GestureRecognizerState state() const { return state_; }
  void setAction(Action action) { action_ = std::move(action); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }

  // Moves the gesture to `state` and calls the action (a disabled recogniser does nothing).
  void update(GestureRecognizerState state) {
    if (!enabled_) return;
    state_ = state;
    if (action_) action_(*this);
  }

 private:
  GestureRecognizerState state_ = GestureRecognizerState::Possible;
  bool enabled_ = true;
  Action action_;
};

using GestureRecognizerPtr = std::shared_ptr<GestureRecognizer>;

// A pinch: magnification 0 at its start, growing as the fingers spread.
class MagnificationGestureRecognizer : public GestureRecognizer {
 public:
  double magnification() const { return magnification_; }
  void setMagnification(double magnification) { magnification_ = magnification; }

 private:
  double magnification_ = 0;
};

// A two-finger turn: rotation in radians since its start, counter-clockwise positive.
class RotationGestureRecognizer : public GestureRecognizer {
 public:
  double rotation() const { return rotation_; }
  void setRotation(double radians) { rotation_ = radians; }

 private:
  double rotation_ = 0;
};

}  // namespace platform
