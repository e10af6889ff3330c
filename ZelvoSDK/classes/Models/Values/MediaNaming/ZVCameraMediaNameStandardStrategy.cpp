/*
 * Recognizes a media-list entry by its folder and file name and turns the pieces of the name into
 * the values the base class hands out. initWithComponents matches both patterns first, then fills
 * the strategy from the captured groups; groupItemNameWithIndex later rebuilds a member name from
 * the stored group id and file name.
 */
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameStandardStrategy.h"

#include <cstdio>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListComponents.h"

namespace {

const std::regex& folderPattern() {
  static const std::regex pattern("[0-9]{3}ZELVO");
  return pattern;
}

const std::regex& namePattern() {
  // Group 1 is the chapter, group 2 the photo group, group 3 the number: ZV010042.MP4 gives "01"
  // and "0042", G0010042.JPG gives "001" and "0042", and ZELV0042.JPG only "0042".
  static const std::regex pattern(R"((?:ZELV|ZV([0-9]{2})|G([0-9]{3}))([0-9]{4})\.[A-Z0-9]{3})");
  return pattern;
}

}  // namespace

std::shared_ptr<const ZVCameraMediaNameStandardStrategy> ZVCameraMediaNameStandardStrategy::initWithComponents(
    const ZVCameraMediaListComponents& components) {
  std::smatch match;
  if (!matches(components, folderPattern(), namePattern(), match)) return nullptr;
  auto strategy = std::make_shared<ZVCameraMediaNameStandardStrategy>();
  const std::string& name = *components.name;
  strategy->fileName_ = name;
  const bool video = isMP4(name);
  if (video) {
    strategy->type_ = ZVCameraMediaTypeVideo;
  } else {
    strategy->type_ = ZVCameraMediaTypePhoto;
    strategy->lowResolutionFileSize_ = kPhotoLowResolutionSize;
  }
  strategy->fileId_ = group(match, 3);
  if (auto chapter = group(match, 1)) {
    strategy->chapter_ = std::move(chapter);
  } else if (auto groupId = group(match, 2)) {
    strategy->groupId_ = std::move(groupId);
  } else if (video) {
    // A ZELV video has no chapter digits, so it counts as chapter "00".
    strategy->chapter_ = "00";
  } else {
    return strategy;
  }
  if (video) {
    strategy->thumbnailFileName_ = stem(name) + ".THM";
    if (const int64_t proxySize = derivativeSize(components, ZVCameraMediaKeyLRVSize); proxySize > 0) {
      strategy->lowResolutionFileName_ = stem(name) + ".LRV";
      strategy->lowResolutionFileSize_ = static_cast<uint64_t>(proxySize);
    }
  }
  return strategy;
}

std::optional<std::string> ZVCameraMediaNameStandardStrategy::groupItemNameWithIndex(uint64_t index) const {
  if (!fileName_ || fileName_->empty()) return std::nullopt;
  char number[48];
  // Group "001" and index 43 turn G0010042.JPG into G0010043.JPG; the buffer has room for two
  // 20-digit numbers.
  std::snprintf(number, sizeof number, "%03llu%04llu", static_cast<unsigned long long>(groupNumber(groupId_)),
                static_cast<unsigned long long>(index));
  return fileName_->substr(0, 1) + number + "." + pathExtension(*fileName_);
}
