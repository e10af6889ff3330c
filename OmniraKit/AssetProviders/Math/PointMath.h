#pragma once
// Two-dimensional point helpers (the Bézier control points of the director-track stabilizer).
// Points hold doubles; lengths and angles are worked in single precision. Pure functions.
#include "platform/ui/Geometry.h"

float ccpLength(platform::Point v);
float ccpDistance(platform::Point a, platform::Point b);
// No guard for a zero vector.
platform::Point ccpNormalize(platform::Point v);
platform::Point ccpForAngle(float a);
float ccpToAngle(platform::Point v);
platform::Point ccpLerp(platform::Point a, platform::Point b, float alpha);
// Swaps the bounds when they come reversed.
float clampf(float value, float minInclusive, float maxInclusive);
platform::Point ccpClamp(platform::Point p, platform::Point minInclusive, platform::Point maxInclusive);
platform::Point ccpFromSize(platform::Size size);
platform::Point ccpCompOp(platform::Point p, float (*f)(float));
bool ccpFuzzyEqual(platform::Point a, platform::Point b, float variance);
platform::Point ccpCompMult(platform::Point a, platform::Point b);
float ccpAngleSigned(platform::Point a, platform::Point b);
float ccpAngle(platform::Point a, platform::Point b);
platform::Point ccpRotateByAngle(platform::Point v, platform::Point pivot, float angle);
// The parameters s (along A→B) and t (along C→D) of the crossing; false for a degenerate line or
// distinct parallel lines, true with the raw values for coinciding ones.
bool ccpLineIntersect(platform::Point A, platform::Point B, platform::Point C, platform::Point D, float* s, float* t);
bool ccpSegmentIntersect(platform::Point A, platform::Point B, platform::Point C, platform::Point D);
platform::Point ccpIntersectPoint(platform::Point A, platform::Point B, platform::Point C, platform::Point D);
