#pragma once
// Told of a tap on a round element view. Main thread only.

class CircleImageView;

class CircleImageTapDelegate {
 public:
  virtual ~CircleImageTapDelegate() = default;
  virtual void isTapped(CircleImageView& view) = 0;
};
