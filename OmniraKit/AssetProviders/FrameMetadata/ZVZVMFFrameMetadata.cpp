/*
 * Answers requests by time for a stabilization quaternion, the raw IORI value or the exposure,
 * from tables filled at creation. A time becomes a frame index clamped to the table, and that
 * frame's iori * cori is corrected according to the state. Anti-shake and horizon level first
 * generate a quaternion per frame up to the end of a window, then average it around the frame.
 * Both store it in the same record field and share one progress index, so a change of state
 * restarts generation from frame 0.
 */
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"

#include <algorithm>
#include <cmath>

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"

namespace {

using Quat::Quaternion;
using Zelvo::Vector;

constexpr float kRollLimit = 0.34906584f;  // 20 degrees

Quaternion sum(const Quaternion& a, const Quaternion& b) { return a + b; }

}  // namespace

std::shared_ptr<ZVZVMFFrameMetadata> ZVZVMFFrameMetadata::initWithFrameData(
    std::vector<ZVMFFrameMetadata::FrameData> output) {
  auto provider = std::make_shared<ZVZVMFFrameMetadata>();
  provider->output_ = std::move(output);
  if (provider->output_.empty()) return nullptr;
  provider->timeLapse_ = provider->output_.front().rateFactor > -1;
  // Has to run before the first request, because chosenCori reads coriFiltered for these clips.
  if (provider->timeLapse_) provider->coriFilter();
  provider->currentStabilizationStateQuatsIndex_ = 0;
  provider->hasCoriIoriGrav_ = true;
  provider->hlRotStrategy_ = 0;
  return provider;
}

std::shared_ptr<ZVZVMFFrameMetadata> ZVZVMFFrameMetadata::initWithFilePath(const std::string& path) {
  std::vector<ZVMFFrameMetadata::FrameData> output;
  if (ZVMFFrameMetadata::extract_cori_iori_grav(path, output) != 0) return nullptr;
  return initWithFrameData(std::move(output));
}

std::shared_ptr<ZVZVMFFrameMetadata> ZVZVMFFrameMetadata::initWithFrontFilePathAndBackFilePath(
    const std::string& front, const std::string& back) {
  auto provider = std::make_shared<ZVZVMFFrameMetadata>();
  if (ZVMFFrameMetadata::extract_isog_shut(front, back, provider->outputIQ_) != 0) return nullptr;
  provider->hasIsogShut_ = true;
  return provider;
}

int ZVZVMFFrameMetadata::frameIndexFromSampleTime(platform::media::Time time, bool isSamplePresentationTime,
                                                  platform::media::Time offset, float frameRate) {
  return std::max(0, ZVSphericalUtilities::frameNumberForTime(time, isSamplePresentationTime, offset, frameRate));
}

int ZVZVMFFrameMetadata::lastIndex(int index) const {
  return std::min(index, static_cast<int>(output_.size()) - 1);
}

const Quaternion& ZVZVMFFrameMetadata::chosenCori(int k) const {
  const auto& r = output_[size_t(k)];
  return r.rateFactor > -1 ? r.coriFiltered : r.cori;
}

std::shared_ptr<ZVSphericalTimestampedQuaternion> ZVZVMFFrameMetadata::getMetadataForTime(
    platform::media::Time time, bool isSamplePresentationTime, float frameRate, platform::media::Time offset,
    unsigned state) {
  if (!hasCoriIoriGrav_ || output_.empty()) return nullptr;
  if (state != lastState_) {
    lastState_ = state;
    currentStabilizationStateQuatsIndex_ = 0;
  }
  auto result = std::make_shared<ZVSphericalTimestampedQuaternion>();
  if (state == 0) {
    result->setQuat({0, 0, 0, 1});
    return result;
  }
  const int i = lastIndex(frameIndexFromSampleTime(time, isSamplePresentationTime, offset, frameRate));
  const Quaternion c = chosenCori(i);
  const Quaternion o = output_[size_t(i)].iori;
  Quaternion r;
  if (state == 3)
    r = horizonLevelOnlyForFrameIndex(i, c, o);
  else if (state == 2)
    r = worldLockOnlyWithCori(c, o);
  else if (state == 1)
    r = antiShakeForFrameIndex(i, c, o);
  else
    r = allStabilizationOnForFrameIndex(i, c, o);
  // Negating x and z expresses the rotation in axes turned half way round y; getIORIQuatForTime
  // returns its value without this change.
  result->setQuat({-r.x(), r.y(), -r.z(), r.w()});
  return result;
}

simd_float4 ZVZVMFFrameMetadata::getIORIQuatForTime(platform::media::Time time, bool isSamplePresentationTime,
                                                    float frameRate, platform::media::Time offset) const {
  if (!hasCoriIoriGrav_ || output_.empty()) return {0, 0, 0, 1};
  const int i = lastIndex(frameIndexFromSampleTime(time, isSamplePresentationTime, offset, frameRate));
  const Quaternion& q = output_[size_t(i)].iori;
  return {q.x(), q.y(), q.z(), q.w()};
}

std::shared_ptr<ZVSphericalFrameMetadata> ZVZVMFFrameMetadata::getIQMetadataForTime(
    platform::media::Time time, bool isSamplePresentationTime, float frameRate, platform::media::Time offset) const {
  if (!hasIsogShut_ || outputIQ_.empty()) return nullptr;
  const int i = std::min(frameIndexFromSampleTime(time, isSamplePresentationTime, offset, frameRate),
                         static_cast<int>(outputIQ_.size()) - 1);
  const auto& r = outputIQ_[size_t(i)];
  auto metadata = std::make_shared<ZVSphericalFrameMetadata>();
  metadata->frontShutterSpeed = r.frontShutter;
  metadata->frontSensorGain = r.frontGain;
  metadata->backShutterSpeed = r.backShutter;
  metadata->backSensorGain = r.backGain;
  metadata->timeInSeconds = time.seconds();
  return metadata;
}

Quaternion ZVZVMFFrameMetadata::worldLockOnlyWithCori(const Quaternion& cori, const Quaternion& iori) const {
  return (iori * cori).normalized();
}

Quaternion ZVZVMFFrameMetadata::antiShakeForFrameIndex(int i, const Quaternion& cori, const Quaternion& iori) {
  const int n = static_cast<int>(output_.size());
  // Weights fall off linearly, from 31 at frame i to 1 at 30 frames away. For i = 50 of 100 frames
  // the window is 20 to 80, for i = 95 it is 65 to 98. Normalizing removes the total weight, so a
  // window cut short at an end of the clip needs no correction.
  const int end = std::min(n - 2, i + 30);
  const int start = std::max(i - 30, 0);
  generateAntiShakeToEndIndex(end);
  Quaternion s(0, 0, 0, 0);
  for (int k = start; k <= end; ++k)
    s = sum(s, output_[size_t(k)].stabilizationStateQuat.scale(float(31 - std::abs(k - i))));
  return (iori * cori) * s.normalized();
}

Quaternion ZVZVMFFrameMetadata::horizonLevelOnlyForFrameIndex(int i, const Quaternion& cori, const Quaternion& iori) {
  const int n = static_cast<int>(output_.size());
  const int end = std::min(n - 2, i + 20);
  const int start = std::max(i - 20, 0);
  generateWorldLockStabToEndIndex(end);
  Quaternion s(0, 0, 0, 0);
  for (int k = start; k <= end; ++k)
    s = sum(s, output_[size_t(k)].stabilizationStateQuat.scale(float(21 - std::abs(k - i))));
  return (iori * cori) * s.normalized();
}

Quaternion ZVZVMFFrameMetadata::allStabilizationOnForFrameIndex(int i, const Quaternion& cori, const Quaternion& iori) {
  const Quaternion m = (iori * cori).normalized();
  const Vector v = cori.inverted().rotatedVector(output_[size_t(i)].grav).normalized();
  // Decided by the first frame asked for in this state and then kept for the provider's life, so a
  // later sign change of v.y does not switch the reference axis between frames.
  if (hlRotStrategy_ == 0) hlRotStrategy_ = v.y() > 0 ? 1 : -1;
  Quaternion rot;
  if (hlRotStrategy_ == 1) {
    const Vector axis = Zelvo::crossProduct(Vector(0, 1, 0), v);
    // The cross product of unit vectors has length sin(angle), and asin covers just 0 to 90
    // degrees here. For v at 120 degrees from +y the length is 0.866, asin gives 60, and the
    // negative v.y turns that into 180 - 60 = 120. The min keeps a length rounded above 1 from
    // giving NaN.
    float angle = std::asin(std::min(1.0f, axis.length()));
    if (v.y() < 0) angle = float(M_PI) - angle;
    rot = Quaternion(axis.normalized(), angle);
  } else {
    const Vector axis = Zelvo::crossProduct(Vector(0, -1, 0), v);
    float angle = std::asin(std::min(1.0f, axis.length()));
    if (v.y() > 0) angle = float(M_PI) - angle;
    rot = Quaternion(axis.normalized(), angle) * Quaternion(0, 0, 1, 0);
  }
  return m * rot;
}

// Inverse of iori * cori: antiShakeForFrameIndex multiplies that product by the average of these,
// so a camera that does not move is left with just the roll.
Quaternion ZVZVMFFrameMetadata::getOrient(int k) const {
  return (output_[size_t(k)].iori * chosenCori(k)).normalized().inverse();
}

Quaternion ZVZVMFFrameMetadata::processRollFromCameraOrient(const Quaternion& cam, const Quaternion& prev,
                                                             const Quaternion& roll, int k) {
  float a = 0, candidate = 0;
  if (k > 0) {
    const Quaternion d = roll.inverse() * cam.inverse() * prev * roll;
    // The rotation about z from the current orientation to the previous one, negated: for a pure z
    // rotation by t this reduces to atan2(-sin t, cos t) = -t.
    a = std::atan2(2 * d.x() * d.y() - 2 * d.z() * d.w(), 1 - 2 * d.x() * d.x() - 2 * d.z() * d.z());
    candidate = 0.8f * (prevAngle_ - a);
  } else {
    a = prevAngle_;
    candidate = 0.8f * prevAngle_;
  }
  // A step beyond the limit keeps the previous angle. Otherwise, with prevAngle_ 0.1 and a =
  // -0.05, the new angle is 0.8 * 0.15 = 0.12 radians; with no step it shrinks by a fifth per
  // frame.
  const float next = std::fabs(a) > kRollLimit ? prevAngle_ : std::clamp(candidate, -kRollLimit, kRollLimit);
  prevAngle_ = next;
  return {0, 0, std::sin(next / 2), std::cos(next / 2)};
}

void ZVZVMFFrameMetadata::generateAntiShakeToEndIndex(int end) {
  const int k0 = currentStabilizationStateQuatsIndex_;
  Quaternion prev;
  if (k0 > 0 && k0 <= end) {
    // prev is local to the call, so a continued run recomputes the orientation of the frame before
    // k0 from the table.
    prev = getOrient(k0 - 1);
  } else {
    prevAngle_ = prevCamAngle_ = 0;
    prevRollOrient_ = Quaternion();
  }
  for (int k = k0; k <= end; ++k) {
    const Quaternion cam = getOrient(k);
    const Quaternion roll = processRollFromCameraOrient(cam, prev, prevRollOrient_, k);
    prev = cam;
    prevRollOrient_ = roll;
    output_[size_t(k)].stabilizationStateQuat = cam * roll;
  }
  currentStabilizationStateQuatsIndex_ = end + 1;
}

Quaternion ZVZVMFFrameMetadata::horizonLevelQuatForIndex(int k, bool useCoriFiltered) const {
  const auto& r = output_[size_t(k)];
  const Vector g = r.grav.normalized();
  // Gravity becomes the y axis and the other two are built square to it: for g = (0, 1, 0), a is
  // (-1, 0, 0) and b is (0, 0, 1), so the axes passed on are plain x, y and z.
  const Vector a = Zelvo::crossProduct(Vector(0, 0, 1), g).normalized();
  const Vector b = Zelvo::crossProduct(g, a).normalized();
  const Quaternion q = Quat::fromAxes(-a, g, b);
  return (useCoriFiltered ? r.coriFiltered : r.cori).inverted() * q;
}

void ZVZVMFFrameMetadata::generateWorldLockStabToEndIndex(int end) {
  const int k0 = currentStabilizationStateQuatsIndex_;
  Quaternion prev = k0 > 0 ? output_[size_t(k0 - 1)].stabilizationStateQuat : Quaternion();
  for (int k = k0; k <= end; ++k) {
    Quaternion h = horizonLevelQuatForIndex(k, timeLapse_);
    // q and -q are the same rotation, but opposite signs would cancel in the weighted sum of
    // horizonLevelOnlyForFrameIndex. h therefore takes the sign nearer to prev: after (0, 0, 0,
    // 1), the value (0, 0, 0, -1) is flipped.
    if ((prev - h).magnitude() > (prev + h).magnitude()) h = -h;
    prev = h;
    output_[size_t(k)].stabilizationStateQuat = h;
  }
  currentStabilizationStateQuatsIndex_ = end + 1;
}

void ZVZVMFFrameMetadata::coriFilter() {
  Quaternion prev, acc;
  int run = 0;
  for (auto& r : output_) {
    const Quaternion d = r.cori * prev.inverted();
    prev = r.cori;
    const float motion = d.toAxeAngle().w() * 180.0f / float(M_PI) * r.rateFactor;
    // With rateFactor 2, a step of 0.2 degrees counts as 0.4 and extends the still run, while 0.3
    // counts as 0.6 and ends it. From the fifth still frame in a row the step is left out and acc
    // holds; later motion builds on the held value.
    run = motion < 0.5f ? run + 1 : 0;
    if (run <= 4) acc = d * acc;
    r.coriFiltered = acc;
  }
}
