/*
 * Reads a photo entry's lens, group and number out of its name and can build the names of the
 * other members of its group. Creation stores the captured pieces; groupItemNameWithIndex puts
 * them together again with a different number.
 */
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraPhotoMediaNameZVS0059Strategy.h"

#include <cctype>
#include <cstdio>

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaPointOfView.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListComponents.h"

namespace {

const std::regex& folderPattern() {
  static const std::regex pattern("[0-9]{3}ZELVO");
  return pattern;
}

const std::regex& namePattern() {
  // Group 1 is the lens, 2 the group letters, 3 the number: GFAA0042.JPG gives "F", "AA" and
  // "0042".
  static const std::regex pattern(R"((?:G([FBPS])(?:([A-Z]{2})|(?:[_]{2}))([0-9]{4}))\.(?:JPG|ZVR))");
  return pattern;
}

}  // namespace

std::shared_ptr<const ZVCameraPhotoMediaNameZVS0059Strategy> ZVCameraPhotoMediaNameZVS0059Strategy::initWithComponents(
    const ZVCameraMediaListComponents& components) {
  std::smatch match;
  if (!matches(components, folderPattern(), namePattern(), match)) return nullptr;
  auto strategy = std::make_shared<ZVCameraPhotoMediaNameZVS0059Strategy>();
  strategy->fileName_ = *components.name;
  strategy->type_ = ZVCameraMediaTypePhoto;
  strategy->lowResolutionFileSize_ = kPhotoLowResolutionSize;
  strategy->fileId_ = group(match, 3);
  strategy->pointOfView_ = pointOfViewFromString(group(match, 1).value_or(""));
  // A name with "__" leaves this absent, and groupItemNameWithIndex then answers none.
  strategy->groupId_ = group(match, 2);
  return strategy;
}

std::optional<std::string> ZVCameraPhotoMediaNameZVS0059Strategy::groupItemNameWithIndex(uint64_t index) const {
  if (!groupId_ || !fileName_ || fileName_->empty()) return std::nullopt;
  char number[24];
  std::snprintf(number, sizeof number, "%04llu", static_cast<unsigned long long>(index));
  // For GFAA0042.JPG, index 43 gives GFAA0043.JPG.
  std::string name = fileName_->substr(0, 1) + pointOfViewStringFromValue(pointOfView_).value_or("") + *groupId_ +
                     number + "." + pathExtension(*fileName_);
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}
