/*
 * Builds the address of an item's main file for either HTTP transport. Both start from the same
 * folder and name arguments; the legacy address has one fixed path, while the control address
 * follows the item's card.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaHighResolutionURLCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaStoragePaths.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaHighResolutionURL,
    .legacy = ZVLegacyForm{.path = "/videos/DCIM/{}/{}", .root = ZVLegacyRoot::Boss},
    .control = ZVMediaStoragePaths::kFirstCardFile,
};

}  // namespace

const ZVCommandDescription& ZVMediaHighResolutionURLCommand::description() const { return kDescription; }

std::optional<ZVMediaURLCommand::LegacyChoice> ZVMediaHighResolutionURLCommand::legacyURL(
    const ZVCameraMedia& media) const {
  auto arguments = fileArguments(media, media.name);
  if (!arguments) return std::nullopt;
  // Points into the constant description above, which lives as long as the program and has its
  // legacy form set.
  return LegacyChoice{&*kDescription.legacy, std::move(*arguments)};
}

std::optional<ZVMediaURLCommand::ControlChoice> ZVMediaHighResolutionURLCommand::controlURL(
    const ZVCameraMedia& media) const {
  auto arguments = fileArguments(media, media.name);
  if (!arguments) return std::nullopt;
  // The form is chosen by the item, not taken from the description, which names the first card's
  // alone.
  return ControlChoice{&ZVMediaStoragePaths::file(media), std::move(*arguments)};
}
