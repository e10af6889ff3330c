/*
 * Reads a video entry's kind, lens, chapter or group, and number out of its name, and settles
 * which companion files go with it. The thumbnail name follows from the file name alone, while the
 * low-resolution name also depends on which derivative sizes the entry lists.
 */
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraVideoMediaNameZVS0059Strategy.h"

#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaPointOfView.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListComponents.h"

namespace {

const std::regex& folderPattern() {
  static const std::regex pattern("[0-9]{3}ZELVO");
  return pattern;
}

const std::regex& namePattern() {
  // Group 1 is the second G, 2 the lens, 3 the group letters, 4 the chapter, 5 the number:
  // GX010042.MP4 sets only 4 to "01" and 5 to "0042".
  static const std::regex pattern(R"((?:G(?:(G)|([FBS])|(?:[XHML]))(?:([A-Z]{2})|([0-9]{2}))([0-9]{4}))\.(?:MP4|360))");
  return pattern;
}

}  // namespace

std::shared_ptr<const ZVCameraVideoMediaNameZVS0059Strategy> ZVCameraVideoMediaNameZVS0059Strategy::initWithComponents(
    const ZVCameraMediaListComponents& components) {
  std::smatch match;
  if (!matches(components, folderPattern(), namePattern(), match)) return nullptr;
  auto strategy = std::make_shared<ZVCameraVideoMediaNameZVS0059Strategy>();
  const std::string& name = *components.name;
  strategy->fileName_ = name;
  strategy->type_ = ZVCameraMediaTypeVideo;
  strategy->pointOfView_ = ZVCameraMediaPointOfViewP;
  strategy->fileId_ = group(match, 5);
  if (group(match, 1)) strategy->type_ = ZVCameraMediaTypeVideoNewNaming;
  // Names with G, X, H, M or L in second place keep the lens P set above.
  if (auto lens = group(match, 2)) strategy->pointOfView_ = pointOfViewFromString(*lens);
  if (auto chapter = group(match, 4)) {
    strategy->chapter_ = std::move(chapter);
  } else if (auto groupId = group(match, 3)) {
    strategy->groupId_ = std::move(groupId);
  }
  strategy->thumbnailFileName_ = stem(name) + ".THM";

  // The six characters after the scheme's two letters name the derivatives.
  const std::string derivativeName = name.substr(2, 6);
  // The first positive size decides: GX010042.MP4 gets GX010042.LRV, else GL010042.LRV, else
  // GM010042.MRV, and with none of them no low-resolution file.
  if (const int64_t proxy = derivativeSize(components, ZVCameraMediaKeyLRVSize); proxy >= 1) {
    strategy->lowResolutionFileName_ = deletingPathExtension(name) + ".LRV";
    strategy->lowResolutionFileSize_ = static_cast<uint64_t>(proxy);
  } else if (const int64_t low = derivativeSize(components, ZVCameraMediaKeyLRVSize_ZVS0059); low > 0) {
    strategy->lowResolutionFileName_ = "GL" + derivativeName + ".LRV";
    strategy->lowResolutionFileSize_ = static_cast<uint64_t>(low);
  } else if (const int64_t medium = derivativeSize(components, ZVCameraMediaKeyMRVSize); medium > 0) {
    strategy->lowResolutionFileName_ = "GM" + derivativeName + ".MRV";
    strategy->lowResolutionFileSize_ = static_cast<uint64_t>(medium);
  }
  return strategy;
}

// Even GXAA0042.MP4, whose groupId is "AA", has no member names.
std::optional<std::string> ZVCameraVideoMediaNameZVS0059Strategy::groupItemNameWithIndex(uint64_t) const {
  return std::nullopt;
}
