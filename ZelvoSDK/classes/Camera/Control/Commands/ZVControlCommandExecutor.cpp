/*
 * Builds the URL request of a control form and sends it with the serializer that matches the
 * form's reply type. The description overload only picks the form or refuses; the form overload
 * does the checks and the send. Both end in one completion path, and request() stays usable alone
 * because it touches neither the completion nor the reply settings.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDictionaryCheck.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVRequestURLBuilder.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"

void ZVControlCommandExecutor::execute(const ZVCommandDescription& description, const ZVRequestArguments& arguments,
                                       const std::shared_ptr<ZVControlCommandSender>& sender,
                                       ZVCommandCompletionBlock completion) {
  if (!description.control) {
    ZVCommandBase::refuseUnsupported(completion, description.controlRefusal);
    return;
  }
  execute(*description.control, arguments, sender, std::move(completion));
}

void ZVControlCommandExecutor::execute(const ZVControlForm& form, const ZVRequestArguments& arguments,
                                       const std::shared_ptr<ZVControlCommandSender>& sender,
                                       ZVCommandCompletionBlock completion) {
  // Guards the dereference of the sender below, and lets arguments with an error complete before a
  // URL is built from them.
  if (arguments.completeIfRefused(completion, sender != nullptr)) return;
  platform::ErrorPtr error;
  auto urlRequest = request(form, arguments, *sender, &error);
  if (error) {
    ZVCommandResponse::completeWithError(completion, error);
    return;
  }
  // Wrapped only after the request is built, so the errors above go straight to the caller's
  // completion, and before the move into sendRequest(), so the check sees the reply first.
  if (form.requiresDictionary) completion = ZVDictionaryCheck::requiringDictionary(std::move(completion));
  // Both branches are converted to the base pointer because the conditional needs one type.
  ZVHTTPResponseSerializerPtr serializer = form.reply == ZVControlReply::Data
                                               ? ZVHTTPResponseSerializerPtr(ZVURLHTTPResponseSerializer::serializer())
                                               : ZVHTTPResponseSerializerPtr(ZVURLJSONResponseSerializer::serializer());
  sender->sendRequest(std::move(urlRequest), std::move(serializer), std::nullopt, form.retryCount, form.retryInterval,
                      std::move(completion), nullptr);
}

std::optional<platform::URLRequest> ZVControlCommandExecutor::request(const ZVControlForm& form,
                                                                      const ZVRequestArguments& arguments,
                                                                      const ZVControlCommandSender& sender,
                                                                      platform::ErrorPtr* error) {
  const auto url = ZVRequestURLBuilder::url(sender.baseURL(), form.path, form.query, arguments, error);
  if (!url) return std::nullopt;
  auto request = ZVControlCommandSender::requestWithURL(url);
  // Only a value above zero is applied: 0 leaves the time-out that requestWithURL() gave the
  // request, while 2.5 replaces it with 2.5 seconds.
  if (request && form.timeout > 0) request->setTimeoutInterval(form.timeout);
  return request;
}
