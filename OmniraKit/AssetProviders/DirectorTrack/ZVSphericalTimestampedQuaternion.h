#pragma once
// One orientation sample of a stabilization array: a time in seconds and a quaternion (x, y, z,
// w). Archived by keys inside a director track. A plain object; one thread at a time.
#include <memory>
#include <string>

#include "OmniraKit/AssetProviders/Math/SIMDMath.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

class ZVSphericalTimestampedQuaternion : public platform::KeyedArchivable {
 public:
  static constexpr std::string_view kClassName = "ZVSphericalTimestampedQuaternion";

  ZVSphericalTimestampedQuaternion() = default;
  ZVSphericalTimestampedQuaternion(double timestamp, simd_float4 quaternion) : ts_(timestamp), quat_(quaternion) {}
  static std::shared_ptr<ZVSphericalTimestampedQuaternion> initWithTimestamp(double timestamp,
                                                                             simd_float4 quaternion) {
    return std::make_shared<ZVSphericalTimestampedQuaternion>(timestamp, quaternion);
  }

  double ts() const { return ts_; }
  void setTs(double ts) { ts_ = ts; }
  simd_float4 quat() const { return quat_; }
  void setQuat(simd_float4 quat) { quat_ = quat; }

  std::string_view archiveClassName() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  // A "quat" entry that is missing or not four numbers leaves the identity.
  static std::shared_ptr<ZVSphericalTimestampedQuaternion> initWithCoder(platform::KeyedUnarchiver& coder);

  // "timeStamp: %f x:%f y:%f z:%f w:%f"
  std::string description() const;

 private:
  double ts_ = 0;
  simd_float4 quat_{0, 0, 0, 1};
};
