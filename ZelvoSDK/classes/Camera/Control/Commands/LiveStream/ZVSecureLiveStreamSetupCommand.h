#pragma once
// Sets up the camera's own live stream to an "rtmps" URL, as the plain set-up does for "rtmp"
// (a plain URL here fails with SDK error 10 "Invalid/missing rtmps URL"). The certificates are
// the server's chain in order, its own certificate first: the camera is handed the issuers, one
// request each and in chain order, before the set-up; the server's own certificate is left out,
// as the server presents it itself in the handshake. A failed upload ends the command with its
// response and the set-up is not sent.

#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamSetupCommand.h"

class ZVSecureLiveStreamSetupCommand : public ZVLiveStreamSetupCommand {
 public:
  ZVSecureLiveStreamSetupCommand(std::optional<platform::URL> rtmpURL, uint64_t streamResolution, bool saveStream,
                                 std::vector<std::string> certificates)
      : ZVLiveStreamSetupCommand(std::move(rtmpURL), streamResolution, saveStream),
        certificates_(std::move(certificates)) {}

  const std::vector<std::string>& certificates() const { return certificates_; }
  const ZVCommandDescription& description() const override;

  void executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                   ZVCommandCompletionBlock completionBlock) override;

  // Uploads the certificates one request at a time, in order; the completion gets the first
  // failed upload's response, or the last one's.
  static void uploadCertificates(std::vector<std::string> certificates,
                                 const std::shared_ptr<ZVBLECommandSender>& commandSender,
                                 ZVCommandCompletionBlock completionBlock);

 private:
  std::vector<std::string> certificates_;
};
