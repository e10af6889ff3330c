#include "OmniraKit/Stabilization/Projector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "tests/OmniraKit/Stabilization/StabilizationTestSupport.h"

namespace {

using stabilization_test::axisAngle;
using stabilization_test::kDegree;

void expectRotationVector(qzquat q, qzvec expected, const char* what) {
  const qzvec v = rotationLog(q);
  EXPECT_NEAR(v.x, expected.x, 2e-6) << what;
  EXPECT_NEAR(v.y, expected.y, 2e-6) << what;
  EXPECT_NEAR(v.z, expected.z, 2e-6) << what;
}

std::unique_ptr<LullexConstraintModel> boxModel(float degrees) {
  auto model = std::make_unique<LullexConstraintModel>();
  lullexBuildBoxConstraintModel(model.get(), degrees, degrees, degrees);
  return model;
}

struct HitCase {
  const char* what;
  float boxDegrees;
  qzvec turn;        // the candidate's rotation from the identity reference
  float constraint;  // the expected result
  qzvec corrected;   // the expected rotation vector of the corrected candidate
};

TEST(QzHitConstraint, MeasuresTheViolationAndMovesTheCandidateOntoTheBoundary) {
  const HitCase cases[] = {
      {"4° roll is pulled back to the 3° box face", 3, {0, 0, 4 * kDegree}, 0.017091f, {0, 0, 0.0527222f}},
      {"2° roll is admissible", 3, {0, 0, 2 * kDegree}, 0.0349066f - 0.0527222f, {0, 0, 2 * kDegree}},
      {"a negative pitch unfolds its plane", 3, {-0.08f, 0, 0}, 0.0272778f, {-0.0527222f, 0, 0}},
      {"0.9° is in the centre zone", 3, {0, 0.9f * kDegree, 0}, -0.05235988f, {0, 0.9f * kDegree, 0}},
      // The foot on the plane lies in the centre zone, which is admissible: it is the correction.
      {"a foot in the centre zone is kept", 0.5f, {0, 0, 2 * kDegree}, 0.0261196f, {0, 0, 0.0087870f}},
  };
  for (const HitCase& c : cases) {
    auto model = boxModel(c.boxDegrees);
    qzquat out;
    const qzquat candidate = rotationExp(c.turn);
    const float F = qzHitConstraint(model.get(), &out, QZ_EYE_QUAT, candidate);
    EXPECT_NEAR(F, c.constraint, 2e-6) << c.what;
    EXPECT_EQ(qzHitConstraint(model.get(), nullptr, QZ_EYE_QUAT, candidate), F) << c.what;
    expectRotationVector(out, c.corrected, c.what);
  }
}

TEST(QzHitConstraint, MeasuresRelativeToTheReference) {
  auto model = boxModel(3);
  const qzquat reference = axisAngle(0.3, 1, -0.2, 1.2);
  qzquat out;
  const float F = qzHitConstraint(model.get(), &out, reference, rotationExp({0, 0, 4 * kDegree}) * reference);
  EXPECT_NEAR(F, 0.017091f, 5e-6);
  EXPECT_NEAR(stabilization_test::angleBetween(out, rotationExp({0, 0, 0.0527222f}) * reference), 0.0, 5e-6);
  // The candidate's sign does not matter; the same orientation is no turn at all.
  EXPECT_EQ(qzHitConstraint(model.get(), &out, reference, reference), model->centerOffset);
  const qzquat negated = {-reference.w, -reference.x, -reference.y, -reference.z};
  EXPECT_EQ(qzHitConstraint(model.get(), &out, reference, negated), model->centerOffset);
}

TEST(QzHitConstraint, TakesTurnsOfMoreThanHalfAWholeTheShortWay) {
  auto model = boxModel(3);
  // 355° about z is −5°: it violates by 2° on the negative side.
  const float F = qzHitConstraint(model.get(), nullptr, QZ_EYE_QUAT, axisAngle(0, 0, 1, 355 * stabilization_test::kPi / 180));
  EXPECT_NEAR(F, 5 * kDegree - 0.0527222f, 1e-5);
}

struct SecondPlaneCase {
  const char* what;
  LullexConstraintPlane footPlane;
  qzvec corrected;
};

TEST(QzHitConstraint, PullsTheFootOntoANearerPlaneOfItsOwnCellOnly) {
  // ω = (0.09, 0, 0.1) lies on the +z face; its plane z ≤ 0.02 puts the foot at (0.09, 0, 0.02),
  // which lies on the +x face, in another cell.
  const qzvec omega = {0.09f, 0, 0.1f};
  const qzvec foot = {0.09f, 0, 0.02f};
  ASSERT_NE(mapOnCubeSymm(omega), mapOnCubeSymm(foot));
  const SecondPlaneCase cases[] = {
      {"a nearer plane pulls the foot in", {{1, 0, 0}, -0.045f}, foot * 0.5f},
      {"a farther plane keeps it", {{1, 0, 0}, -0.2f}, foot},
      {"a plane facing away gives no positive scale and keeps it", {{-1, 0, 0}, -0.01f}, foot},
      {"a plane the foot lies on edge-on keeps it", {{0, 1, 0}, -0.01f}, foot},
  };
  for (const SecondPlaneCase& c : cases) {
    auto model = std::make_unique<LullexConstraintModel>();
    model->centerOffset = -0.01f;
    model->planes[mapOnCubeSymm(omega)] = {{0, 0, 1}, -0.02f};
    model->planes[mapOnCubeSymm(foot)] = c.footPlane;
    qzquat out;
    EXPECT_NEAR(qzHitConstraint(model.get(), &out, QZ_EYE_QUAT, rotationExp(omega)), 0.08f, 1e-6) << c.what;
    expectRotationVector(out, c.corrected, c.what);
  }
}

TEST(QzGetBoundaryNormal, UnfoldsTheNormalAndReportsTheCentreZone) {
  auto model = boxModel(3);
  qzvec n;
  EXPECT_EQ(qzGetBoundaryNormal(model.get(), &n, {0.001f, 0, 0.01f}), model->centerOffset);
  EXPECT_EQ(n.x, 0.0f);
  EXPECT_EQ(n.z, 0.0f);
  EXPECT_NEAR(qzGetBoundaryNormal(model.get(), &n, {-0.08f, 0, 0}), -0.0527222f, 1e-6);
  EXPECT_EQ(n.x, -1.0f);
  EXPECT_NEAR(qzGetBoundaryNormal(model.get(), &n, {0, -0.01f, -0.08f}), -0.0527222f, 1e-6);
  EXPECT_EQ(n.z, -1.0f);
}

// A window of four points over one input each, all at the identity, under a 3° box.
struct ProjectorFixture : ::testing::Test {
  std::unique_ptr<LullexConstraintModel> model = boxModel(3);
  qzvec storage[5] = {};
  qzvec* window = storage + 1;
  qzvec ramp[30] = {};
  qzquat inputs[16];

  Projector make(uint32_t inputCount, uint32_t inputShift) {
    for (qzquat& q : inputs) q = QZ_EYE_QUAT;
    Projector p{};
    p.model = model.get();
    p.window = window;
    p.inputs = inputs;
    p.ramp = ramp;
    p.inputCount = inputCount;
    p.inputShift = inputShift;
    p.rampShift = 0;
    p.phaseMask = static_cast<uint8_t>((1u << inputShift) - 1);
    return p;
  }
};

TEST_F(ProjectorFixture, ChecksEachPointAgainstItsInputsInTurn) {
  Projector p = make(14, 2);  // point 3 stands for inputs 12 and 13 only
  int expected[4][6] = {{1, 2, 3, 0, 1, 2}, {1, 2, 3, 0, 1, 2}, {1, 2, 3, 0, 1, 2}, {1, 0, 1, 0, 1, 0}};
  for (int sweep = 0; sweep < 6; ++sweep) {
    for (unsigned k = 0; k < 4; ++k) {
      p(k);
      EXPECT_EQ(p.phase[k], expected[k][sweep]) << k << " " << sweep;
    }
  }
  // A point whose inputs do not exist is left alone, phase included.
  Projector beyond = make(8, 2);
  window[2] = {0, 0, 1.0f};
  beyond(2);
  EXPECT_EQ(beyond.phase[2], 0);
  EXPECT_EQ(window[2].z, 1.0f);
}

TEST_F(ProjectorFixture, ReplacesAViolatingPointAndStartsItsInputsOver) {
  Projector p = make(16, 2);
  ramp[0] = {0, 0, 0.01f};  // the point's orientation includes its trend offset
  window[0] = {0, 0, 4 * kDegree - 0.01f};
  p.phase[0] = 2;
  p(0);
  EXPECT_NEAR(window[0].z + ramp[0].z, 0.0527222f, 2e-6);
  EXPECT_EQ(p.phase[0], 0);
  // An admissible point is untouched.
  window[1] = {0.01f, 0.02f, 0.0f};
  p(1);
  EXPECT_EQ(window[1].y, 0.02f);
}

TEST_F(ProjectorFixture, KeepsACorrectedPathFreeOfWholeTurnJumps) {
  Projector p = make(4, 0);
  inputs[1] = axisAngle(0, 0, 1, 3.1);  // a reference near half a turn
  window[0] = {0, 0, 3.1f};
  window[1] = {0, 0, 3.25f};  // beyond π: its corrected vector would otherwise wrap to the negative side
  p(1);
  EXPECT_NEAR(window[1].z, 3.1f + 0.0527222f, 1e-4);
}

}  // namespace
