/*
 * Runs one phase of PIN pairing as a request of its own to the camera's secure base URL. The
 * camera's identity is looked up first, then the URL is built, the certificate check is attached
 * and the request is sent. Each step that fails completes with an error and ends the run. The
 * reply handler maps transport failures to a pairing error and otherwise extracts the password
 * from the JSON object.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVPairToCameraCommand.h"

#include <string>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDictionaryCheck.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVRequestURLBuilder.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraCertificatePinStore.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// On the secure endpoint, not the control sender's base URL: this command builds its own request.
constexpr ZVControlForm kPairForm{.path = "/zvPair", .query = {"c", "pin", {"mode", "1"}}};

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_PairToCamera,
    .control = kPairForm,
};

// The cause may be null, in which case the pairing error simply carries no underlying error.
platform::ErrorPtr pairingError(const platform::ErrorPtr& underlying) {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodePairingError, std::nullopt, underlying);
}

}  // namespace

const ZVCommandDescription& ZVPairToCameraCommand::description() const { return kDescription; }

void ZVPairToCameraCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                              ZVCommandCompletionBlock completionBlock) {
  // The identity and the secure base URL both come from the sender, so nothing below can run
  // without one.
  if (!sender) {
    ZVRequestArguments().completeIfRefused(completionBlock, false);
    return;
  }
  const auto identity = ZVCameraCertificatePinStore::identityForMACAddress(sender->macAddress());
  if (!identity) {
    ZVCommandResponse::completeWithError(
        completionBlock, ZVSDKError::errorWithCode(ZVSDKErrorCodePairingError,
                                                   "the camera has no identity to verify its certificate against"));
    return;
  }
  // The values fill the open query names of kPairForm in order, and "mode" already has its own.
  // Phase 0 with PIN 4821 gives c=start, pin=4821 and mode=1; phase 1 differs only in c=finish.
  const ZVRequestArguments arguments{.query = {pairingPhase_ == 0 ? "start" : "finish", std::to_string(pinCode_)}};
  platform::ErrorPtr error;
  auto url = ZVRequestURLBuilder::url(sender->secureBaseURL(), kPairForm.path, kPairForm.query, arguments, &error);
  auto request = ZVControlCommandSender::requestWithURL(url);
  // A URL that could not be built shows up here as a missing request, and the builder's error
  // becomes the cause.
  if (!request) {
    ZVCommandResponse::completeWithError(completionBlock, pairingError(error));
    return;
  }
  // The check must be attached before sendRequest, which takes ownership of the request.
  request->setServerCertificateCheck(ZVCameraCertificatePinStore::certificateCheckForCamera(*identity));
  sender->sendRequest(std::move(request), [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr reply) {
    // The request goes out even when nobody waits for the outcome; only the reply handling is
    // skipped.
    if (!completionBlock) return;
    if (!reply || reply->error()) {
      // The sender's error wraps the URL error it got.
      const platform::ErrorPtr cause = reply && reply->error() ? reply->error()->underlyingError() : nullptr;
      completionBlock(ZVCommandResponse::commandResponseWithData(platform::Value(), pairingError(cause)));
      return;
    }
    if (!reply->data().dictionaryPtr()) {
      ZVCommandResponse::completeWithError(completionBlock, ZVDictionaryCheck::invalidResponseDataError(reply->data()));
      return;
    }
    const platform::Value* password = reply->data().find("password");
    completionBlock(ZVCommandResponse::commandResponseWithData(password ? *password : platform::Value(), nullptr));
  });
}
