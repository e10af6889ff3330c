#pragma once
// Two-dimensional point helpers (the Bézier control points of the director-track stabilizer).
// Points hold doubles; lengths and angles are worked in single precision. Pure functions.
#include <functional>

#include "platform/ui/Geometry.h"

using platform::Point;

float ccpLength(Point v);
float ccpDistance(Point a, Point b);
// No guard for a zero vector.
Point ccpNormalize(Point v);
Point ccpForAngle(float a);
float ccpToAngle(Point v);
Point ccpLerp(Point a, Point b, float alpha);
// Swaps the bounds when they come reversed.
float clampf(float value, float minInclusive, float maxInclusive);
Point ccpClamp(Point p, Point minInclusive, Point maxInclusive);
Point ccpFromSize(platform::Size size);
Point ccpCompOp(Point p, const std::function<float(float)>& f);
bool ccpFuzzyEqual(Point a, Point b, float variance);
Point ccpCompMult(Point a, Point b);
float ccpAngleSigned(Point a, Point b);
float ccpAngle(Point a, Point b);
Point ccpRotateByAngle(Point v, Point pivot, float angle);
// The parameters s (along A→B) and t (along C→D) of the crossing; false for a degenerate line or
// distinct parallel lines, true with the raw values for coinciding ones.
bool ccpLineIntersect(Point A, Point B, Point C, Point D, float* s, float* t);
bool ccpSegmentIntersect(Point A, Point B, Point C, Point D);
Point ccpIntersectPoint(Point A, Point B, Point C, Point D);
