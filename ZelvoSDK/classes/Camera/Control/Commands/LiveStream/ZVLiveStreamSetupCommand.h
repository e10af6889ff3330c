#pragma once
// Sets up the camera's own live stream to an "rtmp" URL (the scheme compared in lower case), in
// a window size (4 for 480 lines, 7 for 720, 12 for 1080) and, when saveStream is set, recorded
// to the card as well. A URL that is absent, empty or of another scheme fails at once with SDK
// error 10 and sends nothing. BLE only. The URL may carry the stream key: it is never logged.

#include <cstdint>
#include <optional>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDescribedCommand.h"
#include "platform/net/URL.h"

class ZVLiveStreamSetupCommand : public ZVDescribedCommand {
 public:
  ZVLiveStreamSetupCommand(std::optional<platform::URL> rtmpURL, uint64_t streamResolution, bool saveStream)
      : rtmpURL_(std::move(rtmpURL)), streamResolution_(streamResolution), saveStream_(saveStream) {}

  const std::optional<platform::URL>& rtmpURL() const { return rtmpURL_; }
  uint64_t streamResolution() const { return streamResolution_; }
  bool saveStream() const { return saveStream_; }
  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

 protected:
  // SDK error 10 with `message` unless the URL is present, not empty and of `scheme`.
  platform::ErrorPtr urlError(std::string_view scheme, std::string_view message) const;
  void sendSetupRequest(const std::shared_ptr<ZVBLECommandSender>& sender,
                        ZVCommandCompletionBlock completionBlock) const;

 private:
  std::optional<platform::URL> rtmpURL_;
  uint64_t streamResolution_;
  bool saveStream_;
};
