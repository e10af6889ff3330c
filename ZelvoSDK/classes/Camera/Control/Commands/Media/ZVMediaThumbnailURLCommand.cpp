/*
 * Builds thumbnail addresses for both HTTP transports from the metadata endpoint and the item's
 * path alone, with no "t" item. Each override returns a form and its arguments, or nothing when
 * the item has no usable path.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaThumbnailURLCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaStoragePaths.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVControlForm kFirstCard{.path = "/zv/zvMediaMetadata", .query = {ZVQueryItemForm::filePath("p")}};
constexpr ZVControlForm kSecondCard{.path = "/zv/zvMediaMetadata2", .query = {ZVQueryItemForm::filePath("p")}};

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaThumbnailURL,
    .legacy = ZVLegacyForm{.path = "/zv/zvMediaMetadata", .root = ZVLegacyRoot::Boss,
                           .query = {ZVQueryItemForm::filePath("p")}},
    .control = kFirstCard,
};

}  // namespace

const ZVCommandDescription& ZVMediaThumbnailURLCommand::description() const { return kDescription; }

std::optional<ZVMediaURLCommand::LegacyChoice> ZVMediaThumbnailURLCommand::legacyURL(const ZVCameraMedia& media) const {
  auto arguments = filePathArguments(media);
  if (!arguments) return std::nullopt;
  // Points at the form inside the constant description, which outlives the choice; the dereference
  // relies on kDescription keeping its legacy form.
  return LegacyChoice{&*kDescription.legacy, std::move(*arguments)};
}

std::optional<ZVMediaURLCommand::ControlChoice> ZVMediaThumbnailURLCommand::controlURL(const ZVCameraMedia& media) const {
  auto arguments = filePathArguments(media);
  if (!arguments) return std::nullopt;
  // Only the control transport tells the cards apart; the legacy form is the same for either.
  return ControlChoice{&ZVMediaStoragePaths::forCard(media, kFirstCard, kSecondCard), std::move(*arguments)};
}
