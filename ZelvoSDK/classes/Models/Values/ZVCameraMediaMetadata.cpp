/*
 * Builds the immutable metadata object from the camera's reply. The reply's fields are read and
 * given defaults first, then passed to the factory that takes plain values, which derives the
 * format level and sorts the tag moments. Both ways of making an object therefore end in the same
 * factory and keep the same rules.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaMetadata.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

namespace {

// The order is part of the result: a code's level is its position plus one, so "21" is 1 and "186"
// is 26. Inserting or moving a code renumbers those after it.
constexpr std::array<std::string_view, 26> kProfiles = {"21", "22", "30", "31", "32", "40", "41", "42", "50",
                                                        "51", "52", "60", "63", "66", "90", "93", "96", "120",
                                                        "123", "126", "150", "153", "156", "180", "183", "186"};

// Elements that are not numbers are dropped, numeric strings included, so the result can be
// shorter than the array.
std::vector<double> numbers(const std::optional<platform::Value>& array) {
  std::vector<double> values;
  if (!array || !array->arrayPtr()) return values;
  for (const platform::Value& value : *array->arrayPtr()) {
    if (value.isNumber()) values.push_back(value.toDouble());
  }
  return values;
}

}  // namespace

uint64_t ZVCameraMediaMetadata::videoFormatLevelForProfileString(const std::optional<std::string>& profile) {
  if (!profile) return 0;
  const auto it = std::find(kProfiles.begin(), kProfiles.end(), *profile);
  return it == kProfiles.end() ? 0 : static_cast<uint64_t>(it - kProfiles.begin()) + 1;
}

std::shared_ptr<const ZVCameraMediaMetadata> ZVCameraMediaMetadata::mediaMetadataWithDuration(
    double duration, std::optional<std::string> videoProfile, std::vector<double> tagMoments, int32_t tagCount,
    std::optional<std::string> gumi, uint64_t rotation, int64_t contentType, Size size) {
  auto metadata = std::make_shared<ZVCameraMediaMetadata>();
  metadata->duration_ = duration;
  // Must come before the next line, which moves the profile text away.
  metadata->videoFormatLevel_ = videoFormatLevelForProfileString(videoProfile);
  metadata->videoProfile_ = std::move(videoProfile);
  // Sorted here so that `tagMoments()` is ascending whatever order the caller or camera gave.
  std::sort(tagMoments.begin(), tagMoments.end());
  metadata->tagMoments_ = std::move(tagMoments);
  metadata->tagCount_ = tagCount;
  metadata->gumi_ = std::move(gumi);
  metadata->rotation_ = rotation;
  metadata->contentType_ = contentType;
  metadata->size_ = size;
  return metadata;
}

std::shared_ptr<const ZVCameraMediaMetadata> ZVCameraMediaMetadata::mediaMetadataFromResponseData(
    const platform::Value& data) {
  const auto duration = jsonStringForKey(&data, ZVCameraMediaKeyDurationSeconds);
  auto gumi = jsonStringForKey(&data, ZVCameraMediaKeyGumi);
  if (gumi == ZVCameraMediaMetadataGUMINotCalculated) gumi.reset();

  std::vector<double> tags;
  int32_t tagCount = 0;
  // With "hc" the count is the camera's own figure and is not checked against the array: "hc" of
  // "3" with two numbers in "hi" gives a count of 3 and two moments.
  if (const auto count = jsonStringForKey(&data, ZVCameraMediaOptionalPropertyHighlightCount)) {
    tags = numbers(jsonArrayForKey(&data, ZVCameraMediaOptionalPropertyHighlightTags));
    tagCount = static_cast<int32_t>(std::strtol(count->c_str(), nullptr, 10));
  } else {
    // Without "hc" the count follows from the moments: "tags" of [12, 5] gives 5 and 12 and a
    // count of 2.
    tags = numbers(jsonArrayForKey(&data, ZVCameraMediaKeyTaggedMoments));
    tagCount = static_cast<int32_t>(tags.size());
  }
  // A duration that is absent or doesn't start with a number becomes 0.
  return mediaMetadataWithDuration(duration ? std::strtod(duration->c_str(), nullptr) : 0,
                                   jsonStringForKey(&data, ZVCameraMediaKeyProfile), std::move(tags), tagCount,
                                   std::move(gumi), static_cast<uint64_t>(jsonInt32ForKey(&data, ZVCameraMediaKeyRotation)),
                                   jsonInt32ForKey(&data, ZVCameraMediaKeyContentType, -1),
                                   {jsonFloatForKey(&data, ZVCameraMediaKeyWidth), jsonFloatForKey(&data, ZVCameraMediaKeyHeight)});
}
