/*
 * Replaces what the other side cannot express with a neutral value instead of failing: a time
 * without a number becomes 0, and so does an unknown easing or stabilization number. Rotations
 * pass through nine floats or column storage, so the order of rows and columns is what has to be
 * kept right here.
 */
#include "OmniraKit/Keyframing/KeyframingConversions.h"

#include <cmath>
#include <cstdio>

using platform::media::Time;

KeyframingTime KeyframingConversions::engineTimeFromCMTime(const Time& time) {
  // Invalid, indefinite and infinite times end here, so the engine cannot tell them from a real
  // time zero.
  if (!time.isNumeric()) return KeyframingTime(0);
  // 1001/30000 s is 33366.67 microseconds and becomes 33367, since this method rounds away from
  // zero when going to a finer timescale.
  return KeyframingTime(time.convertScale(kEngineTimescale, Time::RoundingMethod::QuickTime).value());
}

KeyframeEasing KeyframingConversions::engineEasingFromCocoaEasing(uint64_t easing) {
  return easing >= 1 && easing <= 13 ? static_cast<KeyframeEasing>(easing) : JumpCut;
}

uint64_t KeyframingConversions::cocoaEasingFromEngineEasing(int32_t easing) {
  return easing >= 1 && easing <= 13 ? static_cast<uint64_t>(easing) : 0;
}

int KeyframingConversions::engineStabilizationFromCocoaStabilization(uint64_t state) {
  return state >= 1 && state <= 4 ? static_cast<int>(state) : 0;
}

uint64_t KeyframingConversions::cocoaStabilizationFromEngineStabilization(int state) {
  return state >= 1 && state <= 4 ? static_cast<uint64_t>(state) : 0;
}

platform::GLKMatrix4 KeyframingConversions::GLKRotationMatrixFromEngineRotationMatrix(const float (&rotation)[9]) {
  platform::GLKMatrix4 m = platform::GLKMatrix4Identity;
  // The source index runs along rows while at() takes the column first: rotation[1], row 0 and
  // column 1, lands at m.at(1, 0).
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m.at(c, r) = rotation[3 * r + c];
  return m;
}

platform::GLKMatrix4 KeyframingConversions::GLKRotationMatrixFromEngineQuaternion(const Quat::Quaternion& q) {
  float rotation[9];
  Quat::matrix3x3MakeWithQuaternion(q, rotation);
  return GLKRotationMatrixFromEngineRotationMatrix(rotation);
}

Quat::Quaternion KeyframingConversions::engineQuatFromGLKMatrix(const platform::GLKMatrix4& m) {
  // Storage order is column by column, which is the order this maker reads.
  return Quat::QuaternionMakeWithMatrix3AppleOrder(m.m[0], m.m[1], m.m[2], m.m[4], m.m[5], m.m[6], m.m[8], m.m[9],
                                                   m.m[10]);
}

std::string KeyframingConversions::rotationDescription(const platform::GLKMatrix4& m) {
  constexpr double kDegrees = 57.29577951308232;
  // mCR is column C, row R.
  const auto mm = [&](int c, int r) { return static_cast<double>(m.at(c, r)); };
  double yaw = 0, pitch = 0, roll = 0;
  if (mm(0, 0) != 1 && mm(0, 0) != -1) {
    yaw = std::atan2(-mm(2, 0), mm(0, 0));
    pitch = std::asin(mm(1, 0));
    roll = std::atan2(-mm(1, 2), mm(1, 1));
  } else {
    yaw = std::atan2(mm(0, 2), mm(2, 2));
  }
  char line[128];
  // An angle within ±180 degrees prints in at most 11 characters, so the whole line fits the
  // buffer.
  std::snprintf(line, sizeof line, "Rotation yaw = %f, pitch = %f, roll = %f", yaw * kDegrees, pitch * kDegrees,
                roll * kDegrees);
  return line;
}

platform::ErrorPtr KeyframingConversions::errorWithDescription(std::string_view domain, int64_t code,
                                                               std::string_view text) {
  return platform::Error::make(
      std::string(domain), code,
      platform::Value::dictionary({{platform::Value(platform::kLocalizedDescriptionKey), platform::Value(std::string(text))}}));
}
