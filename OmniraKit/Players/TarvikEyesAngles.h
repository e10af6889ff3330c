#pragma once
// Degrees and radians, worked out in double precision and rounded to float.

#include <numbers>

inline float degToRad(float degrees) { return static_cast<float>(degrees * std::numbers::pi / 180.0); }
inline float radToDeg(float radians) { return static_cast<float>(radians * 180.0 / std::numbers::pi); }
