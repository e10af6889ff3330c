/*
 * Maps an input range onto an output range by normalizing the input, bending that fraction along
 * the selected curve and interpolating between the output ends.
 */
#include "OmniraKit/Players/TarvikEyesEase.h"

#include <cmath>
#include <numbers>

float TarvikEyesEase::at(float input) const {
  // Needs imax_ different from imin_; nothing is clamped, so an input past imax_ gives t above 1.
  const float t = (input - imin_) / (imax_ - imin_);
  const double td = t;
  constexpr double kHalfPi = std::numbers::pi / 2;
  float b = t;
  switch (type_) {
    case SineIn: b = static_cast<float>(std::sin((td - 1) * kHalfPi) + 1); break;
    case SineOut: b = static_cast<float>(std::sin(td * kHalfPi)); break;
    case SineInOut: b = static_cast<float>((std::sin((2 * td - 1) * kHalfPi) + 1) * 0.5); break;
    case QuadraticIn: b = t * t; break;
    case QuadraticOut: b = 1 - (1 - t) * (1 - t); break;
    case QuadraticInOut: b = static_cast<float>(td < 0.5 ? 2 * td * td : -2 * (td - 1) * (td - 1) + 1); break;
    case CubicIn: b = t * t * t; break;
    case CubicOut: b = 1 - (1 - t) * (1 - t) * (1 - t); break;
    // Both halves meet at 0.5; t = 0.75 gives 4 * (-0.25)^3 + 1 = 0.9375.
    case CubicInOut:
      b = static_cast<float>(td < 0.5 ? 4 * td * td * td : 4 * (td - 1) * (td - 1) * (td - 1) + 1);
      break;
    // Other types keep b = t, which is linear.
    default: break;
  }
  return omin_ + (omax_ - omin_) * b;
}
