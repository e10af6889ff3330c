/*
 * Addresses a photo's RAW companion by the item's folder and its own RAW file name, leaving the
 * base class to build the URL.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVRAWPhotoURLCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaStoragePaths.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// On the first card's path whichever card the item lies on.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_RAWPhotoURL,
    .control = ZVMediaStoragePaths::kFirstCardFile,
};

}  // namespace

const ZVCommandDescription& ZVRAWPhotoURLCommand::description() const { return kDescription; }

std::optional<ZVMediaURLCommand::ControlChoice> ZVRAWPhotoURLCommand::controlURL(const ZVCameraMedia& media) const {
  // The RAW name is separate from the item's main name; without one, the result is no URL.
  auto arguments = fileArguments(media, media.rawPhotoFileName);
  if (!arguments) return std::nullopt;
  return ControlChoice{&ZVMediaStoragePaths::kFirstCardFile, std::move(*arguments)};
}
