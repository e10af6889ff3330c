/*
 * Carries one command's HTTP exchange from request to command response. The single static function
 * keeps no state: it either refuses on the spot or gives the client two closures, one for each
 * outcome. Each closure holds its own copy of the completion block, so nothing of the caller's has
 * to outlive the call.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCommandTransport.h"

#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPRedaction.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

void ZVHTTPCommandTransport::send(const std::shared_ptr<ZVHTTPClient>& client,
                                  std::optional<platform::URLRequest> request,
                                  ZVHTTPResponseSerializerPtr responseSerializer, std::optional<std::string> identifier,
                                  uint64_t retryCount, double retryInterval, ZVCommandCompletionBlock completionBlock,
                                  ZVHTTPClientProgressBlock uploadProgressBlock) {
  // The client ignores an absent request without calling either closure, so this must be caught
  // before the hand-over. With both missing, the message names the client.
  if (!client || !request) {
    // Nothing would ever answer: say so now rather than leave the command waiting.
    ZVCommandResponse::completeWithError(
        completionBlock,
        ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, client ? "No request to send" : "No HTTP client"));
    return;
  }
  client->sendRequest(
      std::move(request), std::move(responseSerializer), std::move(identifier),
      [completionBlock](const std::shared_ptr<ZVHTTPClient>&, const platform::Value& object) {
        if (completionBlock) completionBlock(ZVCommandResponse::commandResponseWithData(object, nullptr));
      },
      [completionBlock](const std::shared_ptr<ZVHTTPClient>&, const platform::ErrorPtr& error) {
        // The description can contain the failing URL, password item included, so it is logged
        // only in its masked form.
        ZVLOG(ZVLOG_ZelvoSDK_WiFi_Command_Sender, ZVSDKLogLevelError, "error: %s",
              ZVRedactedErrorDescription(error).c_str());
        ZVCommandResponse::completeWithError(completionBlock, ZVSDKError::errorWithNetworkError(error));
      },
      retryCount, retryInterval, std::move(uploadProgressBlock));
}
