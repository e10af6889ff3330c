// The camera of a reframed view along a director track: where the walk lands, interpolation of
// rotation and field of view, the smoothed lists, the portrait quarter turn and the short arc.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "tests/OmniraKit/AssetProviders/DirectorTrack/DirectorTrackTestSupport.h"

namespace {

using platform::media::Time;
using U = ZVSphericalUtilities;
using zelvo::testing::mapOf;
using zelvo::testing::segmentAt;

constexpr float kPi = std::numbers::pi_v<float>;

float radians(float degrees) { return degrees * kPi / 180; }

simd_float4x4 zTurn(float degrees) {
  return matrix4x4_from_quaternion(quaternion_from_axis_angle({0, 0, 1}, radians(degrees)));
}

// The angle about z of a matrix that turns about z, in degrees 0 … 360.
float zDegrees(const simd_float4x4& m) {
  float degrees = std::atan2(m.columns[0].y, m.columns[0].x) * 180 / kPi;
  return degrees < 0 ? degrees + 360 : degrees;
}

void ExpectNear(const simd_float4x4& a, const simd_float4x4& b, const char* name) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(a.columns[c][r], b.columns[c][r], 1e-5) << name << " [" << c << "][" << r << "]";
}

Time seconds(double s) { return Time::makeWithSeconds(s, 600); }

TEST(ZVSphericalUtilitiesReframing, WalksAndInterpolatesAlongTheTrack) {
  // Segments at 1 s (60°, 20° about z), 2 s (90°, 60°) and 3 s (120°, 100°).
  auto map = mapOf({segmentAt(1, 60, radians(20)), segmentAt(2, 90, radians(60)), segmentAt(3, 120, radians(100))});
  struct Case {
    const char* name;
    double at;
    float fieldOfView;
    float zDegrees;
  };
  const Case cases[] = {
      {"before the first", 0.25, 60, 20},
      {"exactly at the first", 1, 60, 20},
      {"halfway", 1.5, 75, 40},
      {"a quarter into the second span", 2.25, 97.5f, 70},
      {"exactly at the last", 3, 120, 100},
      {"after the last", 9, 120, 100},
  };
  for (const Case& c : cases) {
    const ZVFramoraRotationAndFOV r = U::framoraRotationAndFOVForTime(seconds(c.at), *map);
    ASSERT_TRUE(r.valid) << c.name;
    EXPECT_NEAR(r.fieldOfView, c.fieldOfView, 1e-4) << c.name;
    EXPECT_NEAR(zDegrees(r.rotation), c.zDegrees, 1e-3) << c.name;
    EXPECT_TRUE(U::isGLKMatrix4(r.rotation, r.unadjustedRotation)) << c.name;
  }
  // Outside the track the segment's own numbers stand unchanged, not rebuilt from a quaternion.
  const auto before = U::framoraRotationAndFOVForTime(seconds(0), *map);
  const auto& m = map->motionSegmentsArray()->front()->motionArray();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(before.rotation.columns[i / 4][i % 4], static_cast<float>(m[i])) << i;
}

TEST(ZVSphericalUtilitiesReframing, NoSegmentsIsInvalid) {
  EXPECT_FALSE(U::framoraRotationAndFOVForTime(seconds(1), *mapOf({})).valid);
  EXPECT_FALSE(U::framoraRotationAndFOVForTime(seconds(1), MotionMap()).valid);
}

TEST(ZVSphericalUtilitiesReframing, SegmentsAtOneTimeJumpWithoutNaN) {
  auto map = mapOf({segmentAt(0, 50, radians(0)), segmentAt(1, 60, radians(10)), segmentAt(1, 90, radians(80)),
                    segmentAt(2, 100, radians(90))});
  const struct {
    double at;
    float fieldOfView;
    float zDegrees;
  } cases[] = {{1, 60, 10}, {1.5, 95, 85}, {0.5, 55, 5}};
  for (const auto& c : cases) {
    const auto r = U::framoraRotationAndFOVForTime(seconds(c.at), *map);
    ASSERT_TRUE(r.valid) << c.at;
    EXPECT_FALSE(std::isnan(r.fieldOfView)) << c.at;
    EXPECT_NEAR(r.fieldOfView, c.fieldOfView, 1e-4) << c.at;
    EXPECT_NEAR(zDegrees(r.rotation), c.zDegrees, 1e-3) << c.at;
    for (const auto& column : r.rotation.columns)
      for (int i = 0; i < 4; ++i) EXPECT_FALSE(std::isnan(column[i])) << c.at;
  }
}

TEST(ZVSphericalUtilitiesReframing, SmoothedListsWhenAskedAndPresent) {
  auto map = mapOf({segmentAt(0, 60), segmentAt(2, 90)});
  // Empty smoothed lists: the plain segments and their element 16.
  map->setStabilizedMotionSegmentsArray(MotionMap::Segments{});
  map->setStabilizedFOVArray(std::vector<double>{});
  EXPECT_NEAR(U::framoraRotationAndFOVForTime(seconds(1), *map, true, true).fieldOfView, 75, 1e-4);

  map->setStabilizedMotionSegmentsArray(MotionMap::Segments{segmentAt(0, 10, radians(30)), segmentAt(2, 10, radians(50))});
  map->setStabilizedFOVArray(std::vector<double>{40, 80});
  const struct {
    bool motion, fov;
    float fieldOfView, zDegrees;
  } cases[] = {{true, true, 60, 40}, {true, false, 10, 40}, {false, true, 60, 0}, {false, false, 75, 0}};
  for (const auto& c : cases) {
    const auto r = U::framoraRotationAndFOVForTime(seconds(1), *map, c.motion, c.fov);
    EXPECT_NEAR(r.fieldOfView, c.fieldOfView, 1e-4) << c.motion << c.fov;
    EXPECT_NEAR(zDegrees(r.rotation), c.zDegrees, 1e-3) << c.motion << c.fov;
  }
  // The two-argument form: plain segments, smoothed fields of view.
  EXPECT_NEAR(U::framoraRotationAndFOVForTime(seconds(1), *map).fieldOfView, 60, 1e-4);

  // A smoothed list shorter than the segments falls back to element 16 rather than reading past it.
  map->setStabilizedFOVArray(std::vector<double>{40});
  EXPECT_NEAR(U::framoraRotationAndFOVForTime(seconds(1), *map).fieldOfView, 65, 1e-4);
}

TEST(ZVSphericalUtilitiesReframing, PortraitAspectTurnsAQuarter) {
  for (uint64_t aspect = 0; aspect <= 7; ++aspect) {
    auto map = mapOf({segmentAt(0, 60, radians(20)), segmentAt(2, 90, radians(60))});
    map->setKeyframingAspectRatioNumber(aspect);
    const auto r = U::framoraRotationAndFOVForTime(seconds(1), *map);
    const bool vertical = aspect == 1 || aspect == 3 || aspect == 6;
    EXPECT_EQ(U::isKeyframeModeAspectRatioVertical(aspect), vertical) << aspect;
    EXPECT_NEAR(zDegrees(r.unadjustedRotation), 40, 1e-3) << aspect;
    if (vertical) {
      // The rotation times a quarter turn about z, clockwise: the new first column is the old
      // second negated, 40° − 90°.
      ExpectNear(r.rotation, zTurn(-50), "portrait");
    } else {
      EXPECT_TRUE(U::isGLKMatrix4(r.rotation, r.unadjustedRotation)) << aspect;
    }
  }
}

TEST(ZVSphericalUtilitiesReframing, TurnsTakeTheShortArc) {
  // Each pair crosses 180°: the way through 0° is the long one. The quaternions of 100° and 260°
  // come out of the matrix conversion on opposite sides, those of 170° and 190° on the same.
  const struct {
    float from, to;
  } pairs[] = {{170, 190}, {190, 170}, {100, 260}, {260, 100}, {170, -170}};
  for (const auto& p : pairs) {
    auto map = mapOf({segmentAt(0, 60, radians(p.from)), segmentAt(1, 60, radians(p.to))});
    const float from = p.from < 0 ? p.from + 360 : p.from, to = p.to < 0 ? p.to + 360 : p.to;
    EXPECT_NEAR(zDegrees(U::framoraRotationAndFOVForTime(seconds(0.5), *map).rotation), 180, 1e-3) << p.from;
    for (int i = 0; i <= 10; ++i) {
      const float f = i / 10.0f;
      const float expected = from + (to - from) * f;
      EXPECT_NEAR(zDegrees(U::framoraRotationAndFOVForTime(seconds(f), *map).rotation), expected, 2e-3)
          << p.from << " → " << p.to << " at " << f;
      EXPECT_NEAR(zDegrees(U::slerpGLKMatrixFromStart(zTurn(p.from), zTurn(p.to), f)), expected, 2e-3)
          << p.from << " → " << p.to << " at " << f;
    }
  }
}

TEST(ZVSphericalUtilitiesReframing, MatrixHelpers) {
  simd_float4x4 a = zTurn(30);
  simd_float4x4 b = a;
  EXPECT_TRUE(U::isGLKMatrix4(a, b));
  b.columns[3].w = std::nanf("");
  a.columns[3].w = std::nanf("");
  EXPECT_FALSE(U::isGLKMatrix4(a, b));
  // A quaternion of any length gives the rotation of its direction.
  ExpectNear(U::rotationMatrixFromQuaternion(quaternion_from_axis_angle({0, 0, 1}, radians(30)) * 3.0f), zTurn(30),
             "scaled quaternion");
}

}  // namespace
