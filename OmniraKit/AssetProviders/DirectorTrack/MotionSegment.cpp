/*
 * Turns a motion segment into its keyed archive form and back, and derives the field of view, the
 * orientation quaternion and a printable line from the motion array. Encoding writes whatever
 * length the array has, while decoding accepts exactly 17 numbers.
 */
#include "OmniraKit/AssetProviders/DirectorTrack/MotionSegment.h"

#include <cstdio>

#include "OmniraKit/AssetProviders/Math/Quaternion.h"
#include "platform/media/TimeCoding.h"

namespace {
// Saved archives hold these names: under a changed first or second key decoding returns null, and
// under a changed third the easing falls back to 0.
constexpr std::string_view kMotionArrayKey = "motionArray";
constexpr std::string_view kTimeKey = "time";
constexpr std::string_view kEasingKey = "easing";
}  // namespace

float MotionSegment::fieldOfView() const { return element(kFieldOfViewIndex); }

// The indexes step over 3, 7 and 11, the fourth entry of each column.
simd_float4 MotionSegment::getQuaternionFloat() const {
  // Elements 0 to 15 run column by column; the rotation is the upper-left 3×3.
  const Quat::Quaternion q = Quat::QuaternionMakeWithMatrix3AppleOrder(
      element(0), element(1), element(2), element(4), element(5), element(6), element(8), element(9), element(10));
  return quaternion_normalize(quaternion(q.x(), q.y(), q.z(), q.w()));
}

void MotionSegment::encodeWithCoder(platform::KeyedArchiver& coder) const {
  std::vector<platform::ArchivedNumber> numbers;
  numbers.reserve(motionArray_.size());
  for (double value : motionArray_) numbers.push_back(platform::ArchivedNumber::real(value));
  coder.encodeNumberArray(kMotionArrayKey, numbers);
  platform::media::encodeTime(coder, kTimeKey, time_);
  coder.encodeInt64(kEasingKey, static_cast<int64_t>(easing_));
}

std::shared_ptr<MotionSegment> MotionSegment::initWithCoder(platform::KeyedUnarchiver& coder) {
  auto motionArray = coder.decodeNumberArray(kMotionArrayKey, kMotionArrayCount);
  const auto time = platform::media::decodeTime(coder, kTimeKey);
  if (!motionArray || motionArray->size() != kMotionArrayCount || !time) return nullptr;
  // An absent easing reads as 0, not as the constructor's default of 1.
  const auto easing = coder.decodeInt64(kEasingKey).value_or(0);
  return std::make_shared<MotionSegment>(std::move(*motionArray), *time, static_cast<uint64_t>(easing));
}

std::string MotionSegment::description() const {
  std::string numbers = "(";
  for (size_t i = 0; i < motionArray_.size(); ++i) {
    char number[64];
    std::snprintf(number, sizeof number, "%s%g", i == 0 ? "" : ", ", motionArray_[i]);
    numbers += number;
  }
  numbers += ")";
  char head[64];
  // %f prints six decimals, so 1.5 s appears as 1.500000.
  std::snprintf(head, sizeof head, "time (seconds): %f motionArray: ", time_.seconds());
  return head + numbers + " \n";
}
