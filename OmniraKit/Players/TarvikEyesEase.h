#pragma once
// A timing curve mapping an input range onto an output range: sine, quadratic or cubic, in, out or
// in-out, linear for any other type. Inputs outside the range are extrapolated, not clamped. A
// plain value; any thread.

#include <cstdint>

class TarvikEyesEase {
 public:
  enum Type : int32_t {
    Linear = 0,
    SineIn = 1,
    SineOut = 2,
    SineInOut = 3,
    QuadraticIn = 4,
    QuadraticOut = 5,
    QuadraticInOut = 6,
    CubicIn = 7,
    CubicOut = 8,
    CubicInOut = 9,
  };

  TarvikEyesEase(int32_t type, float imin, float imax, float omin, float omax)
      : type_(type), imin_(imin), imax_(imax), omin_(omin), omax_(omax), duration_(imax - imin) {}

  float at(float input) const;

  int32_t type() const { return type_; }
  float imin() const { return imin_; }
  float imax() const { return imax_; }
  float omin() const { return omin_; }
  float omax() const { return omax_; }
  float duration() const { return duration_; }

 private:
  int32_t type_;
  float imin_, imax_, omin_, omax_;
  float duration_;
};
