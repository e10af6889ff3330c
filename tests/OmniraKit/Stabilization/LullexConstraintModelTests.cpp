/*
 * Checks the table of limiting planes that bounds how far a view may turn: a direction is mapped
 * to one of 216 cells, or to −1 near the origin, and each cell holds a plane's normal and offset.
 * The tests start with the index itself, go on to the writers that fill the table through it, and
 * end with models derived from a lens and a crop. Models are often prefilled with NaN, so a plane
 * that a builder skipped fails its comparison.
 */
#include "OmniraKit/Stabilization/LullexConstraintModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>

namespace {

struct CellCase {
  qzvec direction;
  int cell;
};

// The expected cells fit this layout: x faces take 0–71, y faces 72–143, +z 144–179 and −z
// 180–215. Signs of x and y are folded away, and z changes sign when exactly one of them was
// negative. So (−0.3, 1, −0.2) lands in the first half of the y face: 0.3·6 and 0.2·6 both
// truncate to 1, giving 72 + 6·1 + 1 = 79. Ties go to the x face, as (0.5, 0.5, 0.5) at 35 shows.
TEST(MapOnCubeSymm, FoldsByMirroringAndSplitsEachFaceIntoSixths) {
  const CellCase cases[] = {
      {{1, 0, 0}, 36},          {{-1, 0, 0}, 36},        {{0, -1, 0}, 108},       {{0, 1, 0}, 108},
      {{0, 0, 1}, 144},         {{0, 0, -1}, 180},       {{1, 1, 0}, 66},         {{0.5f, 0.5f, 0.5f}, 35},
      {{-1, -1, 0.5f}, 33},     {{-0.3f, 1, -0.2f}, 79}, {{0.2f, 0.9f, -0.95f}, 191},
      {{0.0166f, 0, 0}, -1},    {{0.017f, 0, 0}, 36},
  };
  for (const CellCase& c : cases) {
    EXPECT_EQ(mapOnCubeSymm(c.direction), c.cell) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
  }
  // The cell depends on the direction only.
  EXPECT_EQ(mapOnCubeSymm({0.2f * 40, 0.9f * 40, -0.95f * 40}), 191);
}

TEST(MapOnCubeSymm, NonFiniteDirectionsFallInTheCentreZone) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(mapOnCubeSymm({nan, 0, 0}), -1);
  // An infinite component must still yield a cell rather than the centre zone; which cell it is
  // stays open.
  EXPECT_GE(mapOnCubeSymm({std::numeric_limits<float>::infinity(), 1, 0}), 0);
}

TEST(XyzFlip, EachFaceOfTheSweepFillsItsOwnRangeOfCells) {
  const int ranges[4][2] = {{144, 179}, {180, 215}, {72, 143}, {0, 71}};
  std::set<int> all;
  for (int e = 0; e < 4; ++e) {
    for (int j = 0; j < 12; ++j) {
      for (int k = 0; k < 12; ++k) {
        // Samples the middle of each of 12 × 12 squares on a face, from −11/12 to 11/12, so no
        // sample sits on a cell border.
        const double s = (2.0 * j - 11) / 12, t = (2.0 * k - 11) / 12;
        const auto& M = XYZ_FLIP[e];
        const double c[3] = {M[0][0] * s + M[0][1] * t + M[0][2], M[1][0] * s + M[1][1] * t + M[1][2],
                             M[2][0] * s + M[2][1] * t + M[2][2]};
        // Keeps one representative per mirrored group: 6 × 6 samples on each z face and 6 × 12 on
        // the x and y faces, 36 + 36 + 72 + 72 = 216.
        if (c[0] < 0 || c[1] < 0) continue;
        const int cell = mapOnCubeSymm({float(c[0]), float(c[1]), float(c[2])});
        EXPECT_GE(cell, ranges[e][0]);
        EXPECT_LE(cell, ranges[e][1]);
        EXPECT_TRUE(all.insert(cell).second) << "cell " << cell << " visited twice";
      }
    }
  }
  EXPECT_EQ(all.size(), 216u);
}

// NaN as the value exposes planes a builder leaves unwritten; zero gives two models the same
// starting bytes for memcmp.
std::unique_ptr<LullexConstraintModel> filledWith(float value) {
  auto model = std::make_unique<LullexConstraintModel>();
  for (LullexConstraintPlane& p : model->planes) p = {{value, value, value}, value};
  model->centerOffset = value;
  return model;
}

TEST(BoxConstraintModel, ThreeDegreeBoxBoundsEveryCellByItsFaceAxis) {
  auto model = filledWith(std::numeric_limits<float>::quiet_NaN());
  lullexBuildBoxConstraintModel(model.get(), 3, 3, 3);
  EXPECT_FLOAT_EQ(model->centerOffset, -0.05235988f);
  EXPECT_EQ(model->planes[144].normal.z, 1.0f);
  // Cell 144 has its middle at s = t = 1/12, so the offset is 0.05235988·sqrt(1 + 2/144) =
  // 0.0527222.
  EXPECT_NEAR(model->planes[144].offset, -0.0527222f, 1e-7);
  for (const LullexConstraintPlane& p : model->planes) {
    const qzvec n = p.normal;
    EXPECT_EQ(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f);  // a signed axis
    // −limit·sqrt(1 + s² + t²): between the limit at a face centre and at a cube corner.
    EXPECT_LE(p.offset, -0.05235988f * 1.0f);
    EXPECT_GE(p.offset, -0.05235988f * 1.7321f);
  }
  EXPECT_EQ(model->planes[mapOnCubeSymm({1, 0.01f, 0.02f})].normal.x, 1.0f);
  EXPECT_EQ(model->planes[mapOnCubeSymm({0.02f, 0.01f, -1})].normal.z, -1.0f);
}

TEST(BoxConstraintModel, NegativeLimitsBehaveAsTheirMagnitudes) {
  auto positive = filledWith(0), negative = filledWith(0);
  lullexBuildBoxConstraintModel(positive.get(), 2, 4, 1);
  lullexBuildBoxConstraintModel(negative.get(), -2, -4, -1);
  EXPECT_EQ(std::memcmp(positive.get(), negative.get(), sizeof(LullexConstraintModel)), 0);
  // Rolls are limited to 1°, the sideways turn (about y) to 2°.
  EXPECT_FLOAT_EQ(positive->planes[144].offset, -1 * 0.017453292f * std::sqrt(1 + 2.0f / 144));
  // The centre takes the tightest of the three limits, here 1°.
  EXPECT_FLOAT_EQ(positive->centerOffset, -0.017453292f);
}

TEST(QzModifyModel, WritesTheDirectionsCellAndIgnoresTheCentreZone) {
  auto model = filledWith(0);
  // This vector is about 0.0195 long, yet it counts as the centre zone, while (0.017, 0, 0) does
  // not: the zone is measured by the largest component, not by the length.
  qzModifyModel(model.get(), {0.01f, -0.016f, 0.005f}, {1, 2, 3}, 4);
  for (const LullexConstraintPlane& p : model->planes) EXPECT_EQ(p.offset, 0.0f);
  qzModifyModel(model.get(), {0, 0, 5}, {1, 2, 3}, 4);
  EXPECT_EQ(model->planes[144].offset, 4.0f);
  EXPECT_EQ(model->planes[144].normal.y, 2.0f);
}

// Kept at namespace scope because the lens descriptions refer to this array instead of holding the
// coefficients.
const float kLinear[] = {1.0f};

LullexLensModel linearLens() { return {kLinear, 1, 1000.0f, kLinear, 1, 959.5f, 539.5f}; }

TEST(LensProjection, OpticalCentreIsTheOpticalAxisAndRaysComeBackToTheirPixel) {
  const LullexLensModel lens = linearLens();
  float x, y, z;
  lullexForwardProjection(959.5f, 539.5f, &x, &y, &z, &lens);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 1.0f);
  float px, py;
  lullexBackwardProjection(0, 0, 1, &px, &py, &lens);
  EXPECT_EQ(px, 959.5f);
  EXPECT_EQ(py, 539.5f);
  // θ = r / 1000 with one coefficient.
  lullexForwardProjection(959.5f + 300, 539.5f, &x, &y, &z, &lens);
  EXPECT_NEAR(std::atan2(x, z), 0.3, 1e-6);
  for (float p : {0.0f, 100.0f, 1919.0f}) {
    // Runs along a slanted line from (0, 1079) to (1919, 119.5), which covers both signs of x and
    // y about the centre.
    lullexForwardProjection(p, 1079.0f - p / 2, &x, &y, &z, &lens);
    lullexBackwardProjection(x, y, z, &px, &py, &lens);
    EXPECT_NEAR(px, p, 1e-3);
    EXPECT_NEAR(py, 1079.0f - p / 2, 1e-3);
  }
}

TEST(LensProjection, AnEmptyPolynomialMapsEverythingToTheAxis) {
  LullexLensModel lens = linearLens();
  lens.forwardCount = 0;
  float x, y, z;
  lullexForwardProjection(0, 0, &x, &y, &z, &lens);
  EXPECT_EQ(z, 1.0f);
  EXPECT_EQ(x, 0.0f);
}

TEST(Inv3x3, InvertsAndReportsSingularMatricesAsInfinite) {
  LinearAlgebra::Matrix<double, 3, 3> m;
  m.values = {4, 1, 2, 0, 3, 1, 1, 0, 2};
  const auto inverse = inv3x3(m);
  const auto product = m * inverse;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(product(i, j), i == j ? 1.0 : 0.0, 1e-6);  // reciprocal is single precision
  m.values = {1, 2, 3, 2, 4, 6, 0, 1, 1};
  // The second triple is twice the first, so the determinant is 0. The cofactor of entry (0, 0) is
  // −2, which makes this entry infinite; a zero cofactor would have given NaN.
  EXPECT_TRUE(std::isinf(inv3x3(m)(0, 0)));
}

TEST(LensConstraintModel, WideLensMarginsBecomePlanesAtTheCropMargins) {
  auto model = filledWith(std::numeric_limits<float>::quiet_NaN());
  // The margins are (1920 − 1440)/2 = 240 and (1080 − 810)/2 = 135 pixels; at 1000 pixels per
  // radian they become 0.240 and 0.135 rad.
  lullexBuildConstraintModel(model.get(), {kLinear, 1, 1000.0f}, {kLinear, 1}, 1920, 1080, 1440, 810);
  for (const LullexConstraintPlane& p : model->planes) {
    EXPECT_LT(p.offset, 0.0f);
    EXPECT_NEAR(std::sqrt(p.normal.x * p.normal.x + p.normal.y * p.normal.y + p.normal.z * p.normal.z), 1.0, 1e-6);
  }
  // Turns about x (with some yaw, no roll) move the image up and down: the 135-pixel margin.
  for (int cell : {0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66}) {
    EXPECT_GT(model->planes[cell].normal.x, 0.99f) << cell;
    EXPECT_NEAR(model->planes[cell].offset, -0.135, 0.003) << cell;
  }
  // Turns about y move it sideways: the 240-pixel margin.
  for (int cell : {72, 78, 108}) {
    EXPECT_GT(model->planes[cell].normal.y, 0.99f) << cell;
    EXPECT_NEAR(model->planes[cell].offset, -0.240, 0.003) << cell;
  }
  // Rolling lifts the crop's corners as well, so pitch and roll together leave less room than
  // either alone: the planes between those axes lean towards both.
  const LullexConstraintPlane& between = model->planes[mapOnCubeSymm({1, 0, 0.9f})];
  EXPECT_GT(between.normal.z, 0.4f);
  // Tighter than the smaller margin of 0.135, in line with the leaning planes between pitch and
  // roll.
  EXPECT_NEAR(model->centerOffset, -0.114, 0.002);
}

// With zero margin the normals must still come out finite, although there is no admissible turn
// from which to take a direction.
TEST(LensConstraintModel, CropAsLargeAsTheImageAdmitsNoTurnAtAll) {
  auto model = filledWith(std::numeric_limits<float>::quiet_NaN());
  lullexBuildConstraintModel(model.get(), {kLinear, 1, 1000.0f}, {kLinear, 1}, 640, 480, 640, 480);
  for (const LullexConstraintPlane& p : model->planes) {
    EXPECT_TRUE(std::isfinite(p.normal.x) && std::isfinite(p.normal.y) && std::isfinite(p.normal.z));
    EXPECT_EQ(p.offset, 0.0f);  // the plane runs through the origin
  }
  EXPECT_EQ(model->centerOffset, 0.0f);
}

}  // namespace
