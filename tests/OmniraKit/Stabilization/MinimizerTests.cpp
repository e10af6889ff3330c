/*
 * Checks an iterative minimizer for a quadratic path energy over a small window of points. Its
 * coefficient tables follow from the template arguments: window length, smoothness mix, end weight
 * and a step count. A sweep walks the window in order, replaces each point by a weighted sum of
 * its neighbours minus a weighted linear term, and hands it to a projector before the next point
 * is computed. The tests compare the tables with fixed values, then compare sweeps and the direct
 * optimum with a separately built Hessian or with known solutions.
 */
#include "OmniraKit/Stabilization/Minimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A projector that moves nothing and records the order of its calls.
struct RecordingProjector {
  std::vector<unsigned> calls;
  void operator()(unsigned k) { calls.push_back(k); }
};

// A projector that clamps the x coordinate of the first point to a bound.
struct ClampingProjector {
  // The projector receives an index alone, so this must point to the very array that is passed to
  // the sweep.
  qzvec* window;
  float bound;
  void operator()(unsigned k) {
    if (k == 0 && window[k].x > bound) window[k].x = bound;
  }
};

// The fourth argument m acts as a number of gradient steps folded into one sweep: the update table
// is (I − τA)^m and the gain table τ times the sum of the lower powers. With A reaching b
// neighbours, the bands are m·b and (m − 1)·b, where b is 1 without a smoothness term and 2 with
// one.
template <unsigned Smooth, unsigned Target>
using Coarse = Minimizer<15, Smooth, Target, 4, RecordingProjector>;
template <unsigned Smooth, unsigned Target>
using Coarsest = Minimizer<8, Smooth, Target, 2, RecordingProjector>;
// With m = 1 the update is simply I − τA. The target of 50 means an end weight of one half.
template <unsigned Smooth>
using Fine = Minimizer<10, Smooth, 50, 1, RecordingProjector>;

TEST(MinimizerCoefficients, StepSizesOfEveryClass) {
  // The inner parentheses keep the macro from splitting its argument at the comma of the template
  // list.
  EXPECT_FLOAT_EQ((Coarse<0, 100>::kTables.tau), 0.0631324937f);
  EXPECT_FLOAT_EQ((Coarse<0, 0>::kTables.tau), 0.0631463043f);
  EXPECT_FLOAT_EQ((Coarse<25, 100>::kTables.tau), 0.0506881515f);
  EXPECT_FLOAT_EQ((Coarse<25, 0>::kTables.tau), 0.0507394904f);
  EXPECT_FLOAT_EQ((Coarse<50, 100>::kTables.tau), 0.0423401287f);
  EXPECT_FLOAT_EQ((Coarse<50, 0>::kTables.tau), 0.0424047758f);
  EXPECT_FLOAT_EQ((Coarse<75, 100>::kTables.tau), 0.0363523703f);
  EXPECT_FLOAT_EQ((Coarse<75, 0>::kTables.tau), 0.0364213718f);
  EXPECT_FLOAT_EQ((Coarse<100, 100>::kTables.tau), 0.0318480812f);
  EXPECT_FLOAT_EQ((Coarse<100, 0>::kTables.tau), 0.0319175255f);

  const double coarsest[10][2] = {{15.4803244, 0.0645981294}, {15.4597778, 0.0646839826}, {19.1448869, 0.0522332674},
                                  {19.0302046, 0.0525480426}, {22.8141360, 0.0438324731}, {22.6088674, 0.0442304333},
                                  {26.4856684, 0.0377562683}, {26.1900908, 0.0381823801}, {30.1585009, 0.0331581468},
                                  {29.7724659, 0.0335880811}};
  const double lambdas[10] = {Coarsest<0, 100>::kTables.lambdaMax,   Coarsest<0, 0>::kTables.lambdaMax,
                              Coarsest<25, 100>::kTables.lambdaMax,  Coarsest<25, 0>::kTables.lambdaMax,
                              Coarsest<50, 100>::kTables.lambdaMax,  Coarsest<50, 0>::kTables.lambdaMax,
                              Coarsest<75, 100>::kTables.lambdaMax,  Coarsest<75, 0>::kTables.lambdaMax,
                              Coarsest<100, 100>::kTables.lambdaMax, Coarsest<100, 0>::kTables.lambdaMax};
  const float taus[10] = {Coarsest<0, 100>::kTables.tau,  Coarsest<0, 0>::kTables.tau,  Coarsest<25, 100>::kTables.tau,
                          Coarsest<25, 0>::kTables.tau,   Coarsest<50, 100>::kTables.tau, Coarsest<50, 0>::kTables.tau,
                          Coarsest<75, 100>::kTables.tau, Coarsest<75, 0>::kTables.tau, Coarsest<100, 100>::kTables.tau,
                          Coarsest<100, 0>::kTables.tau};
  for (int i = 0; i < 10; ++i) {
    // The step size is the reciprocal of the largest eigenvalue: 1/15.4803244 = 0.0645981 in the
    // first row.
    EXPECT_NEAR(lambdas[i], coarsest[i][0], 1e-7) << i;
    EXPECT_FLOAT_EQ(taus[i], float(coarsest[i][1])) << i;
  }

  const double fine[5][2] = {{15.649368, 0.0639003441}, {19.387736, 0.0515789986}, {23.127405, 0.0432387479},
                             {26.867570, 0.0372195914}, {30.607984, 0.0326712132}};
  const double fineLambdas[5] = {Fine<0>::kTables.lambdaMax, Fine<25>::kTables.lambdaMax, Fine<50>::kTables.lambdaMax,
                                 Fine<75>::kTables.lambdaMax, Fine<100>::kTables.lambdaMax};
  const float fineTaus[5] = {Fine<0>::kTables.tau, Fine<25>::kTables.tau, Fine<50>::kTables.tau, Fine<75>::kTables.tau,
                             Fine<100>::kTables.tau};
  for (int i = 0; i < 5; ++i) {
    EXPECT_NEAR(fineLambdas[i], fine[i][0], 1e-6) << i;
    EXPECT_EQ(fineTaus[i], float(fine[i][1])) << i;
  }
}

// The first three values describe the interior rows by distance from the diagonal. The last two
// rows get their own entries because the end weight changes them.
struct FineRow {
  float diagonal, next, second, j88, j89, j99;
};

template <class M>
void checkFine(const FineRow& r) {
  // For S = 50 the Hessian has 10 on the diagonal, −6 beside it and 1 at distance 2. With τ =
  // 0.0432387 this gives 1 − 10τ = 0.567613, 6τ = 0.259432 and −τ.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(M::update(k, k), r.diagonal) << M::kSmooth;
  for (int k = 0; k < 8; ++k) EXPECT_EQ(M::update(k, k + 1), r.next) << M::kSmooth;
  // Reads below the diagonal where the line before read above it, and k = 7 reaches into the last
  // row.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(M::update(k + 2, k), r.second) << M::kSmooth;
  EXPECT_EQ(M::update(8, 8), r.j88) << M::kSmooth;
  EXPECT_EQ(M::update(8, 9), r.j89) << M::kSmooth;
  EXPECT_EQ(M::update(9, 8), r.j89) << M::kSmooth;
  EXPECT_EQ(M::update(9, 9), r.j99) << M::kSmooth;
  EXPECT_EQ(M::gain(4, 4), M::kTables.tau) << M::kSmooth;
}

// Takes the first, middle and last point. The end weight sits in the last two rows of the Hessian,
// so it shows most strongly at point 14.
template <class M>
void expectDiagonal(const float (&expected)[6]) {
  EXPECT_EQ(M::update(0, 0), expected[0]);
  EXPECT_EQ(M::update(7, 7), expected[1]);
  EXPECT_EQ(M::update(14, 14), expected[2]);
  EXPECT_EQ(M::gain(0, 0), expected[3]);
  EXPECT_EQ(M::gain(7, 7), expected[4]);
  EXPECT_EQ(M::gain(14, 14), expected[5]);
}

TEST(MinimizerCoefficients, CoarseTablesMatchTheirCheckValuesBitForBit) {
  // Exact equality is intended here: a change in the order of the arithmetic that shifts a single
  // bit fails the test.
  expectDiagonal<Coarse<0, 100>>({0.16187255f, 0.2718705f, 0.2857124f, 0.12750298f, 0.13750698f, 0.15286812f});
  expectDiagonal<Coarse<0, 0>>({0.16182525f, 0.2718366f, 0.48994038f, 0.12751491f, 0.13752414f, 0.18402787f});
  expectDiagonal<Coarse<25, 100>>({0.20402312f, 0.32217538f, 0.31979454f, 0.10988209f, 0.11820511f, 0.1272586f});
  expectDiagonal<Coarse<25, 0>>({0.2037828f, 0.32201126f, 0.5923477f, 0.10993615f, 0.11827958f, 0.1616982f});
  expectDiagonal<Coarse<50, 100>>({0.2393892f, 0.3651336f, 0.34648836f, 0.09638159f, 0.10358516f, 0.10900778f});
  expectDiagonal<Coarse<50, 0>>({0.2390136f, 0.3648918f, 0.68706787f, 0.09645936f, 0.1036898f, 0.14411196f});
  expectDiagonal<Coarse<75, 100>>({0.26885659f, 0.40138325f, 0.3677728f, 0.0857554f, 0.092136554f, 0.095336325f});
  expectDiagonal<Coarse<75, 0>>({0.26838547f, 0.40109947f, 0.7714018f, 0.085846685f, 0.09225763f, 0.12987559f});
  expectDiagonal<Coarse<100, 100>>({0.29352942f, 0.43201768f, 0.38506153f, 0.07719643f, 0.08293772f, 0.08471141f});
  expectDiagonal<Coarse<100, 0>>({0.29299077f, 0.4317158f, 0.84540987f, 0.07729506f, 0.083067305f, 0.118126795f});

  using A = Coarse<0, 100>;
  const float u0[] = {0.16187255f, 0.18623514f, 0.10593117f, 0.031882428f, 0.00406679f};
  // The outermost entry is a single path of four neighbour steps: (4τ)^4 = 0.25253^4 = 0.00406679.
  for (int j = 0; j < 5; ++j) EXPECT_EQ(A::update(0, j), u0[j]) << j;
  const float u7[] = {0.00406679f, 0.031882428f, 0.10999796f, 0.21811756f, 0.2718705f,
                      0.21811756f, 0.10999796f,  0.031882428f, 0.00406679f};
  for (int j = 0; j < 9; ++j) EXPECT_EQ(A::update(7, 3 + j), u7[j]) << j;
  const float u14[] = {0.00406679f, 0.033915825f, 0.12288908f, 0.24767968f, 0.2857124f};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(A::update(14, 10 + j), u14[j]) << j;
  const float p0[] = {0.12750298f, 0.045474097f, 0.010004002f, 0.0010166975f};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(A::gain(0, j), p0[j]) << j;
  const float p14[] = {0.0010166975f, 0.010512351f, 0.050730273f, 0.15286812f};
  for (int j = 0; j < 4; ++j) EXPECT_EQ(A::gain(14, 11 + j), p14[j]) << j;
  // Four folded steps with a reach of one neighbour give bands 4 and 3; at S = 50 the reach is
  // two, hence 8 and 6 below.
  EXPECT_EQ(A::kUpdateBand, 4u);
  EXPECT_EQ(A::kGainBand, 3u);

  using B = Coarse<50, 100>;
  const float b0[] = {0.2393892f,      0.24718301f,     0.084364235f,  -0.009400297f, -0.010114701f,
                      0.00031659828f,  0.00051910325f, -7.71294e-05f, 3.2137248e-06f};
  for (int j = 0; j < 9; ++j) EXPECT_EQ(B::update(0, j), b0[j]) << j;
  const float b14[] = {3.2137248e-06f, -7.71294e-05f, 0.0005126758f, 0.00043229238f, -0.010445889f,
                       -0.012290568f,  0.088377155f,  0.29659265f,   0.34648836f};
  for (int j = 0; j < 9; ++j) EXPECT_EQ(B::update(14, 6 + j), b14[j]) << j;
  const float bp0[] = {0.09638159f, 0.034091167f, 0.0013419141f, -0.0017536535f, -0.00013988372f, 5.7847046e-05f,
                       -3.2137248e-06f};
  for (int j = 0; j < 7; ++j) EXPECT_EQ(B::gain(0, j), bp0[j]) << j;
  EXPECT_EQ(B::kUpdateBand, 8u);
  EXPECT_EQ(B::kGainBand, 6u);
}

TEST(MinimizerCoefficients, CoarsestAndFineTablesMatchTheirCheckValuesBitForBit) {
  using C = Coarsest<50, 100>;
  const float u3[] = {-0.023055429f, 0.019927053f, 0.27237996f, 0.45765424f,
                      0.27237996f,   0.019927053f, -0.023055429f, 0.0019212856f};
  // Two folded steps reach four points away, so row 3 still touches point 7, with weight τ² =
  // 0.0438325² = 0.00192129.
  for (int j = 0; j < 8; ++j) EXPECT_EQ(C::update(3, j), u3[j]) << j;
  const float p3[] = {-0.0019212856f, 0.011527714f, 0.06845209f, 0.011527714f, -0.0019212856f};
  for (int j = 0; j < 5; ++j) EXPECT_EQ(C::gain(3, 1 + j), p3[j]) << j;

  const FineRow rows[5] = {{0.488797247f, 0.255601376f, 0, 0.488797247f, 0.255601376f, 0.680498302f},
                           {0.535789013f, 0.257894993f, -0.0257894993f, 0.548683763f, 0.232105494f, 0.729210258f},
                           {0.567612529f, 0.259432495f, -0.0432387479f, 0.589231908f, 0.216193736f, 0.762186885f},
                           {0.590584457f, 0.260537148f, -0.0558293872f, 0.618499160f, 0.204707757f, 0.785987318f},
                           {0.607945442f, 0.261369705f, -0.0653424263f, 0.640616655f, 0.196027279f, 0.803972721f}};
  checkFine<Fine<0>>(rows[0]);
  checkFine<Fine<25>>(rows[1]);
  checkFine<Fine<50>>(rows[2]);
  checkFine<Fine<75>>(rows[3]);
  checkFine<Fine<100>>(rows[4]);
  EXPECT_EQ(Fine<0>::kUpdateBand, 1u);  // the distance-2 terms are absent at S = 000
  EXPECT_EQ(Fine<25>::kUpdateBand, 2u);
  EXPECT_EQ(Fine<25>::kGainBand, 0u);  // the gain is τ itself
}

// The Hessian of each family as its row table gives it, built here independently of the library.
std::vector<double> hessianRows(int n, double s, double T) {
  std::vector<double> a(n * n, 0.0);
  // Columns outside the window are dropped; the fixed points they stand for enter through the
  // linear term instead.
  auto set = [&](int k, int j, double v) {
    if (j >= 0 && j < n) a[k * n + j] = v;
  };
  for (int k = 0; k < n; ++k) {
    // Blends two energies: 4·(−1, 2, −1) for first differences, weighted 1 − s, and 2·(1, −4, 6,
    // −4, 1) for second differences, weighted s. The centre, for instance, is 8(1 − s) + 12s = 8 +
    // 4s.
    const double stencil[5] = {2 * s, -4 - 4 * s, 8 + 4 * s, -4 - 4 * s, 2 * s};
    for (int d = -2; d <= 2; ++d) set(k, k + d, stencil[d + 2]);
  }
  // The end rows, linear in the anchor weight T (the tables give T = 0, ½ and 1).
  a[(n - 2) * n + (n - 2)] = 8 + 2 * s + 2 * s * T;
  a[(n - 2) * n + (n - 1)] = a[(n - 1) * n + (n - 2)] = -4 - 4 * s * T;
  a[(n - 1) * n + (n - 1)] = 4 - 2 * s + T * (2 + 6 * s);
  return a;
}

// Gaussian elimination without row exchanges, which works because these Hessians are positive
// definite and no pivot becomes zero. Both arguments are copies, so the caller's matrix can serve
// for a second right-hand side.
std::vector<double> solve(std::vector<double> a, std::vector<double> b) {
  const int n = static_cast<int>(b.size());
  for (int c = 0; c < n; ++c) {
    for (int i = c + 1; i < n; ++i) {
      const double f = a[i * n + c] / a[c * n + c];
      for (int k = c; k < n; ++k) a[i * n + k] -= f * a[c * n + k];
      b[i] -= f * b[c];
    }
  }
  std::vector<double> x(n);
  for (int i = n - 1; i >= 0; --i) {
    double sum = b[i];
    for (int k = i + 1; k < n; ++k) sum -= a[i * n + k] * x[k];
    x[i] = sum / a[i * n + i];
  }
  return x;
}

// Repeated sweeps with a projector that moves nothing reach −A⁻¹·r, which is a fixed point.
template <class M>
void expectConvergesToTheUnconstrainedMinimum(int sweeps, double tolerance) {
  constexpr int n = M::kPoints;
  const auto A = hessianRows(n, M::kSmoothness, M::kEndWeight);
  qzvec r[n] = {};
  std::vector<double> rx(n), ry(n);
  for (int k = 0; k < n; ++k) {
    r[k] = {float(std::sin(1.3 * k + 0.2)), float(0.5 - 0.1 * k), 0.0f};
    // The minimum satisfies A·x = −r, so the right-hand side takes the opposite sign of the linear
    // term.
    rx[k] = -double(r[k].x);
    ry[k] = -double(r[k].y);
  }
  const auto x = solve(A, rx), y = solve(A, ry);
  RecordingProjector projector;
  M minimizer(projector, r);
  qzvec path[n] = {};
  for (int i = 0; i < sweeps; ++i) minimizer(path);
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(path[k].x, x[k], tolerance * (1 + std::fabs(x[k]))) << k;
    EXPECT_NEAR(path[k].y, y[k], tolerance * (1 + std::fabs(y[k]))) << k;
    EXPECT_EQ(path[k].z, 0.0f) << k;  // zero linear term, zero start: stays zero
  }
  // From the minimum itself one sweep changes nothing beyond rounding.
  for (int k = 0; k < n; ++k) path[k] = {float(x[k]), float(y[k]), 0.0f};
  // Starting at the solved minimum separates two errors: a sweep with the wrong fixed point fails
  // here, while slow convergence fails above.
  minimizer(path);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(path[k].x, x[k], 1e-5 * (1 + std::fabs(x[k]))) << k;
}

TEST(Minimizer, SweepsApproachTheUnconstrainedMinimumOfTheEnergy) {
  // The sweep counts follow the conditioning. A strong smoothness term and a missing end anchor
  // leave eigenvalues far below the largest one, so such a window needs many more sweeps than one
  // with S = 0 and an anchor.
  expectConvergesToTheUnconstrainedMinimum<Coarse<0, 100>>(300, 1e-4);
  expectConvergesToTheUnconstrainedMinimum<Coarse<50, 0>>(3000, 1e-3);
  expectConvergesToTheUnconstrainedMinimum<Coarsest<25, 100>>(2000, 1e-4);
  expectConvergesToTheUnconstrainedMinimum<Coarsest<100, 0>>(60000, 1e-3);
  expectConvergesToTheUnconstrainedMinimum<Fine<0>>(2000, 1e-4);
  expectConvergesToTheUnconstrainedMinimum<Fine<75>>(20000, 1e-3);
}

template <class M>
void expectConstantPathStays() {
  constexpr int n = M::kPoints;
  qzvec r[n];
  // The linear term of boundary values and end anchor all at c: its gradient at x = 0.
  const double s = M::kSmoothness, T = M::kEndWeight;
  const qzvec c = {0.3f, -0.2f, 0.05f};
  for (qzvec& v : r) v = {0, 0, 0};
  // Two fixed points before the window act on row 0, with weights −(4 + 4s) and 2s, and the nearer
  // one also acts on row 1 with 2s.
  r[0] = (float(-(4 + 4 * s) + 2 * s)) * c;
  r[1] = float(2 * s) * c;
  r[n - 2] = float(2 * s * T) * c;
  // Cancels the sum of the last Hessian row, 2T(1 + s), so the gradient at the constant path is
  // zero. Without an anchor, T = 0, both end entries vanish.
  r[n - 1] = float(-2 * T * (1 + s)) * c;
  RecordingProjector projector;
  M minimizer(projector, r);
  qzvec path[n];
  for (qzvec& v : path) v = c;
  minimizer(path);
  for (const qzvec& v : path) {
    EXPECT_NEAR(v.x, c.x, 2e-6);
    EXPECT_NEAR(v.y, c.y, 2e-6);
    EXPECT_NEAR(v.z, c.z, 2e-6);
  }
  // One sweep must project each point exactly once, in ascending order; the size is checked first
  // because the loop indexes the list.
  ASSERT_EQ(projector.calls.size(), static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) EXPECT_EQ(projector.calls[k], static_cast<unsigned>(k));
}

TEST(Minimizer, AConstantPathWithMatchingBoundariesStaysAndEveryPointIsProjectedInOrder) {
  expectConstantPathStays<Coarse<0, 100>>();
  expectConstantPathStays<Coarse<25, 100>>();
  expectConstantPathStays<Coarse<100, 100>>();
  expectConstantPathStays<Coarse<75, 0>>();
  expectConstantPathStays<Coarsest<0, 0>>();
  expectConstantPathStays<Coarsest<50, 100>>();
  expectConstantPathStays<Fine<0>>();
  expectConstantPathStays<Fine<100>>();
}

// Traces how a sweep uses its own results. Point 0 becomes −τ = −0.0432387; point 1 then gets
// 0.259432 times that, −0.0112175; point 2 combines both, 0.259432·(−0.0112175) +
// (−0.0432387)·(−0.0432387) = −0.0010406.
TEST(Minimizer, OneFineSweepFromAUnitLinearTerm) {
  RecordingProjector projector;
  qzvec r[10] = {};
  r[0].x = 1.0f;
  Fine<50> minimizer(projector, r);
  qzvec path[10] = {};
  minimizer(path);
  EXPECT_FLOAT_EQ(path[0].x, -0.0432387479f);
  EXPECT_FLOAT_EQ(path[1].x, -0.0112175364f);
  EXPECT_FLOAT_EQ(path[2].x, -0.00104060420f);
  EXPECT_EQ(path[0].y, 0.0f);
}

TEST(Minimizer, TheNextPointsUpdateSeesWhatTheProjectorMoved) {
  qzvec free[15] = {}, clamped[15] = {};
  qzvec r[15] = {};
  r[0].x = -10.0f;  // pulls the start of the window up
  RecordingProjector recorder;
  Coarse<0, 100> unconstrained(recorder, r);
  unconstrained(free);
  ClampingProjector clamp{clamped, 0.05f};
  // Spelled out because the Coarse alias is tied to the recording projector; the other arguments
  // match, so the tables are equal.
  Minimizer<15, 0, 100, 4, ClampingProjector> constrained(clamp, r);
  constrained(clamped);
  // Ensures that the clamp really acts: the free value is 10·0.127503 = 1.275, far above the bound
  // of 0.05.
  ASSERT_GT(free[0].x, 0.05f);
  EXPECT_EQ(clamped[0].x, 0.05f);
  // Point 1 read the clamped point 0, so it differs from the free sweep by U[1][0]·(free − clamped).
  EXPECT_NEAR(clamped[1].x, free[1].x - (Coarse<0, 100>::update(1, 0)) * (free[0].x - 0.05f), 1e-6);
}

// The optimum reads nothing of the minimizer, whatever its constructor was given.
template <class M>
void optimumOf(const qzvec* r, qzvec* out) {
  RecordingProjector projector;
  // Passed as the constructor's linear term, so an optimum that read it in place of r would be
  // shifted.
  const qzvec unrelated[8] = {{5, 5, 5}};
  M(projector, unrelated).computeGlobalOptimum(r, out);
}

TEST(Minimizer, GlobalOptimumOfTheCoarsestLevel) {
  // Turns boundary values into the linear term: x1 is the point just before the window, x2 the one
  // before that and x8 the anchor after it. Here s and T are fractions, 0.75 for a template
  // argument of 75.
  auto render = [](float s, float T, float x2, float x1, float x8, qzvec* r) {
    for (int k = 0; k < 8; ++k) r[k] = {0, 0, 0};
    r[0].x = -(4 + 4 * s) * x1 + 2 * s * x2;
    r[1].x = 2 * s * x1;
    r[6].x = 2 * s * T * x8;
    r[7].x = -2 * T * (1 + s) * x8;
  };
  qzvec r[8], out[8];
  // S = 000, T = 100: a straight line that would reach the anchor two steps after the window.
  render(0, 1, 0, 1, 0, r);
  optimumOf<Coarsest<0, 100>>(r, out);
  // The path falls from 0.9 to 0.2 in steps of 0.1. The anchor at 0 is thus two steps past the
  // last point, because with S = 0 its link weighs half as much as a link between neighbours.
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(out[k].x, 0.9f - 0.1f * k, 1e-6) << k;
  // S = 000, T = 000: every point at x[−1].
  render(0, 0, 0.4f, 0.7f, 5, r);
  optimumOf<Coarsest<0, 0>>(r, out);
  // Both x2 = 0.4 and the anchor value 5 are multiplied by zero here, so the path stays level with
  // the point before the window.
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(out[k].x, 0.7f, 1e-6) << k;
  // S = 100: boundary values on a line continue it, and the free end ignores the anchor.
  render(1, 1, 0.1f, 0.3f, 0.3f + 9 * 0.2f, r);
  optimumOf<Coarsest<100, 100>>(r, out);
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(out[k].x, 0.3f + (k + 1) * 0.2f, 2e-5) << k;
  render(1, 0, 0.1f, 0.3f, -7, r);
  optimumOf<Coarsest<100, 0>>(r, out);
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(out[k].x, 0.3f + (k + 1) * 0.2f, 2e-5) << k;
  // Equal boundary values hold every point there, in every mix.
  render(0.75f, 1, 0.6f, 0.6f, 0.6f, r);
  optimumOf<Coarsest<75, 100>>(r, out);
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(out[k].x, 0.6f, 2e-6) << k;
  // The closed forms of the S = 000 optimum matrices, column by column.
  for (int j = 0; j < 8; ++j) {
    qzvec unit[8] = {};
    // With r = −e_j the optimum is column j of the inverse Hessian. For i = j = 0 the formulas
    // below give 1·9/40 = 0.225 with the anchor and 1/4 without it.
    unit[j].x = -1.0f;
    optimumOf<Coarsest<0, 100>>(unit, out);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i].x, (std::min(i + 1, j + 1) * (10 - std::max(i + 1, j + 1)) / 40.0f), 1e-6);
    optimumOf<Coarsest<0, 0>>(unit, out);
    for (int i = 0; i < 8; ++i) EXPECT_NEAR(out[i].x, std::min(i + 1, j + 1) / 4.0f, 1e-6);
  }
}

}  // namespace
