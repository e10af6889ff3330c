// One smoothing pass over the held frames: the operating-scale window is smoothed coarse to fine on
// a pyramid of 30, 15 and 8 samples, refined up to the frame rate in blocks of 10, and published
// through the Filter. Constructed, run and dropped inside one lullexProcess call.
#pragma once

#include <cstdint>
#include <cstring>

#include "OmniraKit/Stabilization/DataAttachmentTerm.h"
#include "OmniraKit/Stabilization/Filter.h"
#include "OmniraKit/Stabilization/Minimizer.h"
#include "OmniraKit/Stabilization/Projector.h"

namespace multiscale_detail {

inline Projector makeProjector(const Filter& filter, qzvec* window, const qzquat* inputs, const qzvec* ramp,
                               uint32_t inputCount, uint32_t inputShift, uint32_t rampShift) {
  Projector p;
  p.model = filter.context->model;
  p.window = window;
  p.corrected = QZ_EYE_QUAT;
  p.inputs = inputs;
  p.ramp = ramp;
  p.inputCount = inputCount;
  p.inputShift = inputShift;
  p.rampShift = rampShift;
  p.phaseMask = static_cast<uint8_t>((1u << inputShift) - 1u);
  std::memset(p.phase, 0, sizeof p.phase);
  return p;
}

// Cubic interpolation at the midpoint of finer samples 2j and 2j + 1.
inline qzvec decimate(const qzvec* finer, int j) {
  return 0.5625f * (finer[2 * j] + finer[2 * j + 1]) - 0.0625f * (finer[2 * j - 1] + finer[2 * j + 2]);
}

// Cubic interpolation at ∓1/4 of a coarse step: finer samples 2j and 2j + 1 from coarse ones.
inline void upsample(const qzvec* coarse, qzvec* finer, int count) {
  for (int j = count - 1; j >= 0; --j) {
    finer[2 * j + 1] = 0.8203125f * coarse[j] - 0.0546875f * coarse[j - 1] + 0.2734375f * coarse[j + 1] -
                       0.0390625f * coarse[j + 2];
    finer[2 * j] = 0.2734375f * coarse[j - 1] - 0.0390625f * coarse[j - 2] + 0.8203125f * coarse[j] -
                   0.0546875f * coarse[j + 1];
  }
}

// The boundary of a window below the frame rate: its own two samples before the window, the
// delivered path at this level's spacing with the trend removed. (The junction's differences are
// one frame apart, which is the spacing of the frame rate only.)
inline DataAttachmentTerm boundaryOf(const qzvec* window, qzvec trendStep) {
  return {window[-1], trendStep, window[-2] - window[-1]};
}

inline void runSweeps(auto& minimizer, qzvec* window, uint32_t sweeps) {
  for (uint32_t i = 0; i < sweeps; ++i) minimizer(window);
}

}  // namespace multiscale_detail

// Window: the operating-scale window (30). Fine: the 10-point minimizer class. CoarseFamily: the
// 15-point minimizer template; the coarsest level uses the 8-point class of the same mix and anchor.
template <unsigned Window, class Fine, template <class> class CoarseFamily>
class MultiscaleIterativeSmoothing {
 public:
  using Coarse = CoarseFamily<Projector>;
  using Coarsest = Minimizer<8, Coarse::kSmooth, Coarse::kTarget, 2, Projector>;

  // Forms level Level from the Finer samples of the next finer level and smooths it there.
  template <class M, unsigned Finer, unsigned Level>
  struct CoarseScale {
    static void smooth(Filter& filter, qzquat* O, unsigned H, qzvec* ramp, qzvec endTarget) {
      using namespace multiscale_detail;
      const LullexContext* ctx = filter.context;
      const uint32_t L = static_cast<uint32_t>(filter.levels);
      qzvec* f = filter.getOrigin(Level - 1);
      qzvec* c = filter.getOrigin(Level);
      constexpr int count = static_cast<int>(M::kPoints);
      constexpr int margin = 3 * (1 << (2 - Level)) - 1;

      // Building this level in place destroys the finer level's margin; keep the two samples
      // that the upsampling reads.
      const qzvec saved1 = f[-1], saved2 = f[-2];
      for (int j = -margin; j <= count - 2; ++j) c[j] = decimate(f, j);
      if constexpr (Level == 1) {
        c[count - 1] = 0.5f * (f[28] + f[29]);
      } else {
        c[count - 1] = f[14];
      }

      qzvec r[count];
      boundaryOf(c, ramp[1 << Level]).template render<M>(r, endTarget, ramp[1 << Level]);
      Projector projector = makeProjector(filter, c, O, ramp, H, L + Level, Level);
      M minimizer(projector, r);

      if constexpr (Level == 1) {
        CoarseScale<Coarsest, 15, 2>::smooth(filter, O, H, ramp, endTarget);
        runSweeps(minimizer, c, static_cast<uint32_t>(ctx->coarseSweeps[0]));
      } else {
        const uint32_t droppedHere = ctx->dropped >> (L + 2);
        const float blend = ctx->globalBlend;
        if (droppedHere >= 2 && blend > 0.0f) {
          qzvec optimum[count];
          minimizer.computeGlobalOptimum(r, optimum);
          // The optimum ignores the constraint: use it only when no input frame rejects it.
          bool admissible = true;
          for (unsigned i = 0; i < H && admissible; ++i) {
            const unsigned k = i >> (L + 2);
            const qzquat candidate = rotationExp(optimum[k] + ramp[4 * k]);
            admissible = !(qzHitConstraint(ctx->model, nullptr, O[i], candidate) > 0.0f);
          }
          if (admissible) {
            for (int k = 0; k < count; ++k) c[k] = (1.0f - blend) * c[k] + blend * optimum[k];
          }
        }
        runSweeps(minimizer, c, 2u * static_cast<uint32_t>(ctx->coarseSweeps[1]));
      }

      c[count] = c[count + 1] = c[count - 1];
      upsample(c, f, count);
      f[-1] = saved1;
      f[-2] = saved2;
    }
  };

  // Runs the whole pass: O holds the H held frames relative to the Filter's reference; the first
  // R of them (rounded up to whole blocks of 10) are published at the frame rate.
  MultiscaleIterativeSmoothing(Filter& filter, qzquat* O, unsigned H, unsigned R) {
    using namespace multiscale_detail;
    LullexContext* ctx = filter.context;
    const uint32_t L = static_cast<uint32_t>(filter.levels);
    const qzvec v = filter.trend;
    qzvec ramp[30];

    qzvec* f = filter.getOrigin(0);
    for (int k = -11; k < static_cast<int>(Window); ++k) f[k] -= static_cast<float>(k) * v;
    for (unsigned k = 0; k < 30; ++k) ramp[k] = static_cast<float>(k) * v;

    CoarseScale<Coarse, Window, 1>::smooth(filter, O, H, ramp, filter.endTarget);
    const qzvec tail = f[Window - 1];
    filter.flushOperatingScale(true);
    if (ctx->dropped & ((1u << L) - 1u)) return;

    // Refine the first 10 samples at each rate below the frame rate, then double the rate.
    qzvec* q = f;
    for (uint32_t i = 0; i < L; ++i) {
      if (i > 0) {
        for (unsigned j = 0; j < 10; ++j) ramp[j] = v * (static_cast<float>(j) / static_cast<float>(1u << i));
      }
      qzvec r[10];
      boundaryOf(q, ramp[1]).template render<Fine>(r, q[10], ramp[1]);
      Projector projector = makeProjector(filter, q, O, ramp, H, L - i, 0);
      Fine minimizer(projector, r);
      runSweeps(minimizer, q, static_cast<uint32_t>(ctx->refinementSweeps[3 - i]));

      const int N = static_cast<int>(Window << i);
      q[N] = tail;
      for (int k = N; k >= 0; --k) {
        q[2 * k + 1] = 0.75f * q[k - 1] + 0.25f * q[k];
        q[2 * k] = 0.25f * q[k - 2] + 0.75f * q[k - 1];
      }
      q += 2;
    }

    // The frame rate, in blocks of 10 frames.
    const qzvec vf = v * (1.0f / static_cast<float>(1u << L));
    if (L > 0) {
      // The trend was removed from each operating sample at the centre of its group of 2^L
      // frames, (2^L − 1)/2 frames after the group's first frame. The frame-rate blocks count
      // the trend from frame 0 on, as the junction with the delivered frames does: re-express
      // the fine window that way.
      const qzvec shift = vf * (static_cast<float>((1u << L) - 1u) * 0.5f);
      for (int j = -2; j < static_cast<int>(Window << L); ++j) q[j] -= shift;
    }
    unsigned T = 0;
    for (unsigned m = 0; m < R; m += 10) {
      qzvec backward[10], forward[10], second[10];
      float values[10];
      const unsigned n = filter.initFineScaleSmoothing(10, m, O, &q[m], backward, forward, second, values);
      const qzvec endAnchor = m + 10 < R ? q[m + 10] : (filter.endTargetActive ? filter.endTarget : q[m + 9]);
      for (unsigned j = 0; j < n; ++j) ramp[j] = vf * static_cast<float>(m + j);
      DataAttachmentTerm state = filter.junction;
      if (m > 0) {
        // The trend-free samples before the block; the velocity carries the trend step back in,
        // as the delivered junction's does, so that the boundary values are exactly q[m − 1], q[m − 2].
        state.value = q[m];
        state.velocity = (q[m] - q[m - 1]) + vf;
        state.acceleration = (q[m] - q[m - 1]) - (q[m - 1] - q[m - 2]);
      }
      qzvec r[10];
      state.template render<Fine>(r, endAnchor, vf, backward, forward, second);
      Projector projector = makeProjector(filter, &q[m], O + m, ramp, n, 0, 0);
      Fine minimizer(projector, r);
      runSweeps(minimizer, &q[m], static_cast<uint32_t>(ctx->refinementSweeps[3 - L]));
      T += n;
    }

    for (unsigned j = 0; j < T; ++j) q[j] = vf * static_cast<float>(j) + q[j];
    filter.flushFineScale(q, T);
  }
};

// Runs one pass with the instance chosen by the strength level (0 … 4) and the Filter's end target.
void runMultiscaleSmoothing(Filter& filter, qzquat* O, unsigned H, unsigned R, int32_t strengthLevel);
