#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateUploadCommand.h"

#include <cstdlib>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Control/ZVMutableCommandResponse.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FwupdateDownloadFile,
    .legacy = ZVLegacyForm{.path = "/zv/zvUpdate", .root = ZVLegacyRoot::Boss},
    .control = ZVControlForm{.path = "/zv/zvUpdate"},
};

ZVCommandCompletionBlock statusChecked(ZVCommandCompletionBlock completion) {
  if (!completion) return nullptr;
  return [completion = std::move(completion)](ZVCommandResponsePtr response) {
    completion(ZVFirmwareUpdateUploadCommand::checkedStatus(response));
  };
}

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateUploadCommand::description() const { return kDescription; }

std::optional<platform::URLRequest> ZVFirmwareUpdateUploadCommand::requestWithURL(const platform::URL& url,
                                                                                  std::string_view boundary,
                                                                                  platform::ErrorPtr* error) const {
  ZVFirmwareUploadForm::Layout layout{
      .fields = {{"DirectToSD", "1"}, {"sha1", digest_}, {"update", "submit"}},
      .quotedNames = false,
      .file = ZVFirmwareUploadForm::FilePart{.path = filePath_, .fileName = "firmware.zvu"},
  };
  return ZVFirmwareUploadForm::request(url, layout, boundary, error);
}

ZVCommandResponsePtr ZVFirmwareUpdateUploadCommand::checkedStatus(const ZVCommandResponsePtr& response) {
  if (!response || response->error()) return response;
  const auto status = jsonStringForKey(&response->data(), "status");
  const long value = status ? std::strtol(status->c_str(), nullptr, 10) : 0;
  if (status && value == 0) return response;
  auto rewritten = response->mutableCopy();
  rewritten->setError(ZVSDKError::errorWithCodeMessageData(ZVSDKErrorCodeInvalidData, std::to_string(value),
                                                           response->data()));
  return rewritten->copy();
}

void ZVFirmwareUpdateUploadCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                                   ZVCommandCompletionBlock completionBlock) {
  if (ZVRequestArguments{}.completeIfRefused(completionBlock, sender != nullptr)) return;
  platform::ErrorPtr error;
  // The password item rides in the upload's URL.
  auto target = ZVLegacyCommandExecutor::request(*kDescription.legacy, {}, *sender, &error);
  auto request = target ? requestWithURL(target->url(), ZVFirmwareUploadForm::newBoundary(), &error) : std::nullopt;
  if (!request) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  const std::string identifier(kDescription.identifier);
  std::weak_ptr<ZVLegacyCommandSender> weak = sender;
  sender->sendZVCommandRequest(std::move(request), identifier, statusChecked(std::move(completionBlock)),
                               ZVFirmwareUploadForm::progressReporting(progressBlock, cancelBlock, [weak, identifier] {
                                 if (auto strong = weak.lock()) strong->cancelRequestWithCommandIdentifier(identifier);
                               }));
}

void ZVFirmwareUpdateUploadCommand::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  if (ZVRequestArguments{}.completeIfRefused(completionBlock, sender != nullptr)) return;
  platform::ErrorPtr error;
  auto target = ZVControlCommandExecutor::request(*kDescription.control, {}, *sender, &error);
  auto request = target ? requestWithURL(target->url(), ZVFirmwareUploadForm::newBoundary(), &error) : std::nullopt;
  if (!request) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  const std::string identifier(kDescription.identifier);
  std::weak_ptr<ZVControlCommandSender> weak = sender;
  sender->sendRequest(std::move(request), identifier, statusChecked(std::move(completionBlock)),
                      ZVFirmwareUploadForm::progressReporting(progressBlock, cancelBlock, [weak, identifier] {
                        if (auto strong = weak.lock()) strong->cancelRequestWithCommandIdentifier(identifier);
                      }));
}
