/*
 * Polynomial easing curves of degree two to five, and a table that picks one by number. In each
 * family the in curve is a bare power of t, the out curve mirrors it, and the in-out curve joins
 * two half-size copies at t = 0.5.
 */
#include "lib-keyframingEngine/src/Easings.h"

#include <iterator>

namespace Easings {

// Stays 0 even at t = 1.
float jumpCut(float) { return 0.0f; }
float easeInQuad(float t) { return t * t; }
float easeOutQuad(float t) { return t * (2.0f - t); }
float easeInOutQuad(float t) { return t < 0.5f ? (2.0f * t) * t : (4.0f - 2.0f * t) * t - 1.0f; }
float easeInCubic(float t) { return t * t * t; }
float easeOutCubic(float t) {
  const float u = t - 1.0f;
  return u * u * u + 1.0f;
}
float easeInOutCubic(float t) {
  return t < 0.5f ? 4.0f * t * t * t : (t - 1.0f) * (2.0f * t - 2.0f) * (2.0f * t - 2.0f) + 1.0f;
}
float easeInQuart(float t) { return t * t * t * t; }
float easeOutQuart(float t) {
  const float u = t - 1.0f;
  return 1.0f - u * u * u * u;
}
float easeInOutQuart(float t) {
  if (t < 0.5f) return 8.0f * t * t * t * t;
  const float u = t - 1.0f;
  // Meets the first half at t = 0.5: u = -0.5 gives -8 * 0.0625 + 1 = 0.5.
  return -8.0f * u * u * u * u + 1.0f;
}
float easeInQuint(float t) { return t * t * t * t * t; }
float easeOutQuint(float t) {
  const float u = t - 1.0f;
  return u * u * u * u * u + 1.0f;
}
float easeInOutQuint(float t) {
  if (t < 0.5f) return 16.0f * t * t * t * t * t;
  const float u = t - 1.0f;
  return 16.0f * u * u * u * u * u + 1.0f;
}

float ease(int easing, float t) {
  using Curve = float (*)(float);
  // The position is the easing number, so reordering entries changes what a number selects.
  static constexpr Curve kCurves[] = {jumpCut,        nullptr,        easeInQuad,    easeOutQuad,  easeInOutQuad,
                                      easeInCubic,    easeOutCubic,   easeInOutCubic, easeInQuart, easeOutQuart,
                                      easeInOutQuart, easeInQuint,    easeOutQuint,  easeInOutQuint};
  // The range tests must precede the table read; 14, one past the last entry, returns t.
  if (easing < 0 || easing >= static_cast<int>(std::size(kCurves)) || kCurves[easing] == nullptr) return t;
  return kCurves[easing](t);
}

}  // namespace Easings
