/*
 * Hands the camera the issuer certificates one by one over BLE, then sends the same set-up request
 * as the plain command, each step started from the reply to the one before. The completion travels
 * along that chain: a bad URL or a failed upload calls it early, otherwise it goes out with the
 * set-up.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVSecureLiveStreamSetupCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/LiveStream/ZVLiveStreamCommandRequestBuilder.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SecureLiveStreamSetup,
    .ble = ZVLiveStreamCommandRequestBuilder::kForm,
};

}  // namespace

const ZVCommandDescription& ZVSecureLiveStreamSetupCommand::description() const { return kDescription; }

void ZVSecureLiveStreamSetupCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                                 ZVCommandCompletionBlock completionBlock) {
  if (auto error = urlError("rtmps", "Invalid/missing rtmps URL")) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  // With no certificate, or the server's own alone, there is no issuer to upload and the set-up
  // goes out at once.
  if (certificates_.size() < 2) {
    sendSetupRequest(sender, std::move(completionBlock));
    return;
  }
  // Three certificates {server, A, B} leave {A, B}; the size check above keeps begin() + 1 within
  // range.
  std::vector<std::string> issuers(certificates_.begin() + 1, certificates_.end());
  // The set-up goes out from the last upload's reply, which may come after this object is gone:
  // a copy of the command goes along.
  auto self = std::make_shared<const ZVSecureLiveStreamSetupCommand>(*this);
  uploadCertificates(
      std::move(issuers), sender,
      [self, sender, completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) mutable {
        if (response && response->error()) {
          if (completionBlock) completionBlock(std::move(response));
          return;
        }
        self->sendSetupRequest(sender, std::move(completionBlock));
      });
}

void ZVSecureLiveStreamSetupCommand::uploadCertificates(std::vector<std::string> certificates,
                                                        const std::shared_ptr<ZVBLECommandSender>& commandSender,
                                                        ZVCommandCompletionBlock completionBlock) {
  // An empty list counts as success: the completion gets a fresh response, so the caller goes on
  // as after a real upload.
  if (certificates.empty()) {
    if (completionBlock) completionBlock(std::make_shared<ZVCommandResponse>());
    return;
  }
  const std::string first = certificates.front();
  certificates.erase(certificates.begin());
  auto request = commandSender
                     ? ZVLiveStreamCommandRequestBuilder::liveStreamUploadCertificateRequest(first, *commandSender)
                     : nullptr;
  ZVLiveStreamCommandRequestBuilder::send(
      std::move(request), commandSender,
      [rest = std::move(certificates), commandSender,
       completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) mutable {
        // With {A, B}, A's reply finds B in rest and starts the next round; B's reply finds rest
        // empty and goes to the completion. An error on A ends the chain there and B is not sent.
        if ((response && response->error()) || rest.empty()) {
          if (completionBlock) completionBlock(std::move(response));
          return;
        }
        uploadCertificates(std::move(rest), commandSender, std::move(completionBlock));
      });
}
