#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateUploadV2Command.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"

namespace {

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_FirmwareUpdateV2,
    .control = ZVControlForm{.path = "/zv/zvSoftUpdate"},
};

}  // namespace

const ZVCommandDescription& ZVFirmwareUpdateUploadV2Command::description() const { return kDescription; }

std::optional<platform::URLRequest> ZVFirmwareUpdateUploadV2Command::requestWithURL(const platform::URL& url,
                                                                                    std::string_view boundary,
                                                                                    platform::ErrorPtr* error) const {
  ZVFirmwareUploadForm::Layout layout{
      .fields = {{"sha1", sha1_}, {"offset", std::to_string(offset_)}},
      .quotedNames = true,
      .file = ZVFirmwareUploadForm::FilePart{.path = filePath_, .fileName = "firmware.zip", .offset = offset_},
  };
  return ZVFirmwareUploadForm::request(url, layout, boundary, error);
}

void ZVFirmwareUpdateUploadV2Command::executeWithZVControlCommandSender(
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
  sender->sendRequest(std::move(request), identifier, processing(std::move(completionBlock)),
                      ZVFirmwareUploadForm::progressReporting(progressBlock, cancelBlock, [weak, identifier] {
                        if (auto strong = weak.lock()) strong->cancelRequestWithCommandIdentifier(identifier);
                      }));
}
