#include "OmniraKit/Stabilization/Projector.h"

#include <cmath>

float qzHitConstraint(const LullexConstraintModel* model, qzquat* out, qzquat a, qzquat b) {
  // The relative rotation b ⊗ a⁻¹ as a rotation vector, the short way round.
  const float aa = dot(a, a);
  float u = dot(a, b) / aa;
  u = u < -1.0f ? -1.0f : (u > 1.0f ? 1.0f : u);
  const qzquat relative = b * conjugate(a);
  const qzvec v = {relative.x / aa, relative.y / aa, relative.z / aa};
  const float s = std::sqrt(1.0f - u * u);
  qzvec omega;
  if (s == 0.0f) {
    omega = v * 2.0f;
  } else {
    float theta = 2.0f * std::acos(u);
    if (theta > 3.1415927f) theta = theta - 6.2831855f;
    omega = {v.x * theta / s, v.y * theta / s, v.z * theta / s};
  }

  const int cell = mapOnCubeSymm(omega);
  if (cell < 0) {
    if (out) *out = b;
    return model->centerOffset;
  }
  const LullexConstraintPlane& plane = model->planes[cell];
  const qzvec n = unfoldNormal(plane.normal, omega);
  const float F = plane.offset + dot(n, omega);
  if (!out) return F;
  if (!(F > 0.0f)) {
    *out = b;
    return F;
  }

  // The foot on the plane. A foot in the centre zone is admissible as it stands.
  const qzvec foot = omega - n * F;
  qzvec corrected = foot;
  const int footCell = mapOnCubeSymm(foot);
  if (footCell >= 0) {
    // Pulled towards the origin onto the plane of its own cell when that plane lies nearer. A
    // plane that does not face the foot gives no positive scale, and the foot is kept.
    const LullexConstraintPlane& footPlane = model->planes[footCell];
    const float along = dot(unfoldNormal(footPlane.normal, foot), foot);
    float scale = 1.0f;
    if (along > 0.0f) {
      scale = -footPlane.offset / along;
      if (!(scale > 0.0f) || scale > 1.0f) scale = 1.0f;
    }
    corrected = foot * scale;
  }
  *out = rotationExp(corrected) * a;
  return F;
}

float qzGetBoundaryNormal(const LullexConstraintModel* model, qzvec* normal, qzvec direction) {
  const int cell = mapOnCubeSymm(direction);
  if (cell < 0) {
    *normal = {0.0f, 0.0f, 0.0f};
    return model->centerOffset;
  }
  *normal = unfoldNormal(model->planes[cell].normal, direction);
  return model->planes[cell].offset;
}

void Projector::operator()(unsigned k) {
  const uint32_t first = k << inputShift;
  if (first >= inputCount) return;
  const qzvec t = ramp[k << rampShift];
  const qzquat b = rotationExp(window[k] + t);
  const qzquat a = inputs[first + phase[k]];
  const float F = qzHitConstraint(model, &corrected, a, b);
  if (!(F > 0.0f)) {
    phase[k] = static_cast<uint8_t>((phase[k] + 1) & phaseMask);
    if (first + phase[k] >= inputCount) phase[k] = 0;
    return;
  }
  window[k] = rotationLog(corrected) - t;
  // Only a corrected point can jump by a whole turn; keep the path continuous.
  window[k] = unwrapRotation(window[k], window[static_cast<int>(k) - 1]);
  phase[k] = 0;
}
