/*
 * Builds the address of an item's telemetry track: controlURL fills "p" with the item's folder and
 * name, and the base class turns the result into a URL.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaTelemetryTrackURLCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaStoragePaths.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVControlForm kFirstCard{.path = "/zv/zvMediaMetadata",
                                   .query = {ZVQueryItemForm::filePath("p"), {"t", "tracks"}, {"trackNames", "telemetry"}}};
constexpr ZVControlForm kSecondCard{.path = "/zv/zvMediaMetadata2",
                                    .query = {ZVQueryItemForm::filePath("p"), {"t", "tracks"}, {"trackNames", "telemetry"}}};

// Without a legacy form, the base class refuses that transport before asking for a choice.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaGetTelemetryTrack,
    .control = kFirstCard,
};

}  // namespace

const ZVCommandDescription& ZVMediaTelemetryTrackURLCommand::description() const { return kDescription; }

std::optional<ZVMediaURLCommand::ControlChoice> ZVMediaTelemetryTrackURLCommand::controlURL(const ZVCameraMedia& media) const {
  auto arguments = filePathArguments(media);
  if (!arguments) return std::nullopt;
  // An item on the second card takes "/zv/zvMediaMetadata2"; the argument is the same for both
  // cards.
  return ControlChoice{&ZVMediaStoragePaths::forCard(media, kFirstCard, kSecondCard), std::move(*arguments)};
}
