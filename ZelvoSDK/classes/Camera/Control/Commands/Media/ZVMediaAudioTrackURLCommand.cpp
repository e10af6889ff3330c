/*
 * Builds the address of an item's audio track from its file path. Two forms, alike but for the
 * endpoint, stand for the two cards, and the item decides between them.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaAudioTrackURLCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaStoragePaths.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

// Both forms leave only "p" open, so the same arguments fit either card.
constexpr ZVControlForm kFirstCard{.path = "/zv/zvMediaMetadata",
                                   .query = {ZVQueryItemForm::filePath("p"), {"t", "tracks"}, {"trackNames", "audio"}}};
constexpr ZVControlForm kSecondCard{.path = "/zv/zvMediaMetadata2",
                                    .query = {ZVQueryItemForm::filePath("p"), {"t", "tracks"}, {"trackNames", "audio"}}};

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaGetAudioTrack,
    .control = kFirstCard,
};

}  // namespace

const ZVCommandDescription& ZVMediaAudioTrackURLCommand::description() const { return kDescription; }

std::optional<ZVMediaURLCommand::ControlChoice> ZVMediaAudioTrackURLCommand::controlURL(const ZVCameraMedia& media) const {
  auto arguments = filePathArguments(media);
  if (!arguments) return std::nullopt;
  // The choice holds a pointer to the form, which stays valid because both forms are constants
  // with static lifetime.
  return ControlChoice{&ZVMediaStoragePaths::forCard(media, kFirstCard, kSecondCard), std::move(*arguments)};
}
