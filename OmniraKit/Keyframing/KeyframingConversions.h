#pragma once
// The conversions between the keyframing engine's values and the media side's: engine time
// (signed microseconds) and media times, easing and stabilization numbers, engine quaternions and
// 4 × 4 rotation matrices. Shared by the player, its value objects and the result parser. Pure
// functions; any thread.
#include <cstdint>
#include <string>
#include <string_view>

#include "OmniraKit/AssetProviders/Math/Quaternion.h"
#include "lib-keyframingEngine/src/KeyframingTime.h"
#include "lib-keyframingEngine/src/protogen/KeyframeEasing.pb.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/GLKMath.h"
#include "platform/media/Time.h"
#include "platform/media/TimeRange.h"

class KeyframingConversions {
 public:
  static constexpr int32_t kEngineTimescale = 1000000;

  // To timescale 1,000,000 by the QuickTime rounding method. A time that is not numeric gives 0.
  static KeyframingTime engineTimeFromCMTime(const platform::media::Time& time);
  // The microseconds over timescale 1,000,000.
  static platform::media::Time CMTimeFromEngineTime(KeyframingTime time) {
    return platform::media::Time::make(time.count(), kEngineTimescale);
  }
  static platform::media::Time CMTimeFromProtobufTime(int64_t microseconds) {
    return platform::media::Time::make(microseconds, kEngineTimescale);
  }

  // 1 to 13 are kept; anything else is the jump cut (0).
  static KeyframeEasing engineEasingFromCocoaEasing(uint64_t easing);
  static uint64_t cocoaEasingFromEngineEasing(int32_t easing);
  // 1 to 4 are kept; anything else is 0 (none).
  static int engineStabilizationFromCocoaStabilization(uint64_t state);
  static uint64_t cocoaStabilizationFromEngineStabilization(int state);

  // The rotation of q as a 4 × 4 matrix: row r, column c of the 3 × 3 rotation at row r, column
  // c, 1 at m33 and 0 in the rest of the fourth row and column.
  static platform::GLKMatrix4 GLKRotationMatrixFromEngineQuaternion(const Quat::Quaternion& q);
  // Nine floats of a 3 × 3 rotation given row by row, placed the same way.
  static platform::GLKMatrix4 GLKRotationMatrixFromEngineRotationMatrix(const float (&rotation)[9]);
  static platform::GLKQuaternion GLKQuaternionFromEngineQuaternion(const Quat::Quaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
  }
  // The quaternion of the rotation in the upper-left 3 × 3; the fourth row and column are ignored.
  static Quat::Quaternion engineQuatFromGLKMatrix(const platform::GLKMatrix4& m);

  // Seconds of (time − range start) over seconds of the range's duration, in double precision.
  static float fractionalPositionOfTime(const platform::media::Time& time, const platform::media::TimeRange& range) {
    return static_cast<float>((time - range.start).seconds() / range.duration.seconds());
  }

  // An error of `domain` and `code` whose localized description is `text`: how keyframing
  // refusals reach callers.
  static platform::ErrorPtr errorWithDescription(std::string_view domain, int64_t code, std::string_view text);

  // "Rotation yaw = %f, pitch = %f, roll = %f", in degrees, of a view rotation (a diagnostics
  // line). In the gimbal-lock case (m00 = ±1) pitch and roll are 0 and yaw is atan2(m02, m22).
  static std::string rotationDescription(const platform::GLKMatrix4& m);
};
