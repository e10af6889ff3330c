/*
 * Checks the two passes of the director-track stabilizer. The orientation pass sends the segment
 * rotations through the virtual lullexTrajectory() and makes new segments from the answer;
 * SmootherDouble overrides that call to give known rotations or failures. The field-of-view pass
 * turns the segments into points of time and value, chooses control points at the ends, turning
 * points and long flat runs, and reads the values back from Bezier paths between them. Tests that
 * look inside this pass must call the parse step first, because generateControlPoints() works on
 * the points and slopes it fills in.
 */
#include "OmniraKit/AssetProviders/DirectorTrack/ZVDirectorTrackStabilizer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "OmniraKit/AssetProviders/DirectorTrack/DirectorTrackTestSupport.h"
#include "OmniraKit/Stabilization/Lullex.h"

namespace {

using platform::Point;
using zelvo::testing::mapOf;
using zelvo::testing::segmentAt;
using zelvo::testing::segmentsWithFieldsOfView;

// Stands in for the trajectory smoother: answers with a fixed result, returning `returned`
// samples (all of them when negative), each turned a fixed amount about x.
class SmootherDouble : public ZVDirectorTrackStabilizer {
 public:
  using ZVDirectorTrackStabilizer::ZVDirectorTrackStabilizer;
  // Handed to the stabilizer's own checkLullexResult(); 0 passes as success.
  int32_t result = 0;
  int returned = -1;
  float frameRateSeen = 0;
  size_t inputSeen = 0;

  bool lullexTrajectory(float frameRate, const std::vector<qzquat>& input, std::vector<qzquat>& output) override {
    // Both inputs are recorded before the result is checked, so they can be read after a failing
    // call too.
    frameRateSeen = frameRate;
    inputSeen = input.size();
    // The real check is used on purpose: the message it prints and its refusal are part of what
    // the failure test looks at.
    if (!checkLullexResult(result)) return false;
    const size_t count = returned < 0 ? input.size() : static_cast<size_t>(returned);
    // The scalar part comes first in qzquat. A quaternion holds half the angle, so 0.25 here is a
    // turn of 0.5.
    output.assign(count, qzquat{std::cos(0.25f), std::sin(0.25f), 0, 0});  // half a radian about x
    return true;
  }
};

TEST(DirectorTrackStabilizerTest, OrientationPassMakesOneSegmentPerSegment) {
  // The segments are unevenly spaced, yet the smoother is expected to see just these three
  // rotations at a rate of 60; the pass does not resample the track.
  const auto map = mapOf({segmentAt(0, 60, 0.1f), segmentAt(0.5, 75, 0.2f), segmentAt(2, 90, 0.3f)});
  SmootherDouble stabilizer(map);
  const auto segments = stabilizer.generateStabilizedMotionSegmentsArray();
  ASSERT_TRUE(segments);
  EXPECT_EQ(stabilizer.frameRateSeen, 60.0f);
  EXPECT_EQ(stabilizer.inputSeen, 3u);
  ASSERT_EQ(segments->size(), 3u);
  const std::vector<double> fov{60, 75, 90};
  // The smoother's turn about x replaces the segments' own turns about z and is not added to them.
  const simd_float4x4 expected = matrix4x4_from_quaternion(quaternion_from_axis_angle({1, 0, 0}, 0.5f));
  for (size_t i = 0; i < 3; ++i) {
    const auto& segment = (*segments)[i];
    EXPECT_EQ(segment->easing(), 1u);
    EXPECT_EQ(segment->time(), (*map->motionSegmentsArray())[i]->time());
    ASSERT_EQ(segment->motionArray().size(), 17u);
    // The field of view is carried over unsmoothed. Smoothing this rising track would put the
    // middle value on the line at 60 + 30 * 0.5 / 2 = 67.5 instead of 75.
    EXPECT_EQ(segment->motionArray()[16], fov[i]);
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 4; ++r) EXPECT_NEAR(segment->motionArray()[c * 4 + r], expected.columns[c][r], 1e-6);
  }
}

TEST(DirectorTrackStabilizerTest, FailingSmootherGivesNoSegmentsAndTheProcessGoesOn) {
  SmootherDouble stabilizer(mapOf({segmentAt(0, 60), segmentAt(1, 70)}));
  // -9 has no named constant and must fail as well, so an unknown code does not count as success.
  // One stabilizer serves all codes, which shows that a failure leaves it usable.
  for (int32_t code : std::initializer_list<int32_t>{LULLEX_OVERFLOW, LULLEX_UNDERRUN, LULLEX_INVALID_PARAMETER, LULLEX_INTERNAL, -9}) {
    stabilizer.result = code;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(stabilizer.generateStabilizedMotionSegmentsArray()) << code;
    // Ends the capture. GoogleTest allows one capture of stdout at a time, so this has to happen
    // before the next round starts another.
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (code == LULLEX_INVALID_PARAMETER) {
      EXPECT_EQ(printed, "Lullex error: INVALID PARAMETER\n");
    }
  }
  // The field-of-view pass does not depend on the smoother.
  EXPECT_TRUE(stabilizer.generateStabilizedFOVArray());
}

TEST(DirectorTrackStabilizerTest, ShortSmootherOutputKeepsTheRestUnsmoothed) {
  SmootherDouble stabilizer(mapOf({segmentAt(0, 60, 0.4f), segmentAt(1, 70, 0.4f), segmentAt(2, 80, 0.4f)}));
  // One rotation comes back for three segments. The other two must keep their own instead of
  // reading past the end of the output, and the number of segments must not shrink.
  stabilizer.returned = 1;
  const auto segments = stabilizer.generateStabilizedMotionSegmentsArray();
  ASSERT_TRUE(segments);
  ASSERT_EQ(segments->size(), 3u);
  const simd_float4 kept = (*segments)[2]->getQuaternionFloat();
  const simd_float4 own = quaternion_from_axis_angle({0, 0, 1}, 0.4f);
  EXPECT_NEAR(kept.z, own.z, 1e-6);
  EXPECT_NEAR(kept.w, own.w, 1e-6);
}

TEST(DirectorTrackStabilizerTest, FewerThanTwoSegmentsGiveNothing) {
  // One point has no path to smooth along. A null map is treated the same way, so neither case
  // needs a check by the caller.
  ZVDirectorTrackStabilizer one(mapOf({segmentAt(0, 60)}));
  EXPECT_FALSE(one.generateStabilizedMotionSegmentsArray());
  EXPECT_FALSE(one.generateStabilizedFOVArray());
  ZVDirectorTrackStabilizer none(nullptr);
  EXPECT_FALSE(none.generateStabilizedMotionSegmentsArray());
  EXPECT_FALSE(none.generateStabilizedFOVArray());
}

TEST(DirectorTrackStabilizerTest, RealSmootherOnTwoSegments) {
  const auto map = mapOf({segmentAt(0, 60, 0.1f), segmentAt(2, 90, 0.1f)});
  ZVDirectorTrackStabilizer stabilizer(map);
  const auto segments = stabilizer.generateStabilizedMotionSegmentsArray();
  ASSERT_TRUE(segments);
  ASSERT_EQ(segments->size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ((*segments)[i]->easing(), 1u);
    EXPECT_EQ((*segments)[i]->time(), (*map->motionSegmentsArray())[i]->time());
    EXPECT_EQ((*segments)[i]->motionArray()[16], i == 0 ? 60 : 90);
    // A still camera stays where it is.
    const simd_float4 q = (*segments)[i]->getQuaternionFloat();
    // A quaternion and its negative describe the same turn, so the sign is dropped. The turn of
    // 0.1 appears as sin(0.05), and the tolerance is wider than elsewhere because the real
    // smoother computes this value.
    EXPECT_NEAR(std::fabs(q.z), std::sin(0.05f), 1e-3);
  }
}

std::vector<double> smoothedFieldOfView(const std::vector<double>& values) {
  // Segments lie one second apart, so an index is also a time in seconds. A refused track becomes
  // an empty vector, which the callers' size checks catch.
  ZVDirectorTrackStabilizer stabilizer(mapOf(segmentsWithFieldsOfView(values)));
  return stabilizer.generateStabilizedFOVArray().value_or(std::vector<double>{});
}

TEST(DirectorTrackStabilizerTest, TwoPointsGiveOneStraightPath) {
  ZVDirectorTrackStabilizer stabilizer(mapOf({segmentAt(0, 60), segmentAt(2, 90)}));
  std::vector<Point> points;
  std::vector<double> prime;
  stabilizer.parseDirectorTrackForFOVandTSValues(points, prime);
  std::vector<int64_t> flats;
  std::optional<Point> before, after;
  // Control points are indices into the points. A track that only runs one way needs just its two
  // ends and no outer points.
  EXPECT_EQ(stabilizer.generateControlPoints(points, prime, flats, before, after), (std::vector<int64_t>{0, 1}));
  EXPECT_EQ(stabilizer.generateBezierPaths(points).size(), 1u);
  EXPECT_EQ(stabilizer.generateStabilizedFOVArray(), (std::vector<double>{60, 90}));
}

TEST(DirectorTrackStabilizerTest, ConstantAndRisingTracksStayOnTheirLine) {
  EXPECT_EQ(smoothedFieldOfView(std::vector<double>(40, 70)), std::vector<double>(40, 70));
  // Rising unevenly: the straight line from first to last, in time.
  const auto rising = smoothedFieldOfView({60, 61, 65, 66, 80, 90});
  ASSERT_EQ(rising.size(), 6u);
  // The line climbs 30 over 5 s, which is 6 per second: the 65 at index 2 becomes 72. Inner values
  // of a rising track are not kept.
  for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(rising[i], 60 + 6.0 * i, 1e-4) << i;
}

TEST(DirectorTrackStabilizerTest, RiseThenFallPassesThroughTheTurningPoint) {
  const std::vector<double> values{60, 70, 85, 100, 90, 75, 65};
  ZVDirectorTrackStabilizer stabilizer(mapOf(segmentsWithFieldsOfView(values)));
  std::vector<Point> points;
  std::vector<double> prime;
  stabilizer.parseDirectorTrackForFOVandTSValues(points, prime);
  std::vector<int64_t> flats;
  std::optional<Point> before, after;
  // The peak at index 3 becomes a control point between the ends. The -1 and the 7 are no points
  // of the track; they stand for the outer points returned in before and after.
  EXPECT_EQ(stabilizer.generateControlPoints(points, prime, flats, before, after),
            (std::vector<int64_t>{-1, 0, 3, 6, 7}));
  ASSERT_TRUE(before && after);
  EXPECT_EQ(*before, (Point{-3, 20}));  // the mirror of the peak through the first point
  // Mirrored in the same way at the other end: twice (6, 65) minus the peak (3, 100) is (9, 30).
  EXPECT_EQ(*after, (Point{9, 30}));
  const auto smoothed = smoothedFieldOfView(values);
  ASSERT_EQ(smoothed.size(), values.size());
  // The curve is held only at the control points 0, 3 and 6. The values between them may move, so
  // they are not compared.
  EXPECT_NEAR(smoothed[0], 60, 1e-4);
  EXPECT_NEAR(smoothed[3], 100, 1e-4);
  EXPECT_NEAR(smoothed[6], 65, 1e-4);
}

TEST(DirectorTrackStabilizerTest, FlatRunsOfThirtyAndThirtyOneDifferences) {
  const auto controlPointsOf = [](const std::vector<double>& values, std::vector<int64_t>& flats) {
    ZVDirectorTrackStabilizer stabilizer(mapOf(segmentsWithFieldsOfView(values)));
    std::vector<Point> points;
    std::vector<double> prime;
    stabilizer.parseDirectorTrackForFOVandTSValues(points, prime);
    std::optional<Point> before, after;
    return stabilizer.generateControlPoints(points, prime, flats, before, after);
  };
  // Rising, then `run` equal values after the first, then rising again.
  const auto track = [](int run) {
    // After the last 64 of the rise, `run` more follow, so the track has `run` zero differences in
    // a row and 5 + run points.
    std::vector<double> values{60, 62, 64};
    values.insert(values.end(), run, 64);
    values.insert(values.end(), {66, 68});
    return values;
  };
  std::vector<int64_t> flats;
  // Thirty zero differences are still too few for a flat stretch, so the track counts as one
  // rising line from point 0 to point 34.
  EXPECT_EQ(controlPointsOf(track(30), flats), (std::vector<int64_t>{0, 34}));
  EXPECT_TRUE(flats.empty());
  // 31 zero differences (k = 2 … 32): the stretch begins at 32 + 1 − 30 = 3 and ends at 33.
  const auto cps = controlPointsOf(track(31), flats);
  EXPECT_EQ(cps, (std::vector<int64_t>{-1, 0, 3, 33, 35, 36}));
  EXPECT_EQ(flats, (std::vector<int64_t>{2}));  // position of control point 3, after the −1

  // A flat start: the first path is straight and the flat values stay.
  std::vector<double> flatStart(32, 50);
  flatStart.insert(flatStart.end(), {55, 70, 72});
  // flats still holds the 2 of the previous call. Finding 0 at its front shows that each call
  // replaces the list and does not append to it.
  const auto startCps = controlPointsOf(flatStart, flats);
  ASSERT_FALSE(flats.empty());
  EXPECT_EQ(flats.front(), 0);
  // A track that begins flat gets no outer point in front, so the list starts with 0 and not with
  // -1.
  EXPECT_EQ(startCps.front(), 0);
  const auto smoothed = smoothedFieldOfView(flatStart);
  for (size_t i = 0; i < 31; ++i) EXPECT_NEAR(smoothed[i], 50, 1e-9) << i;
  // The flat stretch in the middle stays flat too.
  const auto middle = smoothedFieldOfView(track(31));
  // The flat stretch runs from control point 3 to 33, and both ends are included in the check.
  for (size_t i = 3; i <= 33; ++i) EXPECT_NEAR(middle[i], 64, 1e-9) << i;
}

TEST(DirectorTrackStabilizerTest, SegmentsAtOneTimeAreAJumpNotANaN) {
  // The time between the two points is 0, so a position taken as a share of that span would be 0 /
  // 0. Both segments get the later value, 90.
  ZVDirectorTrackStabilizer stabilizer(mapOf({segmentAt(1, 60), segmentAt(1, 90)}));
  const auto smoothed = stabilizer.generateStabilizedFOVArray();
  ASSERT_TRUE(smoothed);
  for (double value : *smoothed) EXPECT_FALSE(std::isnan(value));
  EXPECT_EQ(*smoothed, (std::vector<double>{90, 90}));
}

TEST(DirectorTrackStabilizerTest, BezierPoint) {
  const ZVDirectorTrackStabilizer::Path curve{{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  EXPECT_EQ(ZVDirectorTrackStabilizer::getBezierPoint(curve, 0), (Point{0, 0}));
  EXPECT_EQ(ZVDirectorTrackStabilizer::getBezierPoint(curve, 1), (Point{1, 0}));
  // At 0.5 the four cubic weights are 1/8, 3/8, 3/8 and 1/8, which gives x = 3/8 + 1/8 = 0.5 and y
  // = 3/8 + 3/8 = 0.75.
  EXPECT_EQ(ZVDirectorTrackStabilizer::getBezierPoint(curve, 0.5f), (Point{0.5, 0.75}));
  // A path need not have four points; with a single one the result is that point, whatever the
  // position asked for here.
  EXPECT_EQ(ZVDirectorTrackStabilizer::getBezierPoint({{3, 4}}, 0.3f), (Point{3, 4}));
}

}  // namespace
