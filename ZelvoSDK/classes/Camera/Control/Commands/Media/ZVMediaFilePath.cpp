/*
 * Turns an item's folder and name into the one query value that file requests carry, or into a
 * refusal. A missing item is refused first; then each name is checked and escaped on its own.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaFilePath.h"

#include "ZelvoSDK/classes/Models/Values/ZVMediaFileName.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/net/PercentEncoding.h"

// Stricter than path(): a "/" rules the name out here, while path() accepts it and escapes it.
bool ZVMediaFilePath::isSafeName(std::string_view name) {
  return ZVMediaFileName::isUsable(name) && name.find('/') == std::string_view::npos;
}

std::optional<std::string> ZVMediaFilePath::path(const std::optional<std::string>& folder,
                                                 const std::optional<std::string>& name) {
  if (!folder || !name || !ZVMediaFileName::isUsable(*folder) || !ZVMediaFileName::isUsable(*name)) return std::nullopt;
  // Escaping the parts before joining them leaves one bare "/", the separator: folder "100ZV" and
  // name "a b/c.MP4" give "100ZV/a%20b%2Fc.MP4".
  const auto encodedFolder = platform::percentEncode(*folder, platform::URLCharacterSet::unreserved());
  const auto encodedName = platform::percentEncode(*name, platform::URLCharacterSet::unreserved());
  if (!encodedFolder || !encodedName) return std::nullopt;
  return *encodedFolder + "/" + *encodedName;
}

platform::ErrorPtr ZVMediaFilePath::unsafeNameError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter,
                                   std::string("media folder or file name not usable in a request"));
}

ZVRequestArguments ZVMediaFilePath::requestArguments(const ZVCameraMediaPtr& media) {
  if (!media) {
    return ZVRequestArguments::refused(
        ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, std::string("media must be not nil")));
  }
  auto filePath = path(media->folder, media->name);
  if (!filePath) return ZVRequestArguments::refused(unsafeNameError());
  return {.query = {std::move(filePath)}};
}
