// The constant tables of the smoothing minimizers, computed at compile time in double precision
// and rounded once to single precision. Constants only: usable from any thread.
//
// Each minimizer lowers, per coordinate, the energy over its N window points x[0] … x[N−1]
//   2(1−s)·Σ (x[k] − x[k−1])²  +  s·Σ (x[k+1] − 2x[k] + x[k−1])²
//   + T·[(1−s)·(x[N] − x[N−1])² + s·(x[N] − 2x[N−1] + x[N−2])²]
// with two fixed samples before the window and the end anchor x[N] after it. Written as
// ½xᵀAx + rᵀx, one point update applies F gradient steps of size τ = 1/λmax(A) fused into
// x ← U·x − P·r, with J = I − τA, U = J^F and P = τ·(I + J + … + J^(F−1)).
#pragma once

#include <array>
#include <cstddef>

namespace minimizer_coefficients {

// A square matrix row by row; a plain array, which compile-time evaluation indexes quickly.
template <std::size_t N>
struct Square {
  double v[N * N];
  constexpr double& operator[](std::size_t i) { return v[i]; }
  constexpr const double& operator[](std::size_t i) const { return v[i]; }
};

constexpr double absolute(double v) { return v < 0.0 ? -v : v; }

// The Hessian A of the energy above, built term by term (each squared difference w·(c·x)²
// contributes 2w·c·cᵀ over the window points it touches).
template <std::size_t N>
constexpr Square<N> hessian(double s, double T) {
  Square<N> a{};
  constexpr int n = static_cast<int>(N);
  auto addTerm = [&a](double weight, int first, const double (&c)[3], int length) {
    for (int p = 0; p < length; ++p) {
      for (int q = 0; q < length; ++q) {
        const int i = first + p, j = first + q;
        if (i >= 0 && i < n && j >= 0 && j < n) a.v[i * n + j] += 2.0 * weight * c[p] * c[q];
      }
    }
  };
  constexpr double velocity[3] = {-1.0, 1.0, 0.0};
  constexpr double acceleration[3] = {1.0, -2.0, 1.0};
  for (int k = 0; k < n; ++k) addTerm(2.0 * (1.0 - s), k - 1, velocity, 2);
  for (int k = -1; k <= n - 2; ++k) addTerm(s, k - 1, acceleration, 3);
  addTerm(T * (1.0 - s), n - 1, velocity, 2);
  addTerm(T * s, n - 2, acceleration, 3);
  return a;
}

// Whether σ·I − A is positive definite: LDLᵀ elimination meets only positive pivots. For a
// definite matrix the elimination is backward stable, so the answer is exact up to rounding.
// A has band width `band`, and elimination without pivoting keeps it.
template <std::size_t N>
constexpr bool dominates(const Square<N>& A, std::size_t band, double sigma) {
  double m[N][N]{};
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t first = i > band ? i - band : 0, last = i + band < N ? i + band : N - 1;
    for (std::size_t j = first; j <= last; ++j) m[i][j] = -A.v[i * N + j];
    m[i][i] += sigma;
  }
  for (std::size_t k = 0; k < N; ++k) {
    const double pivot = m[k][k];
    if (!(pivot > 0.0)) return false;
    const std::size_t last = k + band < N ? k + band : N - 1;
    for (std::size_t i = k + 1; i <= last; ++i) {
      const double f = m[i][k] / pivot;
      for (std::size_t j = k + 1; j <= last; ++j) m[i][j] -= f * m[k][j];
    }
  }
  return true;
}

// The largest eigenvalue of a symmetric matrix, by bisection down to adjacent doubles between
// zero and the Gershgorin bound.
template <std::size_t N>
constexpr double largestEigenvalue(const Square<N>& A) {
  double lo = 0.0, hi = 0.0;
  std::size_t band = 0;
  for (std::size_t i = 0; i < N; ++i) {
    double row = 0.0;
    for (std::size_t j = 0; j < N; ++j) {
      row += absolute(A.v[i * N + j]);
      if (A.v[i * N + j] != 0.0 && j > i && j - i > band) band = j - i;
    }
    if (row > hi) hi = row;
  }
  for (int i = 0; i < 2100; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (!(mid > lo && mid < hi)) break;
    (dominates<N>(A, band, mid) ? hi : lo) = mid;
  }
  return hi;
}

// x·y, skipping the zero entries of the banded x; each sum still runs in increasing k.
template <std::size_t N>
constexpr Square<N> multiply(const Square<N>& x, const Square<N>& y) {
  Square<N> r{};
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t k = 0; k < N; ++k) {
      const double f = x.v[i * N + k];
      if (f == 0.0) continue;
      for (std::size_t j = 0; j < N; ++j) r.v[i * N + j] += f * y.v[k * N + j];
    }
  return r;
}

// Gauss-Jordan elimination without pivoting, which is stable for a positive definite matrix.
template <std::size_t N>
constexpr Square<N> invert(Square<N> a) {
  Square<N> r{};
  for (std::size_t i = 0; i < N; ++i) r.v[i * N + i] = 1.0;
  for (std::size_t c = 0; c < N; ++c) {
    const double pivot = a.v[c * N + c];
    for (std::size_t k = 0; k < N; ++k) {
      a.v[c * N + k] /= pivot;
      r.v[c * N + k] /= pivot;
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (i == c) continue;
      const double f = a.v[i * N + c];
      if (f == 0.0) continue;
      for (std::size_t k = 0; k < N; ++k) {
        a.v[i * N + k] -= f * a.v[c * N + k];
        r.v[i * N + k] -= f * r.v[c * N + k];
      }
    }
  }
  return r;
}

template <std::size_t N>
struct Rounded {
  float v[N * N];
  constexpr const float& operator[](std::size_t i) const { return v[i]; }
};

template <std::size_t N>
struct Tables {
  double lambdaMax;
  float tau;
  Rounded<N> update;  // U, row by row
  Rounded<N> gain;    // P, row by row
};

template <std::size_t N>
constexpr Rounded<N> rounded(const Square<N>& m) {
  Rounded<N> r{};
  for (std::size_t i = 0; i < N * N; ++i) r.v[i] = static_cast<float>(m.v[i]);
  return r;
}

// s and T in hundredths, F fused steps.
template <std::size_t N, unsigned Smooth, unsigned Target, unsigned Steps>
constexpr Tables<N> computeTables() {
  const double s = Smooth / 100.0, T = Target / 100.0;
  const Square<N> A = hessian<N>(s, T);
  const double lambdaMax = largestEigenvalue<N>(A);
  const double tau = 1.0 / lambdaMax;
  Square<N> J{};
  for (std::size_t i = 0; i < N * N; ++i) J.v[i] = -tau * A.v[i];
  for (std::size_t i = 0; i < N; ++i) J.v[i * N + i] += 1.0;
  Square<N> power = J, sum{};
  for (std::size_t i = 0; i < N; ++i) sum.v[i * N + i] = 1.0;
  for (unsigned f = 1; f < Steps; ++f) {
    for (std::size_t i = 0; i < N * N; ++i) sum.v[i] += power.v[i];
    power = multiply<N>(power, J);
  }
  Square<N> P{};
  for (std::size_t i = 0; i < N * N; ++i) P.v[i] = tau * sum.v[i];
  return {lambdaMax, static_cast<float>(tau), rounded<N>(power), rounded<N>(P)};
}

template <std::size_t N, unsigned Smooth, unsigned Target>
constexpr Rounded<N> computeOptimumMatrix() {
  return rounded<N>(invert<N>(hessian<N>(Smooth / 100.0, Target / 100.0)));
}

}  // namespace minimizer_coefficients
