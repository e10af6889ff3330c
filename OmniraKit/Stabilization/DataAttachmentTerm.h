// How a minimizer's window joins what lies outside it: the state of the path at the window's first
// sample, rendered with the end anchor, the trend step and (for frame-rate blocks) the within-frame
// targets into the linear term r of the minimizer's energy. Plain value of one smoothing pass.
#pragma once

#include "OmniraKit/Stabilization/Rotation.h"

struct DataAttachmentTerm {
  qzvec value;         // the path at the window's first sample
  qzvec velocity;      // value minus the sample before it
  qzvec acceleration;  // (value − sample −1) − (sample −1 − sample −2)

  // r for minimizer class M from the two samples before the window and the end anchor after it.
  template <class M>
  void render(qzvec* out, qzvec endAnchor, qzvec trendStep) const {
    const qzvec e = velocity - trendStep;
    const qzvec before1 = value - e;                         // x[−1]
    const qzvec before2 = (value + acceleration) - 2.0f * e;  // x[−2]
    constexpr unsigned n = M::kPoints;
    constexpr float s = M::kSmoothness, T = M::kEndWeight;
    constexpr float onBefore1 = -(4.0f + 4.0f * s), onBefore2 = 2.0f * s;
    constexpr float nextToLast = 2.0f * s * T, last = -2.0f * T * (1.0f + s);
    for (unsigned k = 0; k < n; ++k) out[k] = {0.0f, 0.0f, 0.0f};
    out[0] = onBefore1 * before1;
    if constexpr (onBefore2 != 0.0f) out[0] += onBefore2 * before2;
    if constexpr (s != 0.0f) out[1] = onBefore2 * before1;
    if constexpr (nextToLast != 0.0f) out[n - 2] = nextToLast * endAnchor;
    if constexpr (last != 0.0f) out[n - 1] = last * endAnchor;
  }

  // The same for the 10-point frame-rate blocks, with the backward-, forward- and second-difference
  // targets of each frame; an absent (null) array contributes nothing.
  template <class M>
  void render(qzvec* out, qzvec endAnchor, qzvec trendStep, const qzvec* backward, const qzvec* forward,
              const qzvec* second) const {
    const qzvec reduced = velocity - trendStep;
    const float* v = &value.x;
    const float* rv = &reduced.x;
    const float* a = &acceleration.x;
    const float* anchor = &endAnchor.x;
    for (int c = 0; c < 3; ++c) {
      computeDataAttachmentTerm<M>(&out[0].x + c, v[c], rv[c], a[c], anchor[c], component(backward, c),
                                   component(forward, c), component(second, c));
    }
  }

  // One coordinate of the six-argument render: every pointer addresses that coordinate of entry 0
  // of its array and steps one qzvec (three floats) per point.
  template <class M>
  static void computeDataAttachmentTerm(float* out, float value, float reducedVelocity, float acceleration,
                                        float endAnchor, const float* backward, const float* forward,
                                        const float* second) {
    static_assert(M::kPoints == 10, "the frame-rate blocks have 10 points");
    constexpr float s = M::kSmoothness;
    constexpr float wv = 2.0f * (1.0f - s);  // weight of the velocity targets
    constexpr float wa = 2.0f * s;           // weight of the second-difference targets
    auto r = [out](int k) -> float& { return out[3 * k]; };
    auto at = [](const float* p, int k) { return p[3 * k]; };

    const float before1 = value - reducedVelocity;
    const float before2 = (value + acceleration) - 2.0f * reducedVelocity;
    r(0) = -(4.0f + 4.0f * s) * before1;
    if constexpr (wa != 0.0f) r(0) += wa * before2;
    r(1) = 0.0f;
    if constexpr (wa != 0.0f) r(1) = wa * before1;
    for (int k = 2; k <= 8; ++k) r(k) = 0.0f;
    if constexpr (s != 0.0f) r(8) = s * endAnchor;
    r(9) = -(1.0f + s) * endAnchor;

    // Rows 0 … 9 are the gradient at x = 0 of the block energy with its velocity and acceleration
    // terms measured against the targets; row 8 takes its target terms like the others.
    if constexpr (wv != 0.0f) {
      if (backward) {
        for (int k = 0; k <= 8; ++k) r(k) += wv * (at(backward, k + 1) - at(backward, k));
        r(9) -= wv * at(backward, 9);
      }
      if (forward) {
        r(0) += wv * at(forward, 0);
        for (int k = 1; k <= 8; ++k) r(k) += wv * (at(forward, k) - at(forward, k - 1));
        r(9) += wv * (0.5f * at(forward, 9) - at(forward, 8));
      }
    }
    if constexpr (wa != 0.0f) {
      if (second) {
        r(0) += wa * (2.0f * at(second, 0) - at(second, 1));
        for (int k = 1; k <= 7; ++k) r(k) -= wa * (at(second, k - 1) - 2.0f * at(second, k) + at(second, k + 1));
        // The end anchor's acceleration term carries half weight, so c[9] counts half here.
        r(8) -= wa * (at(second, 7) - 2.0f * at(second, 8) + 0.5f * at(second, 9));
        r(9) += wa * (at(second, 9) - at(second, 8));
      }
    }
  }

 private:
  static const float* component(const qzvec* array, int c) { return array ? &array[0].x + c : nullptr; }
};
