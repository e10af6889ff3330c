#pragma once
// Component-wise cubic interpolation of quaternions given as four floats (x, y, z, w), for
// clients of the framework. Class methods only; any thread.

class GLMMath {
 public:
  // The uniform Catmull-Rom curve from q2 (time 0) to q3 (time 1), taken component by component,
  // then normalised; a result of zero length becomes the identity (0, 0, 0, 1).
  static void glmSquadWithDestination(float* destination, const float* q1, const float* q2, const float* q3,
                                      const float* q4, float time);
  // The cubic Hermite curve from q2 to q3 with Catmull-Rom tangents, not normalised.
  static void glmSquadTestWithDestination(float* destination, const float* q1, const float* q2, const float* q3,
                                          const float* q4, float time);
};
