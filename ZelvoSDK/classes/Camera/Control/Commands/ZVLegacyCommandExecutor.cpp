/*
 * Sends a command over legacy HTTP in three steps: the URL is built from form and arguments, the
 * sender makes a request of it, and the reply style of the form picks the send call. A failure
 * before sending goes to the completion as an error and nothing is sent.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDictionaryCheck.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVRequestURLBuilder.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"

void ZVLegacyCommandExecutor::execute(const ZVCommandDescription& description, const ZVRequestArguments& arguments,
                                      const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completion) {
  if (!description.legacy) {
    ZVCommandBase::refuseUnsupported(completion, description.legacyRefusal);
    return;
  }
  execute(*description.legacy, arguments, sender, std::move(completion));
}

void ZVLegacyCommandExecutor::execute(const ZVLegacyForm& form, const ZVRequestArguments& arguments,
                                      const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                      ZVCommandCompletionBlock completion) {
  // Must come before *sender is dereferenced below; the flag tells the check whether there is a
  // sender at all.
  if (arguments.completeIfRefused(completion, sender != nullptr)) return;
  platform::ErrorPtr error;
  auto legacyRequest = request(form, arguments, *sender, &error);
  if (error) {
    ZVCommandResponse::completeWithError(completion, error);
    return;
  }
  // Wrapped before the branch, so the check applies to both ways of sending.
  if (form.requiresDictionary) completion = ZVDictionaryCheck::requiringDictionary(std::move(completion));
  // Only the raw send takes the retry count and interval of the form; for a JSON reply they have
  // no effect.
  if (form.reply == ZVLegacyReply::JSON) {
    sender->sendZVCommandRequest(std::move(legacyRequest), std::move(completion));
  } else {
    sender->sendLegacyRequest(std::move(legacyRequest), form.retryCount, form.retryInterval, std::move(completion));
  }
}

std::optional<platform::URL> ZVLegacyCommandExecutor::url(const ZVLegacyForm& form, const ZVRequestArguments& arguments,
                                                          const ZVLegacyCommandSender& sender,
                                                          platform::ErrorPtr* error) {
  const auto root = form.root == ZVLegacyRoot::Boss ? sender.bossURL() : sender.baseURL();
  if (!form.parameter) return ZVRequestURLBuilder::url(root, form.path, form.query, arguments, error);
  ZVRequestArguments withParameter = arguments;
  // A parameter fixed in the form replaces the bytes of the execution, on a copy because the
  // arguments are const. A fixed value of 1 gives "p=%01" whatever bytes the caller passed.
  withParameter.bytes = {*form.parameter};
  return ZVRequestURLBuilder::url(root, form.path, form.query, withParameter, error);
}

std::optional<platform::URLRequest> ZVLegacyCommandExecutor::request(const ZVLegacyForm& form,
                                                                     const ZVRequestArguments& arguments,
                                                                     const ZVLegacyCommandSender& sender,
                                                                     platform::ErrorPtr* error) {
  const auto target = url(form, arguments, sender, error);
  // The URL builder has already filled the error by now, and execute reports that one.
  if (!target) return std::nullopt;
  return sender.requestWithURL(target);
}
