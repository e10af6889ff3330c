#pragma once
// Smooths a director track as it is read, in two independent passes: the orientations of all
// segments run as one trajectory through the trajectory smoother at 60 frames per second, and the
// field-of-view values are reduced to control points (turning points, ends of flat stretches)
// joined by straight lines and Catmull-Rom Bézier spans, then sampled again at every segment's
// time. A smoother failure gives no smoothed segments; it never ends the process.
// Made per read on the reading thread; everything else lives in the call.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Math/PointMath.h"
#include "OmniraKit/Stabilization/Rotation.h"

class ZVDirectorTrackStabilizer {
 public:
  using Point = platform::Point;
  // A straight line [start, end] or a cubic Bézier [start, control 1, control 2, end].
  using Path = std::vector<Point>;
  static constexpr float kFrameRate = 60.0f;
  static constexpr float kAlpha = 0.25f;
  static constexpr int kFlatThreshold = 30;

  explicit ZVDirectorTrackStabilizer(std::shared_ptr<MotionMap> directorTrack)
      : directorTrack_(std::move(directorTrack)) {}
  virtual ~ZVDirectorTrackStabilizer() = default;

  const std::shared_ptr<MotionMap>& directorTrack() const { return directorTrack_; }
  void setDirectorTrack(std::shared_ptr<MotionMap> track) { directorTrack_ = std::move(track); }

  // One segment per segment of the track, in order, each at the source's time with easing 1 and
  // the source's own field of view; none for fewer than two segments or when the smoother fails.
  // Segments the smoother returns no sample for keep their own orientation.
  std::optional<MotionMap::Segments> generateStabilizedMotionSegmentsArray();
  // One value per segment, in order; none for fewer than two segments.
  std::optional<std::vector<double>> generateStabilizedFOVArray() const;

  // The steps of the field-of-view pass.
  // The points (time in seconds, field of view) and the differences of consecutive values.
  void parseDirectorTrackForFOVandTSValues(std::vector<Point>& fovData, std::vector<double>& fovDataPrime) const;
  std::vector<Path> generateBezierPaths(std::vector<Point>& fovData) const;
  // Indexes into the points; −1 and n stand for the preceding and after points. Flat sections
  // are positions in the returned list whose control point begins a flat stretch.
  std::vector<int64_t> generateControlPoints(const std::vector<Point>& fovData, const std::vector<double>& prime,
                                             std::vector<int64_t>& flatSections, std::optional<Point>& preceding,
                                             std::optional<Point>& after) const;
  std::vector<Path> generateBezierCurve(const std::vector<int64_t>& controlPoints, const std::vector<Point>& fovData,
                                        float alpha, const std::vector<int64_t>& flatSections,
                                        const std::optional<Point>& preceding, const std::optional<Point>& after) const;
  std::vector<Path> runCatmullRom(const std::vector<int64_t>& controlPoints, const std::vector<Point>& fovData,
                                  float alpha, const std::vector<int64_t>& flatSections,
                                  const std::optional<Point>& preceding, const std::optional<Point>& after) const;
  std::vector<double> interpolateBezierCurvePaths(const std::vector<Path>& paths,
                                                  const std::vector<Point>& fovData) const;
  // De Casteljau at parameter u; a single point gives itself.
  static Point getBezierPoint(const Path& path, float u);

  // Smooths the whole trajectory (scalar-first samples); false when the smoother reports an error.
  virtual bool lullexTrajectory(float frameRate, const std::vector<qzquat>& input, std::vector<qzquat>& output);
  // True for a result of 0 or more; an error code prints its line ("Lullex error: …") and gives false.
  static bool checkLullexResult(int32_t result);

 private:
  std::shared_ptr<MotionMap> directorTrack_;
};
