/*
 * Produces smoothed orientations and resampled field-of-view values for a director track, one of
 * each per segment. The orientation pass converts matrices to quaternions, streams them through
 * the Lullex smoother and rebuilds matrices in the same layout. The field-of-view pass goes from
 * points and differences to control points, then to paths, then to one sample per segment time.
 * The control-point list, the flat sections and the two outer points are made together and must
 * travel together, since entries and positions refer to one another. Neither pass changes the
 * track.
 */
#include "OmniraKit/AssetProviders/DirectorTrack/ZVDirectorTrackStabilizer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "OmniraKit/Stabilization/Lullex.h"

using platform::Point;

namespace {

// The point of a control-point entry: −1 the preceding point, n or beyond the after point.
Point pointAt(int64_t entry, const std::vector<Point>& points, const std::optional<Point>& preceding,
              const std::optional<Point>& after) {
  // The sign is tested first because −1 cast to unsigned would pass for an entry beyond the end.
  // The list must not be empty, as front() and back() are the fallbacks.
  if (entry < 0) return preceding.value_or(points.front());
  if (static_cast<uint64_t>(entry) >= points.size()) return after.value_or(points.back());
  return points[static_cast<size_t>(entry)];
}

// The Bézier control point next to `near` of a centripetal-style Catmull-Rom span.
Point controlPoint(Point near, Point far, Point outer, float dNear, float dMid, float alpha) {
  // The powers in single precision, the combination in double.
  const double a = powf(dNear, alpha), a2 = powf(dNear, 2 * alpha);
  // With equal distances a equals b, weight and denominator are both 6a², and the result is near +
  // (far − outer) / 6. A dNear of 0 makes the denominator 0, so callers must keep it out.
  const double b = powf(dMid, alpha), b2 = powf(dMid, 2 * alpha);
  const double weight = 2 * a2 + 3 * a * b + b2;
  const double denominator = 3 * a * (a + b);
  return {(a2 * far.x - b2 * outer.x + weight * near.x) / denominator,
          (a2 * far.y - b2 * outer.y + weight * near.y) / denominator};
}

Point minus(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

std::optional<MotionMap::Segments> ZVDirectorTrackStabilizer::generateStabilizedMotionSegmentsArray() {
  if (!directorTrack_ || !directorTrack_->motionSegmentsArray()) return std::nullopt;
  const auto& segments = *directorTrack_->motionSegmentsArray();
  if (segments.size() <= 1) return std::nullopt;

  std::vector<qzquat> input;
  input.reserve(segments.size());
  for (const auto& segment : segments) {
    const simd_float4 q = segment->getQuaternionFloat();
    // The smoother takes the scalar first, the simd quaternion keeps it last; the rebuilding below
    // swaps back.
    input.push_back({q.w, q.x, q.y, q.z});
  }
  std::vector<qzquat> output;
  // On failure the output may already hold some samples; they are dropped with it.
  if (!lullexTrajectory(kFrameRate, input, output)) return std::nullopt;

  MotionMap::Segments smoothed;
  smoothed.reserve(segments.size());
  for (size_t i = 0; i < segments.size(); ++i) {
    // Samples are matched to segments by position alone. With 100 segments and 98 samples, the
    // last two keep their input orientation.
    const qzquat s = i < output.size() ? output[i] : input[i];
    const simd_float4x4 m = matrix4x4_from_quaternion(quaternion(s.x, s.y, s.z, s.w));
    std::vector<double> motionArray;
    motionArray.reserve(MotionSegment::kMotionArrayCount);
    // Column by column, as getQuaternionFloat reads them; these 16 numbers must come first so that
    // the field of view lands at index 16.
    for (const auto& column : m.columns)
      for (int r = 0; r < 4; ++r) motionArray.push_back(column[r]);
    motionArray.push_back(segments[i]->fieldOfView());
    smoothed.push_back(MotionSegment::initWithMotionArray(std::move(motionArray), segments[i]->time()));
  }
  return smoothed;
}

bool ZVDirectorTrackStabilizer::lullexTrajectory(float frameRate, const std::vector<qzquat>& input,
                                                 std::vector<qzquat>& output) {
  // Levels count doublings of 30 frames per second: 60 gives level 1, a window of 60 and a step of
  // 2, while 240 gives level 3. Rates between are rounded to the nearest level. The range check
  // has to precede the shifts, which are undefined for a negative count.
  const int levels = static_cast<int>(std::roundf(std::log2f(frameRate / 30.0f)));
  if (levels < 0 || levels > 3) return checkLullexResult(LULLEX_INVALID_PARAMETER);
  const uint32_t window = 30u << levels, step = 1u << levels;

  auto model = std::make_unique<LullexConstraintModel>();
  lullexBuildBoxConstraintModel(model.get(), 3.0f, 3.0f, 3.0f);
  const LullexConfig config{50, 0.25f, 0.5f, 0.0f, 1, 1.0f, 1.0f, 2.0f, 0.1f, 0.15f, step, window};
  auto context = std::make_unique<LullexContext>();
  if (!checkLullexResult(lullexConfigure(context.get(), static_cast<uint32_t>(levels), model.get(), frameRate, config)))
    return false;
  if (!checkLullexResult(lullexBegin(context.get()))) return false;

  output.clear();
  output.reserve(input.size());
  std::vector<qzquat> fetched(window);
  for (size_t i = 1; i <= input.size(); ++i) {
    const qzquat q = input[i - 1];
    const LullexFrame frame{q, q, q, {q, q}};
    // The result is both status and sample count: negative is an error, 0 or more says how many
    // samples to take from fetched. One call may thus add none or several. The last argument is 1
    // only with the final input sample.
    const int32_t k = lullexStream(context.get(), &frame, nullptr, fetched.data(), 0, i >= input.size() ? 1 : 0);
    if (!checkLullexResult(k)) return false;
    // The sign was checked above, so the cast is exact; the cap keeps the copy inside the buffer.
    const size_t count = std::min<size_t>(static_cast<size_t>(k), fetched.size());
    output.insert(output.end(), fetched.begin(), fetched.begin() + static_cast<std::ptrdiff_t>(count));
  }
  return true;
}

bool ZVDirectorTrackStabilizer::checkLullexResult(int32_t result) {
  if (result >= 0) return true;
  const char* name = result == LULLEX_OVERFLOW            ? "OVERFLOW"
                     : result == LULLEX_UNDERRUN          ? "UNDERRUN"
                     : result == LULLEX_INVALID_PARAMETER ? "INVALID PARAMETER"
                     : result == LULLEX_INTERNAL          ? "INTERNAL"
                                                          : nullptr;
  // A negative code outside these four also gives false, but prints nothing.
  if (name) {
    std::printf("Lullex error: %s\n", name);
    std::fflush(stdout);
  }
  return false;
}

std::optional<std::vector<double>> ZVDirectorTrackStabilizer::generateStabilizedFOVArray() const {
  std::vector<Point> fovData;
  // This call also fills fovData, whose times the interpolation then samples at, so it has to run
  // first.
  const auto paths = generateBezierPaths(fovData);
  if (paths.empty()) return std::nullopt;
  return interpolateBezierCurvePaths(paths, fovData);
}

void ZVDirectorTrackStabilizer::parseDirectorTrackForFOVandTSValues(std::vector<Point>& fovData,
                                                                     std::vector<double>& fovDataPrime) const {
  fovData.clear();
  fovDataPrime.clear();
  if (!directorTrack_ || !directorTrack_->motionSegmentsArray()) return;
  for (const auto& segment : *directorTrack_->motionSegmentsArray()) {
    const Point point{segment->time().seconds(), segment->fieldOfView()};
    // Entry i is value i + 1 minus value i, so n points give n − 1 differences. They are not
    // divided by time: flat runs are counted in segments, not seconds.
    if (!fovData.empty()) fovDataPrime.push_back(point.y - fovData.back().y);
    fovData.push_back(point);
  }
}

std::vector<ZVDirectorTrackStabilizer::Path> ZVDirectorTrackStabilizer::generateBezierPaths(
    std::vector<Point>& fovData) const {
  std::vector<double> prime;
  parseDirectorTrackForFOVandTSValues(fovData, prime);
  if (fovData.size() < 2) return {};
  std::vector<int64_t> flatSections;
  std::optional<Point> preceding, after;
  const auto controlPoints = generateControlPoints(fovData, prime, flatSections, preceding, after);
  return generateBezierCurve(controlPoints, fovData, kAlpha, flatSections, preceding, after);
}

// Walks the differences while tracking the current direction: 1 rising, −1 falling, 0 flat, 5
// undecided. A run of up to 30 zeros keeps the direction, so short pauses do not split a span. For
// values 60, 70, 80, 75 the differences are 10, 10, −5; the sign change at index 2 adds point 2,
// the peak, and the list becomes 0, 2, 3 before the outer points are added.
std::vector<int64_t> ZVDirectorTrackStabilizer::generateControlPoints(const std::vector<Point>& fovData,
                                                                      const std::vector<double>& prime,
                                                                      std::vector<int64_t>& flatSections,
                                                                      std::optional<Point>& preceding,
                                                                      std::optional<Point>& after) const {
  flatSections.clear();
  preceding.reset();
  after.reset();
  if (fovData.empty()) return {};
  bool rising = false, falling = false;
  int zeroRun = 0;
  int direction = 5;  // none yet
  std::vector<int64_t> controlPoints{0};
  for (size_t i = 0; i < prime.size(); ++i) {
    const int64_t k = static_cast<int64_t>(i);
    const double d = prime[i];
    if (d > 0) {
      rising = true;
      falling = false;
      zeroRun = 0;
    } else if (d < 0) {
      falling = true;
      rising = false;
      zeroRun = 0;
    } else if (++zeroRun > kFlatThreshold) {  // 0, or no number
      rising = falling = false;
    }
    if ((rising || falling) && direction == 0) {  // a flat stretch ends
      // A list of one entry here means the track opened flat, as a later flat stretch would have
      // added its own start.
      if (controlPoints.size() == 1) flatSections.push_back(0);
      controlPoints.push_back(k);
      zeroRun = 0;
    } else if (zeroRun > kFlatThreshold && (direction == 1 || direction == -1)) {  // one begins
      flatSections.push_back(static_cast<int64_t>(controlPoints.size()));
      // The stretch is recognised only at its 31st zero, so its start is set back: with zeros at
      // differences 10 to 40, k is 40 and point 11 is added, already at the flat value.
      controlPoints.push_back(k + 1 - kFlatThreshold);
    } else if ((rising && direction == -1) || (falling && direction == 1)) {  // a turning point
      controlPoints.push_back(k);
      zeroRun = 0;
    }
    direction = zeroRun > kFlatThreshold ? 0 : rising ? 1 : falling ? -1 : direction;
  }
  const int64_t n = static_cast<int64_t>(fovData.size());
  controlPoints.push_back(n - 1);
  // The curve step uses the first and last entries only as outer neighbours, so a sloping end span
  // needs a mirrored point beyond it. With times 0 to 3 in the example above, the outer points are
  // (−2, 40) and (4, 70), and the list becomes −1, 0, 2, 3, 4. An end span of equal values gets
  // none, being drawn as a line.
  if (controlPoints.size() > 2) {
    const Point p0 = fovData[static_cast<size_t>(controlPoints[0])];
    const Point p1 = fovData[static_cast<size_t>(controlPoints[1])];
    const Point p2 = fovData[static_cast<size_t>(controlPoints[controlPoints.size() - 2])];
    const Point p3 = fovData[static_cast<size_t>(controlPoints.back())];
    if (p1.y != p0.y) {
      preceding = Point{2 * p0.x - p1.x, 2 * p0.y - p1.y};
      controlPoints.insert(controlPoints.begin(), -1);
      // The flat sections name positions in the list: they move with it, so that the stretch
      // itself, not the span before it, is drawn straight.
      for (auto& position : flatSections) ++position;
    }
    if (p3.y != p2.y) {
      after = Point{2 * p3.x - p2.x, 2 * p3.y - p2.y};
      // Appending moves no earlier entry, so the flat sections stay as they are.
      controlPoints.push_back(n);
    }
  }
  return controlPoints;
}

std::vector<ZVDirectorTrackStabilizer::Path> ZVDirectorTrackStabilizer::generateBezierCurve(
    const std::vector<int64_t>& controlPoints, const std::vector<Point>& fovData, float alpha,
    const std::vector<int64_t>& flatSections, const std::optional<Point>& preceding,
    const std::optional<Point>& after) const {
  if (fovData.empty() || controlPoints.size() < 2) return {};
  // A track without a turn or a long flat stretch has two entries and becomes one line: 60, 61, 70
  // at 0, 1 and 2 s are resampled as 60, 65, 70.
  if (controlPoints.size() < 4)
    return {{pointAt(controlPoints[0], fovData, preceding, after), pointAt(controlPoints[1], fovData, preceding, after)}};
  return runCatmullRom(controlPoints, fovData, alpha, flatSections, preceding, after);
}

std::vector<ZVDirectorTrackStabilizer::Path> ZVDirectorTrackStabilizer::runCatmullRom(
    const std::vector<int64_t>& controlPoints, const std::vector<Point>& fovData, float alpha,
    const std::vector<int64_t>& flatSections, const std::optional<Point>& preceding,
    const std::optional<Point>& after) const {
  const auto point = [&](int64_t entry) { return pointAt(entry, fovData, preceding, after); };
  const size_t m = controlPoints.size();
  std::vector<Path> paths;
  // Position 0 is left only when no preceding point was inserted. The loop starts at entry 1, so
  // the opening flat line is added here.
  if (!flatSections.empty() && flatSections.front() == 0)
    paths.push_back({point(controlPoints[0]), point(controlPoints[1])});
  size_t cursor = 0;
  // Written as a sum because m − 3 would wrap for a short unsigned m. The bound also keeps i + 2
  // below m, so the remainders below never wrap round.
  for (size_t i = 1; i + 3 <= m; ++i) {
    const Point p0 = point(controlPoints[i - 1]);
    const Point p1 = point(controlPoints[i]);
    const Point p2 = point(controlPoints[(i + 1) % m]);
    const Point p3 = point(controlPoints[(i + 2) % m]);
    while (cursor < flatSections.size() && flatSections[cursor] < static_cast<int64_t>(i)) ++cursor;
    if (cursor < flatSections.size() && flatSections[cursor] == static_cast<int64_t>(i)) {
      // A line holds the value constant, where a curve could swing past it under the pull of its
      // neighbours.
      paths.push_back({p1, p2});
    } else {
      const float d1 = ccpLength(minus(p1, p0)), d2 = ccpLength(minus(p2, p1)), d3 = ccpLength(minus(p3, p2));
      // Coinciding neighbours would divide by zero; the control point then falls on the span's own
      // end.
      const Point c1 = d1 < 1e-5f ? p1 : controlPoint(p1, p2, p0, d1, d2, alpha);
      const Point c2 = d3 < 1e-5f ? p2 : controlPoint(p2, p1, p3, d3, d2, alpha);
      paths.push_back({p1, c1, c2, p2});
    }
    if (i + 3 == m) {
      // The span between the last two entries lies outside the loop and is drawn only if flat;
      // otherwise the last entry is the after point. The cursor may still stand at an earlier
      // section, hence the search.
      for (size_t j = cursor; j < flatSections.size(); ++j)
        if (flatSections[j] == static_cast<int64_t>(m - 2)) {
          paths.push_back({p2, p3});
          break;
        }
    }
  }
  return paths;
}

std::vector<double> ZVDirectorTrackStabilizer::interpolateBezierCurvePaths(const std::vector<Path>& paths,
                                                                           const std::vector<Point>& fovData) const {
  std::vector<double> values;
  if (paths.empty()) return values;
  values.reserve(fovData.size());
  for (const Point& point : fovData) {
    const double t = point.x;
    const Path* path = &paths.front();
    // The last path starting before t wins, which relies on paths in time order. At a join the
    // earlier path is used at its end, the same point; a time at or before the first start uses
    // the first path.
    for (const Path& candidate : paths)
      if (!candidate.empty() && candidate.front().x < t) path = &candidate;
    const double start = path->front().x, end = path->back().x;
    // Two points at one time are a jump: before it the start, from it on the end.
    const double u = end == start ? (t < start ? 0.0 : 1.0) : (t - start) / (end - start);
    // The message does not stop the sample: u is used as it is and extends the path beyond its
    // end.
    if (u < 0 || u > 1) std::printf("Invalid Percent. Error\n");
    values.push_back(getBezierPoint(*path, static_cast<float>(u)).y);
  }
  return values;
}

Point ZVDirectorTrackStabilizer::getBezierPoint(const Path& path, float u) {
  if (path.empty()) return {};
  // Each round overwrites the copy from the left, while points[j + 1] still holds the previous
  // round's value. One loop serves lines and cubics: the line (0, 60) to (2, 80) at 0.25 gives
  // (0.5, 65).
  Path points = path;
  for (size_t k = points.size() - 1; k >= 1; --k)
    for (size_t j = 0; j < k; ++j)
      points[j] = {points[j].x + (points[j + 1].x - points[j].x) * u, points[j].y + (points[j + 1].y - points[j].y) * u};
  return points.front();
}
