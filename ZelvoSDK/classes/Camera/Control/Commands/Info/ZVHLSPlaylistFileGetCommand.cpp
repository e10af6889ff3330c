/*
 * Fetches the playlist over the legacy protocol and remembers the address it belongs to. The
 * address is worked out before the request is sent, travels inside the completion closure and is
 * stored under the mutex when the request completes. The caller's completion runs after that, so
 * it can already read playlistURL().
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVHLSPlaylistFileGetCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_HLSPlaylistFileGet,
    .legacy = ZVLegacyForm{.path = "/live/zodi.m3u8", .root = ZVLegacyRoot::Boss},
    .bleRefusal = "BLE HLS stream not supported.",
    .controlRefusal = "ZVControl HLS stream not supported.",
};

}  // namespace

const ZVCommandDescription& ZVHLSPlaylistFileGetCommand::description() const { return kDescription; }

std::optional<platform::URL> ZVHLSPlaylistFileGetCommand::playlistURL() const {
  std::lock_guard lock(mutex_);
  return playlistURL_;
}

void ZVHLSPlaylistFileGetCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                                 ZVCommandCompletionBlock completionBlock) {
  std::optional<platform::URL> playlist;
  if (sender) playlist = ZVLegacyCommandExecutor::url(*kDescription.legacy, {}, *sender, nullptr);
  // Weak, so a pending request does not keep the command alive. If the command has gone by then,
  // the address is dropped but the caller's completion still runs.
  std::weak_ptr<ZVHLSPlaylistFileGetCommand> weak = weak_from_this();
  ZVLegacyCommandExecutor::execute(kDescription, {}, sender,
                                   [weak, playlist, completionBlock = std::move(completionBlock)](
                                       ZVCommandResponsePtr response) {
                                     if (auto self = weak.lock()) {
                                       // Released at the end of this block: the completion may
                                       // call playlistURL(), which takes the same non-recursive
                                       // mutex.
                                       std::lock_guard lock(self->mutex_);
                                       self->playlistURL_ = playlist;
                                     }
                                     if (completionBlock) completionBlock(std::move(response));
                                   });
}
