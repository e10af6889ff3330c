#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaFilePath.h"

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

bool ZVMediaFilePath::isSafeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name) {
    if (c == '/' || c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::optional<std::string> ZVMediaFilePath::path(const std::optional<std::string>& folder,
                                                 const std::optional<std::string>& name) {
  if (!folder || !name || !isSafeName(*folder) || !isSafeName(*name)) return std::nullopt;
  return *folder + "/" + *name;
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
