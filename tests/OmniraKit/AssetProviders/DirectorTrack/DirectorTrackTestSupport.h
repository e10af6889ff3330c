#pragma once
// Director-track fixtures: segments at given times with a rotation about z and a field of view.
#include <cmath>
#include <memory>
#include <vector>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"

namespace zelvo::testing {

inline std::vector<double> motionArray(float zRadians, double fieldOfView) {
  const simd_float4x4 m = matrix4x4_from_quaternion(quaternion_from_axis_angle({0, 0, 1}, zRadians));
  std::vector<double> values;
  for (const auto& column : m.columns)
    for (int r = 0; r < 4; ++r) values.push_back(column[r]);
  values.push_back(fieldOfView);
  return values;
}

inline std::shared_ptr<MotionSegment> segmentAt(double seconds, double fieldOfView, float zRadians = 0) {
  return MotionSegment::initWithMotionArray(motionArray(zRadians, fieldOfView),
                                            platform::media::Time::makeWithSeconds(seconds, 600));
}

// One segment per value, a second apart from 0 s.
inline MotionMap::Segments segmentsWithFieldsOfView(const std::vector<double>& values) {
  MotionMap::Segments segments;
  for (size_t i = 0; i < values.size(); ++i) segments.push_back(segmentAt(static_cast<double>(i), values[i]));
  return segments;
}

inline std::shared_ptr<MotionMap> mapOf(MotionMap::Segments segments) {
  return MotionMap::initWithMotionSegmentsStabilizationArray(std::move(segments), std::nullopt, 0, false, "track");
}

}  // namespace zelvo::testing
