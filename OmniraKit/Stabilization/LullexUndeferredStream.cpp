#include "OmniraKit/Stabilization/Lullex.h"

#include <cmath>

#include "OmniraKit/Stabilization/Projector.h"

// An exponential follower on rotation vectors whose gain grows while the camera turns evenly and
// falls at once when its motion changes abruptly; the crop constraint bounds how far the output
// may stay away from the camera.
void lullexUndeferredStream(LullexContext* ctx, qzquat* out, uint32_t format, qzquat q) {
  if (ctx == nullptr || ctx->model == nullptr) return;
  const qzvec v = rotationLog(q);
  qzvec& R = ctx->undeferredOutput;
  qzvec& P = ctx->undeferredInput;
  qzvec& Q = ctx->undeferredPriorInput;
  float& g = ctx->undeferredGain;

  P = unwrapRotation(P, v);
  Q = unwrapRotation(Q, P);
  const qzvec a = (Q - 2.0f * P) + v;  // change of angular velocity over the last frame
  Q = P;
  P = v;

  float m = std::sqrt(dot(a, a)) - 0.002f;
  if (m < 0.0f) m = 0.0f;
  float t = 1.0f - m / 0.018f;
  if (t <= 0.0f) t = 0.0f;
  if (g > t) {
    g = t;
  } else {
    const float raised = g + t * ctx->recenterGain * ctx->recenterRamp;
    g = raised < ctx->recenterGain ? raised : ctx->recenterGain;
  }

  const qzvec near = unwrapRotation(v, R);
  const qzquat S = rotationExp((1.0f - g) * R + g * near);
  qzvec e = rotationLog(S * inverse(q));  // how far the candidate turns away from the camera
  qzvec n;
  const float c = qzGetBoundaryNormal(ctx->model, &n, e);
  const float along = dot(n, e);
  qzquat O = S;
  if (c + along > 0.0f) {
    // Back onto the plane along the correction's own direction; a plane that does not face the
    // correction (a model that admits nothing) leaves the camera's own view.
    O = along > 0.0f ? rotationExp(e * (-c / along)) * q : q;
  }
  R = rotationLog(O);
  if (out) lullexFormatOutput(format, O, q, out);
}
