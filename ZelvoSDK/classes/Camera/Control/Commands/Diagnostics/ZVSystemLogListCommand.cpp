/*
 * Asks the camera for its log directories and turns the reply into download URLs. The request runs
 * through the control executor with a wrapped completion: errors pass through unchanged, and a
 * successful reply goes to logFileURLs, which checks its shape and builds the list. The base URL
 * is read before sending, so the wrapper does not need to hold the sender.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Diagnostics/ZVSystemLogListCommand.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/Media/ZVMediaFilePath.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVRequestURLBuilder.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SystemLogList,
    .control = ZVControlForm{.path = "/zv/zvLogging", .query = {{"p", "getfilelist"}}},
};

// A text member of a JSON object; none for another type.
const std::string* text(const platform::Value& object, std::string_view key) {
  // The type is checked before the lookup, so an array element that is a number or a string gives
  // null, like a missing key.
  const platform::Value* value = object.isDictionary() ? object.find(key) : nullptr;
  return value ? value->stringPtr() : nullptr;
}

}  // namespace

const ZVCommandDescription& ZVSystemLogListCommand::description() const { return kDescription; }

void ZVSystemLogListCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                               ZVCommandCompletionBlock completionBlock) {
  // The URLs hang off the sender that made the request.
  const auto baseURL = sender ? sender->baseURL() : std::nullopt;
  ZVControlCommandExecutor::execute(kDescription, {}, sender,
                                    [baseURL, completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) {
                                      // Without a completion nobody would receive the list, so the
                                      // reply is not parsed.
                                      if (!completionBlock) return;
                                      if (response->error()) {
                                        completionBlock(std::move(response));
                                        return;
                                      }
                                      completionBlock(logFileURLs(response->data(), baseURL));
                                    });
}

ZVCommandResponsePtr ZVSystemLogListCommand::logFileURLs(const platform::Value& reply,
                                                         const std::optional<platform::URL>& baseURL) {
  if (!reply.isArray()) {
    return ZVCommandResponse::commandResponseWithData(
        {}, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, std::string("Invalid response data")));
  }
  platform::Value::Array urls;
  for (const platform::Value& directory : *reply.arrayPtr()) {
    const std::string* name = text(directory, "d");
    const platform::Value* files = directory.find("fs");
    // An entry without a text name or a file array is left out, and the directories after it are
    // still read.
    if (!name || !files || !files->isArray()) continue;
    for (const platform::Value& file : *files->arrayPtr()) {
      const std::string* fileName = text(file, "n");
      // Both names become path segments, so both are checked before a URL is built.
      if (!fileName || !ZVMediaFilePath::isSafeName(*name) || !ZVMediaFilePath::isSafeName(*fileName)) continue;
      // Each placeholder takes one name in order: directory "sys" and file "a b.txt" give
      // /logs/sys/a%20b.txt under the base URL.
      const auto url = ZVRequestURLBuilder::url(baseURL, "/logs/{}/{}", {}, {.path = {*name, *fileName}}, nullptr);
      if (url) urls.push_back(platform::Value::object(std::make_shared<const platform::URL>(*url)));
    }
  }
  // Skipped entries raise no error, so an empty array, or one with no usable names, completes as a
  // success with an empty list.
  return ZVCommandResponse::commandResponseWithData(platform::Value(std::move(urls)), nullptr);
}
