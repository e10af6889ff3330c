#pragma once
// Fetches the HLS playlist of a legacy camera from its accessory port, over the legacy protocol
// only. Once the request has completed, whatever its outcome, playlistURL() is the playlist's
// address, without the password item; the completion receives the playlist's raw bytes.

#include <mutex>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "platform/net/URL.h"

class ZVHLSPlaylistFileGetCommand : public ZVDescribedCommand, public std::enable_shared_from_this<ZVHLSPlaylistFileGetCommand> {
 public:
  // None until the request has completed. Any thread.
  std::optional<platform::URL> playlistURL() const;

  const ZVCommandDescription& description() const override;

  void executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) override;

 private:
  mutable std::mutex mutex_;
  std::optional<platform::URL> playlistURL_;
};
