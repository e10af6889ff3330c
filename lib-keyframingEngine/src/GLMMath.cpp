/*
 * Two forms of one cubic through four neighbouring quaternions: the first sums weighted inputs and
 * normalises, the second builds tangents and leaves the length alone.
 */
#include "lib-keyframingEngine/src/GLMMath.h"

#include <cmath>

void GLMMath::glmSquadWithDestination(float* destination, const float* q1, const float* q2, const float* q3,
                                      const float* q4, float time) {
  const float t = time;
  const float t2 = t * t;
  const float t3 = t2 * t;
  // The weights add up to 2 at every t, hence the 0.5f below: t = 0.5 gives -0.125, 1.125, 1.125,
  // -0.125.
  const float w1 = 2 * t2 - t3 - t;
  const float w2 = 3 * t3 - 5 * t2 + 2;
  const float w3 = 4 * t2 - 3 * t3 + t;
  const float w4 = t3 - t2;
  float result[4];
  float squared = 0;
  for (int i = 0; i < 4; ++i) {
    result[i] = 0.5f * (w1 * q1[i] + w2 * q2[i] + w3 * q3[i] + w4 * q4[i]);
    squared += result[i] * result[i];
  }
  const float length = std::sqrt(squared);
  // Written as a negation so that a NaN length also takes this branch.
  if (!(length > 0)) {
    destination[0] = destination[1] = destination[2] = 0;
    destination[3] = 1;
    return;
  }
  for (int i = 0; i < 4; ++i) destination[i] = result[i] / length;
}

void GLMMath::glmSquadTestWithDestination(float* destination, const float* q1, const float* q2, const float* q3,
                                          const float* q4, float time) {
  const float t = time;
  for (int i = 0; i < 4; ++i) {
    // Each tangent is half the difference between the point's two neighbours.
    const float m2 = (q3[i] - q1[i]) * 0.5f;
    const float m3 = (q4[i] - q2[i]) * 0.5f;
    destination[i] = q2[i] + t * m2 + t * t * (3 * q3[i] - 3 * q2[i] - 2 * m2 - m3) + t * t * t * (2 * q2[i] - 2 * q3[i] + m2 + m3);
  }
}
