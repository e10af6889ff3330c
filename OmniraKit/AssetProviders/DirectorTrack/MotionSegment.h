#pragma once
// One moment of a director track: the camera orientation chosen then, as a 4×4 rotation matrix
// stored column by column in elements 0 to 15 of the motion array, the field of view in element
// 16, the time on the clip's timeline and the easing number toward it. Archived by keys inside a
// motion map. A plain object; one thread at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OmniraKit/AssetProviders/Math/SIMDMath.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/media/Time.h"

class MotionSegment : public platform::KeyedArchivable {
 public:
  static constexpr std::string_view kClassName = "MotionSegment";
  static constexpr size_t kMotionArrayCount = 17;
  static constexpr size_t kFieldOfViewIndex = 16;

  MotionSegment(std::vector<double> motionArray, platform::media::Time time, uint64_t easing = 1)
      : motionArray_(std::move(motionArray)), time_(time), easing_(easing) {}
  // Easing 1 (linear).
  static std::shared_ptr<MotionSegment> initWithMotionArray(std::vector<double> motionArray,
                                                            platform::media::Time time) {
    return std::make_shared<MotionSegment>(std::move(motionArray), time);
  }
  static std::shared_ptr<MotionSegment> initWithMotionArray(std::vector<double> motionArray,
                                                            platform::media::Time time, uint64_t easing) {
    return std::make_shared<MotionSegment>(std::move(motionArray), time, easing);
  }

  const std::vector<double>& motionArray() const { return motionArray_; }
  void setMotionArray(std::vector<double> motionArray) { motionArray_ = std::move(motionArray); }
  platform::media::Time time() const { return time_; }
  void setTime(platform::media::Time time) { time_ = time; }
  uint64_t easing() const { return easing_; }
  void setEasing(uint64_t easing) { easing_ = easing; }

  // Element 16 as a float; 0 for a short array.
  float fieldOfView() const;
  // The orientation of the matrix in elements 0 to 15, normalised; x, y, z, w.
  simd_float4 getQuaternionFloat() const;

  std::string_view archiveClassName() const override { return kClassName; }
  void encodeWithCoder(platform::KeyedArchiver& coder) const override;
  // Null (the archive damaged) without a motion array of exactly 17 numbers or without a time.
  static std::shared_ptr<MotionSegment> initWithCoder(platform::KeyedUnarchiver& coder);

  // "time (seconds): %f motionArray: (…) \n"
  std::string description() const;

 private:
  float element(size_t index) const {
    return index < motionArray_.size() ? static_cast<float>(motionArray_[index]) : 0.0f;
  }

  std::vector<double> motionArray_;
  platform::media::Time time_;
  uint64_t easing_ = 1;
};
