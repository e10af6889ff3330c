#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateDoneV2Command.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUploadForm.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FirmwareUpdateV2,
    .control = ZVControlForm{.path = "/zv/zvSoftUpdate"},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateDoneV2Command::description() const { return kDescription; }

std::optional<platform::URLRequest> ZVFirmwareUpdateDoneV2Command::requestWithURL(const platform::URL& url,
                                                                                  std::string_view boundary,
                                                                                  platform::ErrorPtr* error) const {
  ZVFirmwareUploadForm::Layout layout{.fields = {{"sha1", sha1_}, {"complete", "true"}}, .quotedNames = true};
  return ZVFirmwareUploadForm::request(url, layout, boundary, error);
}

void ZVFirmwareUpdateDoneV2Command::executeWithZVControlCommandSender(
    const std::shared_ptr<ZVControlCommandSender>& sender, ZVCommandCompletionBlock completionBlock) {
  if (ZVRequestArguments{}.completeIfRefused(completionBlock, sender != nullptr)) return;
  platform::ErrorPtr error;
  auto target = ZVControlCommandExecutor::request(*kDescription.control, {}, *sender, &error);
  auto request = target ? requestWithURL(target->url(), ZVFirmwareUploadForm::newBoundary(), &error) : std::nullopt;
  if (!request) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  sender->sendRequest(std::move(request), processing(std::move(completionBlock)));
}
