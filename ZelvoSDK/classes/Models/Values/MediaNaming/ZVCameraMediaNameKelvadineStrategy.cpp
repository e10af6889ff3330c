/*
 * Reads a media list entry of the dual-lens scheme into its file id, chapter or group, lens and
 * companion file names, and builds the names of other items in a group. initWithComponents first
 * checks folder and name with the patterns, then fills a new strategy from the captured parts and
 * returns it as const.
 */
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameKelvadineStrategy.h"

#include <cstdio>

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaPointOfView.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListComponents.h"

namespace {

const std::regex& folderPattern() {
  static const std::regex pattern("[0-9]{3}(?:GFRNT|GBACK)");
  return pattern;
}

const std::regex& namePattern() {
  // Capture 1 is two digits, capture 2 two letters, capture 3 the file number. "GF010123.MP4"
  // gives "01", nothing and "0123"; "ZVFR0123.MP4" sets only capture 3.
  static const std::regex pattern(R"((?:ZVFR|ZVBK|G[FB](?:([0-9]{2})|([A-Z]{2})))([0-9]{4})\.[A-Z0-9]{3})");
  return pattern;
}

bool startsWith(const std::string& name, std::string_view prefix) { return name.rfind(prefix, 0) == 0; }

}  // namespace

std::shared_ptr<const ZVCameraMediaNameKelvadineStrategy> ZVCameraMediaNameKelvadineStrategy::initWithComponents(
    const ZVCameraMediaListComponents& components) {
  std::smatch match;
  if (!matches(components, folderPattern(), namePattern(), match)) return nullptr;
  auto strategy = std::make_shared<ZVCameraMediaNameKelvadineStrategy>();
  const std::string& name = *components.name;
  strategy->fileName_ = name;
  const bool video = isMP4(name);
  strategy->type_ = video ? ZVCameraMediaTypeVideo : ZVCameraMediaTypePhoto;
  if (!video) strategy->lowResolutionFileSize_ = kPhotoLowResolutionSize;
  strategy->fileId_ = group(match, 3);
  // The two digits are a group in a photo name but a chapter in a video name. "GB020034.JPG" has
  // group "02", "GF010123.MP4" chapter "01", and "ZVFR0123.MP4", with neither capture, chapter
  // "00".
  if (!video) {
    strategy->groupId_ = group(match, 1);
  } else if (auto chapter = group(match, 1)) {
    strategy->chapter_ = std::move(chapter);
  } else if (auto groupId = group(match, 2)) {
    strategy->groupId_ = std::move(groupId);
  } else {
    strategy->chapter_ = "00";
  }

  // The lens comes from the name alone; the folder is not compared with it.
  if (startsWith(name, "ZVFR") || startsWith(name, "GF")) {
    strategy->pointOfView_ = ZVCameraMediaPointOfViewFront;
  } else if (startsWith(name, "ZVBK") || startsWith(name, "GB")) {
    strategy->pointOfView_ = ZVCameraMediaPointOfViewBack;
  }
  if (video && strategy->pointOfView_ == ZVCameraMediaPointOfViewBack) {
    strategy->thumbnailFileName_ = stem(name) + ".THM";
    strategy->audioFileName_ = stem(name) + ".WAV";
  }
  if (video) {
    // The proxy is named only when the entry reports a positive size, which also keeps a negative
    // one out of the unsigned cast.
    if (const int64_t proxySize = derivativeSize(components, ZVCameraMediaKeyLRVSize); proxySize > 0) {
      strategy->lowResolutionFileName_ = stem(name) + ".LRV";
      strategy->lowResolutionFileSize_ = static_cast<uint64_t>(proxySize);
    }
  }
  return strategy;
}

std::optional<std::string> ZVCameraMediaNameKelvadineStrategy::groupItemNameWithIndex(uint64_t index) const {
  if (!fileName_ || fileName_->size() < 2) return std::nullopt;
  char number[48];
  // The widths are minimums, so larger numbers grow longer. Group "02" and index 34 turn
  // "GB020001.JPG" into "GB020034.JPG".
  std::snprintf(number, sizeof number, "%02llu%04llu", static_cast<unsigned long long>(groupNumber(groupId_)),
                static_cast<unsigned long long>(index));
  return fileName_->substr(0, 2) + number + "." + pathExtension(*fileName_);
}
