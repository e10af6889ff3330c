/*
 * Sends or cancels the media list request and parses its reply, in one shared routine for both
 * HTTP transports. Each execute method picks its transport's form and refusal text and wraps the
 * completion in the parsing step; a cancel command keeps the bare completion, as its empty
 * response holds no list. The reply's handler shares ownership of the parser, so it does not need
 * the command to be alive when the reply comes.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListCommandBase.h"

#include <type_traits>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListParserResult.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// Both transports: the cancel form only cancels; otherwise the form's request, 45 seconds, under
// the identifier.
template <class Sender, class Form>
void executeList(const std::shared_ptr<Sender>& sender, const std::optional<Form>& form, std::string_view refusal,
                 std::string_view identifierText, bool cancelRequest, ZVCommandCompletionBlock completion) {
  // A command without a form for this transport is refused as unsupported before the sender is
  // looked at.
  if (!form) {
    ZVCommandBase::refuseUnsupported(completion, refusal);
    return;
  }
  // Empty arguments carry no refusal of their own, so this ends the command only when there is no
  // sender; the code below dereferences it.
  if (ZVRequestArguments{}.completeIfRefused(completion, sender != nullptr)) return;
  const std::string identifier(identifierText);
  if (cancelRequest) {
    // The identifier is the only link to the request being cancelled, so the cancel and the send
    // below have to use the same one.
    sender->cancelRequestWithCommandIdentifier(identifier);
    if (completion) completion(ZVCommandResponse::commandResponseWithData({}, nullptr));
    return;
  }
  platform::ErrorPtr error;
  std::optional<platform::URLRequest> request;
  // The two transports differ in request builder and send method; "if constexpr" keeps the branch
  // that does not fit the sender's type from being instantiated.
  if constexpr (std::is_same_v<Sender, ZVLegacyCommandSender>) {
    request = ZVLegacyCommandExecutor::request(*form, {}, *sender, &error);
  } else {
    request = ZVControlCommandExecutor::request(*form, {}, *sender, &error);
  }
  if (!request) {
    ZVCommandResponse::completeWithError(completion, error);
    return;
  }
  // Set on the finished request, so the 45 seconds hold whatever timeout the form gave.
  request->setTimeoutInterval(ZVMediaListCommandBase::kTimeout);
  if constexpr (std::is_same_v<Sender, ZVLegacyCommandSender>) {
    sender->sendZVCommandRequest(std::move(request), identifier, std::move(completion));
  } else {
    sender->sendRequest(std::move(request), identifier, std::move(completion));
  }
}

}  // namespace

void ZVMediaListCommandBase::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                            ZVCommandCompletionBlock completionBlock) {
  executeList(sender, description().legacy, description().legacyRefusal, description().identifier, cancelRequest_,
              cancelRequest_ ? std::move(completionBlock) : parsing(std::move(completionBlock)));
}

void ZVMediaListCommandBase::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                               ZVCommandCompletionBlock completionBlock) {
  executeList(sender, description().control, description().controlRefusal, description().identifier, cancelRequest_,
              cancelRequest_ ? std::move(completionBlock) : parsing(std::move(completionBlock)));
}

ZVCommandCompletionBlock ZVMediaListCommandBase::parsing(ZVCommandCompletionBlock completionBlock) const {
  // A null completion stays null, so the later tests for one still work; a wrapper around it would
  // pass them and then call an empty block.
  if (!completionBlock) return nullptr;
  return [parser = parser_, completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) {
    completionBlock(parsedMediaListResponse(response, parser));
  };
}

ZVCommandResponsePtr ZVMediaListCommandBase::parsedMediaListResponseForResponse(
    const ZVCommandResponsePtr& response) const {
  return parsedMediaListResponse(response, parser_);
}

ZVCommandResponsePtr ZVMediaListCommandBase::parsedMediaListResponse(const ZVCommandResponsePtr& response,
                                                                     const ZVCameraMediaListParserPtr& parser) {
  // The response must not be null. A transport error is passed on without the data, and the parser
  // is not run.
  if (response->error()) return ZVCommandResponse::commandResponseWithData({}, response->error());
  std::vector<ZVCameraMediaPtr> media;
  std::set<std::string> unsupportedFields;
  platform::ErrorPtr error;
  platform::Value data;
  // Data is filled only when the parser succeeds; with no parser, or one that returns false, it
  // stays empty and the response carries the error set by then.
  if (!parser) {
    error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, std::string("no media list parser"));
  } else if (parser->mediaItemsFromJSON(response->data(), 0, media, &unsupportedFields, &error)) {
    data = platform::Value::object(
        std::make_shared<const ZVCameraMediaListParserResult>(std::move(media), std::move(unsupportedFields)));
  }
  return ZVCommandResponse::commandResponseWithData(std::move(data), error);
}
