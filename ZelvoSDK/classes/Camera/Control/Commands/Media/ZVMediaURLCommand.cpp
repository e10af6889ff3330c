/*
 * Turns a derived command's choice of form and arguments into a URL and hands it to the
 * completion, without a request. Each HTTP execute method first refuses if the description lacks a
 * form, then asks the derived class for a choice, checks its path segments and builds the URL. The
 * two static helpers prepare the arguments for derived classes.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaURLCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaFilePath.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVRequestURLBuilder.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Models/Values/ZVMediaFileName.h"

namespace {

void completeWithURL(const ZVCommandCompletionBlock& completion, const std::optional<platform::URL>& url) {
  if (!completion) return;
  platform::Value data;
  // Without a URL the data stays empty and the error is still null, so callers must look at the
  // data to tell the cases apart.
  if (url) data = platform::Value::object(std::make_shared<const platform::URL>(*url));
  completion(ZVCommandResponse::commandResponseWithData(std::move(data), nullptr));
}

// Every path argument fills one "{}" segment, which escapes a "/" in it.
bool checkedArguments(const ZVRequestArguments& arguments) {
  // Looks at path segments only; a "folder/name" query value isn't tested here, and an empty path
  // list passes.
  for (const auto& segment : arguments.path) {
    if (!ZVMediaFileName::isUsable(segment)) return false;
  }
  return true;
}

}  // namespace

void ZVMediaURLCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                       ZVCommandCompletionBlock completionBlock) {
  if (!description().legacy) {
    ZVCommandBase::refuseUnsupported(completionBlock, description().legacyRefusal);
    return;
  }
  std::optional<platform::URL> url;
  // A missing item or sender ends as "no URL", not as a refusal; the test must come before the
  // item is dereferenced.
  if (media() && sender) {
    if (auto choice = legacyURL(*media()); choice && checkedArguments(choice->arguments)) {
      url = ZVLegacyCommandExecutor::url(*choice->form, choice->arguments, *sender, nullptr);
    }
  }
  completeWithURL(completionBlock, url);
}

void ZVMediaURLCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>&,
                                                    ZVCommandCompletionBlock completionBlock) {
  // BLE is refused whatever the description holds, as a choice can carry only a legacy or a
  // control form.
  ZVCommandBase::refuseUnsupported(completionBlock, description().bleRefusal);
}

void ZVMediaURLCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                          ZVCommandCompletionBlock completionBlock) {
  if (!description().control) {
    ZVCommandBase::refuseUnsupported(completionBlock, description().controlRefusal);
    return;
  }
  std::optional<platform::URL> url;
  if (media() && sender) {
    if (auto choice = controlURL(*media()); choice && checkedArguments(choice->arguments)) {
      url = ZVRequestURLBuilder::url(sender->baseURL(), choice->form->path, choice->form->query, choice->arguments,
                                     nullptr);
    }
  }
  completeWithURL(completionBlock, url);
}

std::optional<ZVRequestArguments> ZVMediaURLCommand::fileArguments(const ZVCameraMedia& media,
                                                                   const std::optional<std::string>& fileName) {
  // The joined path serves only as a check, which must pass before both optionals are
  // dereferenced. Folder "100X" and file "A.LRV" then go out as two segments, giving
  // "/videos/DCIM/100X/A.LRV".
  if (!ZVMediaFilePath::path(media.folder, fileName)) return std::nullopt;
  return ZVRequestArguments{.path = {*media.folder, *fileName}};
}

std::optional<ZVRequestArguments> ZVMediaURLCommand::filePathArguments(const ZVCameraMedia& media) {
  auto path = ZVMediaFilePath::path(media.folder, media.name);
  if (!path) return std::nullopt;
  return ZVRequestArguments{.query = {std::move(path)}};
}
