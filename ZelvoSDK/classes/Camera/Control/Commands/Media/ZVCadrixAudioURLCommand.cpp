/*
 * Builds the address of an item's audio file over the HTTP control API, from the item's folder and
 * its audioFileName.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVCadrixAudioURLCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaStoragePaths.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// On the first card's path whichever card the item lies on.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_CadrixAudioURL,
    .control = ZVMediaStoragePaths::kFirstCardFile,
};

}  // namespace

const ZVCommandDescription& ZVCadrixAudioURLCommand::description() const { return kDescription; }

std::optional<ZVMediaURLCommand::ControlChoice> ZVCadrixAudioURLCommand::controlURL(const ZVCameraMedia& media) const {
  // audioFileName stands where the main file's name would; when no arguments come back, there is
  // no address to give.
  auto arguments = fileArguments(media, media.audioFileName);
  if (!arguments) return std::nullopt;
  return ControlChoice{&ZVMediaStoragePaths::kFirstCardFile, std::move(*arguments)};
}
