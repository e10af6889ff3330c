/*
 * Sends a described request and swaps its raw JSON reply for a decoded object before the caller's
 * completion runs. Subclasses supply the row and arguments through virtual calls; those that build
 * a form reuse only the processing step.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateV2Command.h"

#include "ZelvoSDK/classes/Camera/Control/Commands/FirmwareUpdate/ZVFirmwareUpdateCommandResponse.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"

void ZVFirmwareUpdateV2Command::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                                  ZVCommandCompletionBlock completionBlock) {
  ZVControlCommandExecutor::execute(description(), controlArguments(), sender, processing(std::move(completionBlock)));
}

ZVCommandResponsePtr ZVFirmwareUpdateV2Command::processResponse(const ZVCommandResponsePtr& response) {
  // A transport error is passed on as it is, so it isn't replaced by a decoding error.
  if (!response || response->error()) return response;
  platform::ErrorPtr error;
  auto decoded = ZVFirmwareUpdateCommandResponse::firmwareUpdateCommandResponseFromJSON(response->data(), &error);
  // After a failed decode the object is null and the error set; after a good one the error is
  // null.
  return ZVCommandResponse::commandResponseWithData(platform::Value::object(decoded), error);
}

ZVCommandCompletionBlock ZVFirmwareUpdateV2Command::processing(ZVCommandCompletionBlock completionBlock) {
  if (!completionBlock) return nullptr;
  return [completionBlock = std::move(completionBlock)](ZVCommandResponsePtr response) {
    completionBlock(processResponse(response));
  };
}
