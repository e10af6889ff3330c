/*
 * Requests the media list with a chosen set of fields and hands back the sender's response as it
 * comes, with no parsing step. The field list is built as one comma-separated query value; the
 * arguments and the sender are checked before the request is built and sent under this command's
 * identifier.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListWithOptionalFieldsCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaListCommandBase.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaKeys.h"

namespace {

// The "fields" item has no value here; controlArguments supplies it for each request.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_MediaListV4,
    .control = ZVControlForm{.path = "/zv/zvMediaList", .query = {"fields"}, .timeout = ZVMediaListCommandBase::kTimeout},
};

}  // namespace

const ZVCommandDescription& ZVMediaListWithOptionalFieldsCommand::description() const { return kDescription; }

ZVRequestArguments ZVMediaListWithOptionalFieldsCommand::controlArguments() const {
  // The defaults in their own order, then the extra fields not among them.
  std::string fields;
  std::set<std::string> listed;
  const auto add = [&](std::string_view field) {
    // insert reports whether the field is new, so a repeat is dropped and the first place kept:
    // defaults a, b with extras b, c, c give "a,b,c".
    if (!listed.insert(std::string(field)).second) return;
    fields += (fields.empty() ? "" : ",") + std::string(field);
  };
  for (std::string_view field : kZVCameraMediaDefaultListFields) add(field);
  for (const std::string& field : fieldIdentifiers_) add(field);
  return {.query = {fields}};
}

void ZVMediaListWithOptionalFieldsCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  const ZVRequestArguments arguments = controlArguments();
  // Has to come before the request is built, which dereferences the sender.
  if (arguments.completeIfRefused(completionBlock, sender != nullptr)) return;
  platform::ErrorPtr error;
  auto request = ZVControlCommandExecutor::request(*kDescription.control, arguments, *sender, &error);
  if (!request) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  sender->sendRequest(std::move(request), std::string(kDescription.identifier), std::move(completionBlock));
}
