/*
 * Does plane vector arithmetic on a few small helpers for difference, sum, scaling and dot
 * product, from which lengths, angles, rotation and interpolation are built. The intersection
 * functions form a chain: ccpLineIntersect solves for the two line parameters, ccpSegmentIntersect
 * checks that both lie in 0 to 1, and ccpIntersectPoint turns the first into a point.
 */
#include "OmniraKit/AssetProviders/Math/PointMath.h"

#include <cmath>
#include <utility>

using platform::Point;

namespace {
constexpr float kEpsilon = 1.1920929e-7f;

Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
Point add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
Point mult(Point a, double f) { return {a.x * f, a.y * f}; }
double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
}  // namespace

float ccpLength(Point v) { return std::sqrt(static_cast<float>(dot(v, v))); }
float ccpDistance(Point a, Point b) { return ccpLength(sub(a, b)); }
Point ccpNormalize(Point v) { return mult(v, 1.0f / ccpLength(v)); }
Point ccpForAngle(float a) { return {std::cos(a), std::sin(a)}; }
float ccpToAngle(Point v) { return std::atan2(static_cast<float>(v.y), static_cast<float>(v.x)); }
Point ccpLerp(Point a, Point b, float alpha) { return add(mult(a, 1.0f - alpha), mult(b, alpha)); }

// A NaN value fails both comparisons and comes out as the upper bound.
float clampf(float value, float minInclusive, float maxInclusive) {
  if (minInclusive > maxInclusive) std::swap(minInclusive, maxInclusive);
  return value < minInclusive ? minInclusive : value < maxInclusive ? value : maxInclusive;
}

Point ccpClamp(Point p, Point minInclusive, Point maxInclusive) {
  return {clampf(static_cast<float>(p.x), static_cast<float>(minInclusive.x), static_cast<float>(maxInclusive.x)),
          clampf(static_cast<float>(p.y), static_cast<float>(minInclusive.y), static_cast<float>(maxInclusive.y))};
}

Point ccpFromSize(platform::Size size) { return {size.width, size.height}; }

Point ccpCompOp(Point p, float (*f)(float)) {
  return {f(static_cast<float>(p.x)), f(static_cast<float>(p.y))};
}

bool ccpFuzzyEqual(Point a, Point b, float variance) {
  return a.x - variance <= b.x && b.x <= a.x + variance && a.y - variance <= b.y && b.y <= a.y + variance;
}

Point ccpCompMult(Point a, Point b) { return {a.x * b.x, a.y * b.y}; }

// The cross product gives atan2 its sign, so the direction of the turn survives: from (1, 0) to
// (0, 1) is +π/2, the reverse −π/2.
float ccpAngleSigned(Point a, Point b) {
  const Point a2 = ccpNormalize(a), b2 = ccpNormalize(b);
  const float angle = std::atan2(static_cast<float>(a2.x * b2.y - a2.y * b2.x), static_cast<float>(dot(a2, b2)));
  return std::fabs(angle) < kEpsilon ? 0.0f : angle;
}

float ccpAngle(Point a, Point b) {
  const float angle = std::acos(static_cast<float>(dot(ccpNormalize(a), ccpNormalize(b))));
  return std::fabs(angle) < kEpsilon ? 0.0f : angle;
}

// Rotates in coordinates relative to the pivot, then shifts back: (2, 1) about (1, 1) by π/2
// becomes (1, 2).
Point ccpRotateByAngle(Point v, Point pivot, float angle) {
  const Point r = sub(v, pivot);
  const double c = std::cos(angle), s = std::sin(angle);
  return {r.x * c - r.y * s + pivot.x, r.y * c + r.x * s + pivot.y};
}

// For A (0, 0), B (2, 2), C (0, 2), D (2, 0), denom is −8 and both numerators are −4, so s = t =
// 0.5. A zero-length input line returns before s and t are written.
bool ccpLineIntersect(Point A, Point B, Point C, Point D, float* s, float* t) {
  if ((A.x == B.x && A.y == B.y) || (C.x == D.x && C.y == D.y)) return false;
  const float BAx = static_cast<float>(B.x - A.x), BAy = static_cast<float>(B.y - A.y);
  const float DCx = static_cast<float>(D.x - C.x), DCy = static_cast<float>(D.y - C.y);
  const float ACx = static_cast<float>(A.x - C.x), ACy = static_cast<float>(A.y - C.y);
  const float denom = DCy * BAx - DCx * BAy;
  *s = DCx * ACy - DCy * ACx;
  *t = BAx * ACy - BAy * ACx;
  // Parallel lines must leave before the division by zero; s and t then still hold the undivided
  // numerators.
  if (denom == 0) return *s == 0 || *t == 0;
  *s /= denom;
  *t /= denom;
  return true;
}

bool ccpSegmentIntersect(Point A, Point B, Point C, Point D) {
  float s = 0, t = 0;
  return ccpLineIntersect(A, B, C, D, &s, &t) && s >= 0 && s <= 1 && t >= 0 && t <= 1;
}

// No crossing gives (0, 0), the same value as a real crossing at the origin. Coinciding lines give
// A, because s is 0.
Point ccpIntersectPoint(Point A, Point B, Point C, Point D) {
  float s = 0, t = 0;
  if (ccpLineIntersect(A, B, C, D, &s, &t)) return add(A, mult(sub(B, A), s));
  return {0, 0};
}
