#pragma once
// The easing curves of keyframe transitions: fraction in, eased fraction out, in single precision
// and evaluated as written so that stored edits replay identically. Nothing is clamped: callers
// pass [0, 1]. Pure functions, any thread.

namespace Easings {

float jumpCut(float t);
float easeInQuad(float t);
float easeOutQuad(float t);
float easeInOutQuad(float t);
float easeInCubic(float t);
float easeOutCubic(float t);
float easeInOutCubic(float t);
float easeInQuart(float t);
float easeOutQuart(float t);
float easeInOutQuart(float t);
float easeInQuint(float t);
float easeOutQuint(float t);
float easeInOutQuint(float t);

// The curve of an easing number: 0 jump cut, 1 linear, 2 to 13 the functions above; any other
// number is linear.
float ease(int easing, float t);

}  // namespace Easings
