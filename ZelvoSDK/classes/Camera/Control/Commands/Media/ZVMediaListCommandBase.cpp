#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListCommandBase.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListParserResult.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

void completeCancelled(const ZVCommandCompletionBlock& completion) {
  if (completion) completion(ZVCommandResponse::commandResponseWithData({}, nullptr));
}

}  // namespace

void ZVMediaListCommandBase::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                            ZVCommandCompletionBlock completionBlock) {
  const ZVCommandDescription& form = description();
  if (!form.legacy) {
    ZVCommandBase::refuseUnsupported(completionBlock, form.legacyRefusal);
    return;
  }
  if (!sender) {
    ZVRequestArguments{}.completeIfRefused(completionBlock, false);
    return;
  }
  const std::string identifier(form.identifier);
  if (cancelRequest_) {
    sender->cancelRequestWithCommandIdentifier(identifier);
    completeCancelled(completionBlock);
    return;
  }
  platform::ErrorPtr error;
  auto request = ZVLegacyCommandExecutor::request(*form.legacy, {}, *sender, &error);
  if (!request) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  request->setTimeoutInterval(kTimeout);
  sender->sendZVCommandRequest(std::move(request), identifier, parsing(std::move(completionBlock)));
}

void ZVMediaListCommandBase::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                               ZVCommandCompletionBlock completionBlock) {
  const ZVCommandDescription& form = description();
  if (!form.control) {
    ZVCommandBase::refuseUnsupported(completionBlock, form.controlRefusal);
    return;
  }
  if (!sender) {
    ZVRequestArguments{}.completeIfRefused(completionBlock, false);
    return;
  }
  const std::string identifier(form.identifier);
  if (cancelRequest_) {
    sender->cancelRequestWithCommandIdentifier(identifier);
    completeCancelled(completionBlock);
    return;
  }
  platform::ErrorPtr error;
  auto request = ZVControlCommandExecutor::request(*form.control, {}, *sender, &error);
  if (!request) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  sender->sendRequest(std::move(request), identifier, parsing(std::move(completionBlock)));
}

ZVCommandCompletionBlock ZVMediaListCommandBase::parsing(ZVCommandCompletionBlock completionBlock) const {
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
  if (response->error()) return ZVCommandResponse::commandResponseWithData({}, response->error());
  std::vector<ZVCameraMediaPtr> media;
  std::set<std::string> unsupportedFields;
  platform::ErrorPtr error;
  platform::Value data;
  if (!parser) {
    error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, std::string("no media list parser"));
  } else if (parser->mediaItemsFromJSON(response->data(), 0, media, &unsupportedFields, &error)) {
    data = platform::Value::object(
        std::make_shared<const ZVCameraMediaListParserResult>(std::move(media), std::move(unsupportedFields)));
  }
  return ZVCommandResponse::commandResponseWithData(std::move(data), error);
}
