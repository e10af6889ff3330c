/*
 * Finds the camera of a reframed view at a given time from the segments of a motion map. The
 * lookup picks a segment list, scans it for the pair around the time and blends the two: rotations
 * go from matrix to quaternion, are slerped and return to a matrix, while fields of view mix
 * linearly. The quarter turn for vertical aspects comes last, after the unturned rotation is to be
 * kept. Nothing is stored between calls.
 */
#include <cstddef>
#include <vector>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Math/Quaternion.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"

namespace {

using Segments = MotionMap::Segments;

// An index past the end reads as 0, so a short motion array gives zero elements instead of an
// out-of-range read.
float motionElement(const MotionSegment& segment, size_t index) {
  const std::vector<double>& m = segment.motionArray();
  return index < m.size() ? static_cast<float>(m[index]) : 0.0f;
}

// The array runs column by column: element 4 is column 1, row 0.
simd_float4x4 segmentMatrix(const MotionSegment& segment) {
  simd_float4x4 m;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m.columns[c][r] = motionElement(segment, static_cast<size_t>(4 * c + r));
  return m;
}

// Takes only the upper-left 3 × 3 part, so whatever the fourth row and column hold does not
// survive a blend.
simd_float4 quaternionOfMatrix(const simd_float4x4& m) {
  const Quat::Quaternion q = Quat::QuaternionMakeWithMatrix3AppleOrder(
      m.columns[0].x, m.columns[0].y, m.columns[0].z, m.columns[1].x, m.columns[1].y, m.columns[1].z, m.columns[2].x,
      m.columns[2].y, m.columns[2].z);
  return quaternion_normalize(quaternion(q.x(), q.y(), q.z(), q.w()));
}

// q and −q are the same rotation: taking the end on the start's side keeps the path short, so a
// turn from 170° to 190° passes 180° rather than 0°.
simd_float4x4 slerpMatrices(const simd_float4x4& start, const simd_float4x4& end, float fraction) {
  const simd_float4 q0 = quaternionOfMatrix(start);
  simd_float4 q1 = quaternionOfMatrix(end);
  if (simd_dot(q0, q1) < 0) q1 = q1 * -1.0f;
  return matrix4x4_from_quaternion(quaternion_normalize(quaternion_slerp(q0, q1, fraction)));
}

// The smoothed value of the segment when there is one for it, else its own element 16.
float fieldOfViewOf(const Segments& segments, const std::vector<double>* smoothed, size_t index) {
  if (smoothed && index < smoothed->size()) return static_cast<float>((*smoothed)[index]);
  return motionElement(*segments[index], MotionSegment::kFieldOfViewIndex);
}

}  // namespace

ZVFramoraRotationAndFOV ZVSphericalUtilities::framoraRotationAndFOVForTime(platform::media::Time time,
                                                                          const MotionMap& motionMap,
                                                                          bool stabilizedMotion, bool stabilizedFOV) {
  ZVFramoraRotationAndFOV result;
  const auto& smoothedSegments = motionMap.stabilizedMotionSegmentsArray();
  const auto& plainSegments = motionMap.motionSegmentsArray();
  const Segments* segments = (stabilizedMotion && smoothedSegments && !smoothedSegments->empty())
                                 ? &*smoothedSegments
                                 : (plainSegments ? &*plainSegments : nullptr);
  const auto& smoothedFOV = motionMap.stabilizedFOVArray();
  const std::vector<double>* fovs = (stabilizedFOV && smoothedFOV && !smoothedFOV->empty()) ? &*smoothedFOV : nullptr;
  if (!segments || segments->empty()) return result;
  // One null segment makes the whole result invalid, which lets the code below dereference each
  // segment unchecked.
  for (const auto& segment : *segments)
    if (!segment) return result;

  const size_t count = segments->size();
  // Without a break in the loop, these defaults hold the last segment for times after it. The scan
  // stops at the first segment at or past the time, so the list has to be in ascending time order.
  size_t lower = count - 1;
  std::optional<size_t> upper;
  for (size_t i = 0; i < count; ++i) {
    const platform::media::Time t = (*segments)[i]->time();
    if (t > time) {
      if (i > 0) {
        lower = i - 1;
        upper = i;
      } else {
        // Before the first segment there is no pair: with no upper one, the first holds and
        // nothing is extrapolated.
        lower = 0;
      }
      break;
    }
    if (t == time) {
      lower = i;
      if (i + 1 < count) upper = i + 1;
      break;
    }
  }

  const MotionSegment& b = *(*segments)[lower];
  const double span = upper ? (*segments)[*upper]->time().seconds() - b.time().seconds() : 0.0;
  // Two segments at one time have no span to interpolate over (0/0): the lower one holds.
  if (!upper || !(span > 0)) {
    result.rotation = segmentMatrix(b);
    result.fieldOfView = fieldOfViewOf(*segments, fovs, lower);
  } else {
    const MotionSegment& u = *(*segments)[*upper];
    // Segments at 1 s and 3 s and a time of 1.5 s give f = 0.5 / 2 = 0.25; fields of view of 60
    // and 80 then mix to 80 × 0.25 + 60 × 0.75 = 65.
    const auto f = static_cast<float>((time.seconds() - b.time().seconds()) / span);
    result.rotation = slerpMatrices(segmentMatrix(b), segmentMatrix(u), f);
    result.fieldOfView = fieldOfViewOf(*segments, fovs, *upper) * f + fieldOfViewOf(*segments, fovs, lower) * (1 - f);
  }
  result.unadjustedRotation = result.rotation;
  if (const auto aspect = motionMap.keyframingAspectRatioNumber(); aspect && isKeyframeModeAspectRatioVertical(*aspect)) {
    // Column 0 is saved because the next line overwrites it. The new columns, −column 1 and column
    // 0, are a quarter turn about the camera's own z axis; swapping without the negation would
    // mirror the view.
    const simd_float4 first = result.rotation.columns[0];
    result.rotation.columns[0] = result.rotation.columns[1] * -1.0f;
    result.rotation.columns[1] = first;
  }
  result.valid = true;
  return result;
}

ZVFramoraRotationAndFOV ZVSphericalUtilities::framoraRotationAndFOVForTime(platform::media::Time time,
                                                                          const MotionMap& motionMap) {
  // Smoothed fields of view are looked up by the index of the plain segment, so the two lists have
  // to run in step.
  return framoraRotationAndFOVForTime(time, motionMap, false, true);
}

bool ZVSphericalUtilities::isKeyframeModeAspectRatioVertical(uint64_t aspectRatio) {
  return aspectRatio == 1 || aspectRatio == 3 || aspectRatio == 6;
}

simd_float4x4 ZVSphericalUtilities::slerpGLKMatrixFromStart(const simd_float4x4& start, const simd_float4x4& end,
                                                            double percentage) {
  return slerpMatrices(start, end, static_cast<float>(percentage));
}

// Exact comparison without a tolerance; 0 and −0 count as equal.
bool ZVSphericalUtilities::isGLKMatrix4(const simd_float4x4& a, const simd_float4x4& b) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!(a.columns[c][r] == b.columns[c][r])) return false;
  return true;
}

simd_float4x4 ZVSphericalUtilities::rotationMatrixFromQuaternion(simd_float4 q) {
  return matrix4x4_from_quaternion(quaternion_normalize(q));
}
