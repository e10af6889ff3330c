#pragma once
// What the camera's metadata reply says about one media item: duration, video profile and its
// format level, tag moments (ascending) and count, the camera's 32-character content hash (none
// while the camera has not computed it), rotation, content type (-1 when absent) and frame size.
// An immutable value: any thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

class ZVCameraMediaMetadata {
 public:
  struct Size {
    double width = 0;
    double height = 0;
  };

  // From the metadata command's JSON object; a value of the wrong type counts as absent.
  static std::shared_ptr<const ZVCameraMediaMetadata> mediaMetadataFromResponseData(const platform::Value& data);
  static std::shared_ptr<const ZVCameraMediaMetadata> mediaMetadataWithDuration(
      double duration, std::optional<std::string> videoProfile, std::vector<double> tagMoments, int32_t tagCount,
      std::optional<std::string> gumi, uint64_t rotation, int64_t contentType, Size size);
  // 1 to 26 for the listed profile codes ("52" is 11); 0 for an absent or unlisted one.
  static uint64_t videoFormatLevelForProfileString(const std::optional<std::string>& profile);

  double duration() const { return duration_; }
  int32_t tagCount() const { return tagCount_; }
  const std::optional<std::string>& videoProfile() const { return videoProfile_; }
  uint64_t videoFormatLevel() const { return videoFormatLevel_; }
  const std::vector<double>& tagMoments() const { return tagMoments_; }
  const std::optional<std::string>& gumi() const { return gumi_; }
  uint64_t rotation() const { return rotation_; }
  int64_t contentType() const { return contentType_; }
  Size size() const { return size_; }

 private:
  double duration_ = 0;
  int32_t tagCount_ = 0;
  std::optional<std::string> videoProfile_;
  uint64_t videoFormatLevel_ = 0;
  std::vector<double> tagMoments_;
  std::optional<std::string> gumi_;
  uint64_t rotation_ = 0;
  int64_t contentType_ = -1;
  Size size_;
};
