#pragma once
// The older text stabilization file, and the same lookup over a director track's stabilization
// array: one orientation sample per video frame, looked up by frame index. The text is UTF-8,
// one "time,x,y,z,w" line per sample (time in nanoseconds); other lines are skipped. Read only;
// one thread at a time; copies are deep.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "OmniraKit/AssetProviders/DirectorTrack/ZVSphericalTimestampedQuaternion.h"
#include "platform/media/Time.h"

class ZVOldSphericalStabilizationParser {
 public:
  using Samples = std::vector<std::shared_ptr<ZVSphericalTimestampedQuaternion>>;

  // Null for a missing file or text that is not UTF-8.
  static std::shared_ptr<ZVOldSphericalStabilizationParser> initWithFilePath(const std::filesystem::path& path);
  static std::shared_ptr<ZVOldSphericalStabilizationParser> initWithText(std::string_view text);
  // Keeps a copy of the array (the samples are shared).
  static std::shared_ptr<ZVOldSphericalStabilizationParser> initWithStabilizationArray(const Samples& samples);

  // The sample of the frame at time + offset, the index clamped to the array; null for an empty
  // array or a frame rate of 0. The sample itself, not a copy.
  std::shared_ptr<ZVSphericalTimestampedQuaternion> quaternionForTime(platform::media::Time time,
                                                                      platform::media::Time offset,
                                                                      float videoFrameRate) const;

  const Samples& stabilizationArray() const { return stabilizationArray_; }
  void setStabilizationArray(Samples samples) { stabilizationArray_ = std::move(samples); }
  int64_t duration() const { return duration_; }
  void setDuration(int64_t duration) { duration_ = duration; }
  std::shared_ptr<ZVOldSphericalStabilizationParser> copy() const;

 private:
  Samples stabilizationArray_;
  int64_t duration_ = 0;
};
