#pragma once
// The owner of a TarvikEyesCamera (the spherical player view): told before the user's input
// changes the view.

class TarvikEyesCameraDelegate {
 public:
  virtual ~TarvikEyesCameraDelegate() = default;
  virtual void update(double value) = 0;
  virtual void userMadePerspectiveChange() {}
};
