// The minimizers of the smoothing pyramid: one projected sweep at a time over a fixed window of
// rotation vectors, every point moved by its row of a fused gradient map and then handed to the
// projector. A minimizer belongs to the smoothing pass (and thread) that built it.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

#include "OmniraKit/Stabilization/MinimizerCoefficients.h"
#include "OmniraKit/Stabilization/Rotation.h"

// Points window points, smoothness mix Smooth/100, end-anchor weight Target/100, Steps fused
// gradient steps per point update. Every coefficient is a compile-time constant, and the band
// structure is unrolled, so a sweep is straight-line code.
template <unsigned Points, unsigned Smooth, unsigned Target, unsigned Steps, class ProjectorType>
class Minimizer {
 public:
  static constexpr unsigned kPoints = Points;
  static constexpr unsigned kSmooth = Smooth;
  static constexpr unsigned kTarget = Target;
  static constexpr unsigned kSteps = Steps;
  // The smoothness mix s and end-anchor weight T; both are exact in single precision.
  static constexpr float kSmoothness = static_cast<float>(Smooth) / 100.0f;
  static constexpr float kEndWeight = static_cast<float>(Target) / 100.0f;

  static constexpr auto kTables = minimizer_coefficients::computeTables<Points, Smooth, Target, Steps>();
  // Entries farther from the diagonal are zero in exact arithmetic and have no term at all.
  static constexpr unsigned kStencil = Smooth == 0 ? 1 : 2;
  static constexpr unsigned kUpdateBand = Steps * kStencil;
  static constexpr unsigned kGainBand = (Steps - 1) * kStencil;

  ProjectorType* projector;
  qzvec bias[Points];

  // r is the linear term of the energy, Points entries; it is read only here.
  Minimizer(ProjectorType& projector, const qzvec* r) : projector(&projector) {
    initBias(r, std::make_index_sequence<Points>{});
  }

  // One sweep over x[0] … x[Points − 1] in place, each point projected right after its update.
  void operator()(qzvec* x) { sweep(x, std::make_index_sequence<Points>{}); }

  // The unconstrained minimiser −A⁻¹·r of the energy (the coarsest level only).
  void computeGlobalOptimum(const qzvec* r, qzvec* out) const
    requires(Points == 8)
  {
    optimum(r, out, std::make_index_sequence<Points>{});
  }

  static constexpr float update(unsigned k, unsigned j) { return kTables.update[k * Points + j]; }
  static constexpr float gain(unsigned k, unsigned j) { return kTables.gain[k * Points + j]; }

 private:

  // Σ over the band of row K of table(K, j)·x[j], per coordinate, in increasing j.
  template <bool Gain, unsigned K>
  static qzvec row(const qzvec* x) {
    constexpr unsigned band = Gain ? kGainBand : kUpdateBand;
    constexpr unsigned lo = K > band ? K - band : 0;
    constexpr unsigned hi = K + band < Points ? K + band : Points - 1;
    return [x]<std::size_t... J>(std::index_sequence<J...>) {
      constexpr float first = Gain ? gain(K, lo) : update(K, lo);
      qzvec sum = {first * x[lo].x, first * x[lo].y, first * x[lo].z};
      ((sum = addScaled(sum, Gain ? gain(K, lo + 1 + J) : update(K, lo + 1 + J), x[lo + 1 + J])), ...);
      return sum;
    }(std::make_index_sequence<hi - lo>{});
  }

  static qzvec addScaled(qzvec sum, float c, const qzvec& v) {
    return {sum.x + c * v.x, sum.y + c * v.y, sum.z + c * v.z};
  }

  template <std::size_t... K>
  void initBias(const qzvec* r, std::index_sequence<K...>) {
    ((bias[K] = negate(row<true, K>(r))), ...);
  }

  template <std::size_t... K>
  void sweep(qzvec* x, std::index_sequence<K...>) {
    (updatePoint<K>(x), ...);
  }

  template <unsigned K>
  void updatePoint(qzvec* x) {
    const qzvec v = row<false, K>(x);
    x[K] = {v.x + bias[K].x, v.y + bias[K].y, v.z + bias[K].z};
    (*projector)(K);
  }

  template <std::size_t... K>
  static void optimum(const qzvec* r, qzvec* out, std::index_sequence<K...>) {
    static constexpr auto inverse = minimizer_coefficients::computeOptimumMatrix<Points, Smooth, Target>();
    auto rowOf = [&](std::size_t k) {
      qzvec sum = {inverse[k * Points] * r[0].x, inverse[k * Points] * r[0].y, inverse[k * Points] * r[0].z};
      ((K > 0 ? (void)(sum = addScaled(sum, inverse[k * Points + K], r[K])) : (void)0), ...);
      return negate(sum);
    };
    ((out[K] = rowOf(K)), ...);
  }

  static qzvec negate(qzvec v) { return {-v.x, -v.y, -v.z}; }
};

// The coarse level: 15 points, four fused steps, free or anchored end.
template <class P> using Minimizer__15P_1C_000S_100T_4F = Minimizer<15, 0, 100, 4, P>;
template <class P> using Minimizer__15P_1C_000S_000T_4F = Minimizer<15, 0, 0, 4, P>;
template <class P> using Minimizer__15P_1C_025S_100T_4F = Minimizer<15, 25, 100, 4, P>;
template <class P> using Minimizer__15P_1C_025S_000T_4F = Minimizer<15, 25, 0, 4, P>;
template <class P> using Minimizer__15P_1C_050S_100T_4F = Minimizer<15, 50, 100, 4, P>;
template <class P> using Minimizer__15P_1C_050S_000T_4F = Minimizer<15, 50, 0, 4, P>;
template <class P> using Minimizer__15P_1C_075S_100T_4F = Minimizer<15, 75, 100, 4, P>;
template <class P> using Minimizer__15P_1C_075S_000T_4F = Minimizer<15, 75, 0, 4, P>;
template <class P> using Minimizer__15P_1C_100S_100T_4F = Minimizer<15, 100, 100, 4, P>;
template <class P> using Minimizer__15P_1C_100S_000T_4F = Minimizer<15, 100, 0, 4, P>;

// The coarsest level: 8 points, two fused steps, with its global optimum.
template <class P> using Minimizer__08P_1C_000S_100T_2F = Minimizer<8, 0, 100, 2, P>;
template <class P> using Minimizer__08P_1C_000S_000T_2F = Minimizer<8, 0, 0, 2, P>;
template <class P> using Minimizer__08P_1C_025S_100T_2F = Minimizer<8, 25, 100, 2, P>;
template <class P> using Minimizer__08P_1C_025S_000T_2F = Minimizer<8, 25, 0, 2, P>;
template <class P> using Minimizer__08P_1C_050S_100T_2F = Minimizer<8, 50, 100, 2, P>;
template <class P> using Minimizer__08P_1C_050S_000T_2F = Minimizer<8, 50, 0, 2, P>;
template <class P> using Minimizer__08P_1C_075S_100T_2F = Minimizer<8, 75, 100, 2, P>;
template <class P> using Minimizer__08P_1C_075S_000T_2F = Minimizer<8, 75, 0, 2, P>;
template <class P> using Minimizer__08P_1C_100S_100T_2F = Minimizer<8, 100, 100, 2, P>;
template <class P> using Minimizer__08P_1C_100S_000T_2F = Minimizer<8, 100, 0, 2, P>;

// The refinement levels and frame-rate blocks: 10 points, one step, end anchor at half weight.
template <class P> using Minimizer__10P_1C_000S_050T_1F = Minimizer<10, 0, 50, 1, P>;
template <class P> using Minimizer__10P_1C_025S_050T_1F = Minimizer<10, 25, 50, 1, P>;
template <class P> using Minimizer__10P_1C_050S_050T_1F = Minimizer<10, 50, 50, 1, P>;
template <class P> using Minimizer__10P_1C_075S_050T_1F = Minimizer<10, 75, 50, 1, P>;
template <class P> using Minimizer__10P_1C_100S_050T_1F = Minimizer<10, 100, 50, 1, P>;
