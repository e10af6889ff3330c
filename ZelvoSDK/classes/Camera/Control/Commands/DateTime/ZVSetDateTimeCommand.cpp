/*
 * Turns the stored date into calendar fields two seconds later and gives them to the camera after
 * a 1.9-second wait, over one of three transports. The fields are worked out when the command is
 * executed, before the wait, so the wait does not shift them. Legacy and HTTP control requests
 * share one delay helper, which holds the sender weakly meanwhile. BLE builds its request first
 * and leaves the wait to its task, which runs as an operation of the sender. A year that does not
 * fit or a null sender skips the wait.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/DateTime/ZVSetDateTimeCommand.h"

#include <ctime>
#include <string>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraResponseReceiver.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/DateTime/ZVBLESetDateAndTimeRequestAsyncTask.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVAsyncOperation.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/foundation/ByteWriter.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// Used both in the request's form and in the receiver that takes the reply, so the two have to
// stay the same.
constexpr uint8_t kBLECommandId = 13;

constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_SetDateAndTimeId,
    .legacy = ZVLegacyForm{.path = "/camera/TM"},
    .ble = ZVBLEForm::command(kBLECommandId),
    .control = ZVControlForm{.path = "/zv/zvControl/command/setup/date_time"},
};

platform::ErrorPtr yearError(int64_t year) {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter,
                                   "the year " + std::to_string(year) + " does not fit the camera's date");
}

platform::ErrorPtr senderGoneError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, "the camera went away before its clock was set");
}

// Refused arguments complete at once; otherwise, after the send delay and on a global queue, the
// executor sends, if the sender still exists then.
template <class Executor, class Sender>
void executeAfterDelay(const ZVRequestArguments& arguments, const std::shared_ptr<Sender>& sender,
                       ZVCommandCompletionBlock completion) {
  // With nothing to send there is no moment to wait for, so the executor gets the refusal or the
  // null sender directly.
  if (arguments.error || !sender) {
    Executor::execute(kDescription, arguments, sender, std::move(completion));
    return;
  }
  // A weak reference keeps the pending block from extending the sender's life by the length of the
  // delay.
  std::weak_ptr<Sender> weakSender = sender;
  platform::DispatchQueue::global()->asyncAfter(
      ZVSetDateTimeCommand::kSendDelay, [weakSender, arguments, completion = std::move(completion)] {
        auto sender = weakSender.lock();
        if (!sender) {
          ZVCommandResponse::completeWithError(completion, senderGoneError());
          return;
        }
        Executor::execute(kDescription, arguments, sender, completion);
      });
}

}  // namespace

const ZVCommandDescription& ZVSetDateTimeCommand::description() const { return kDescription; }

// Adds the offset to the date, converting fractional seconds to the clock's own tick. For a date
// of 12:00:00.0 the target is 12:00:02.0, while the request leaves at about 12:00:01.9 if executed
// at that date.
std::chrono::system_clock::time_point ZVSetDateTimeCommand::targetMoment() const {
  return date_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(
                     std::chrono::duration<double>(kTargetOffset));
}

ZVSetDateTimeCommand::CalendarFields ZVSetDateTimeCommand::calendarFields(std::chrono::system_clock::time_point moment) {
  // Rounds down to a whole second, also for moments before 1970, where truncation would round up:
  // -0.5 seconds becomes -1, not 0. The fraction is dropped, so 12:00:02.7 gives second 2.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::floor<std::chrono::seconds>(moment));
  std::tm local{};
  // Fills the caller's own buffer, so calls on different threads do not share a result as they
  // would with localtime.
  localtime_r(&seconds, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become the year 2024 and month 3. The
  // year is widened before the addition.
  return {int64_t{local.tm_year} + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
          local.tm_sec};
}

ZVRequestArguments ZVSetDateTimeCommand::legacyArguments() const {
  const CalendarFields fields = calendarFields(targetMoment());
  // The year has to fit one byte after subtracting 2000: 2024 is sent as 24 and 2255 as 255. The
  // check comes before the casts, which would otherwise wrap silently.
  if (fields.year < 2000 || fields.year > 2255) return ZVRequestArguments::refused(yearError(fields.year));
  return {.bytes = {static_cast<uint8_t>(fields.year - 2000), static_cast<uint8_t>(fields.month),
                    static_cast<uint8_t>(fields.day), static_cast<uint8_t>(fields.hour),
                    static_cast<uint8_t>(fields.minute), static_cast<uint8_t>(fields.second)}};
}

ZVRequestArguments ZVSetDateTimeCommand::bleArguments() const {
  const CalendarFields fields = calendarFields(targetMoment());
  if (fields.year < 0 || fields.year > 0xFFFF) return ZVRequestArguments::refused(yearError(fields.year));
  platform::ByteWriter parameter;
  // The year goes first, high byte first: 2024 is 0x07E8, so 5 March 2024, 14:07:09 becomes 07 E8
  // 03 05 0E 07 09.
  parameter.writeU16BE(static_cast<uint16_t>(fields.year));
  for (int64_t field : {fields.month, fields.day, fields.hour, fields.minute, fields.second}) {
    parameter.writeU8(static_cast<uint8_t>(field));
  }
  return {.parameters = {parameter.take()}};
}

void ZVSetDateTimeCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                          ZVCommandCompletionBlock completionBlock) {
  executeAfterDelay<ZVLegacyCommandExecutor>(legacyArguments(), sender, std::move(completionBlock));
}

void ZVSetDateTimeCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                             ZVCommandCompletionBlock completionBlock) {
  executeAfterDelay<ZVControlCommandExecutor>(controlArguments(), sender, std::move(completionBlock));
}

void ZVSetDateTimeCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                       ZVCommandCompletionBlock completionBlock) {
  const ZVRequestArguments arguments = bleArguments();
  // Has to come before the request is built, because building it dereferences the sender.
  if (arguments.error || !sender) {
    ZVBLECommandExecutor::execute(kDescription, arguments, sender, std::move(completionBlock));
    return;
  }
  platform::ErrorPtr error;
  auto request = ZVBLECommandExecutor::request(*kDescription.ble, arguments, *sender, &error);
  if (!request) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  auto task = ZVBLESetDateAndTimeRequestAsyncTask::create(
      std::move(request), {ZVBLECameraResponseReceiver::create(0, kBLECommandId)});
  task->setResponseSerializer(std::make_shared<ZVBLECameraResponseSerializer>());
  // The task counts this delay from the moment it is run, not from this call.
  task->setRequestDelay(kSendDelay);
  // Main queue only, like every callback of the task. Both are posted there, so a reply the camera
  // repeats, or a failure, may come after the first reply: the command completes once.
  auto finished = std::make_shared<bool>(false);
  // The task is taken from the callback's parameter, not captured: a block stored in the task that
  // also held it strongly would keep it alive in a cycle.
  task->setUpdateBlock([completionBlock, finished](const std::shared_ptr<ZVBLECameraRequestAsyncTask>& task,
                                                   const ZVBLECameraResponsePtr& response) {
    if (*finished) return;
    *finished = true;
    // The flag is already set here, so any callback that follows the stop is ignored.
    task->stop();
    if (completionBlock) {
      // A null response still completes as a success, with an empty value as its data.
      completionBlock(ZVCommandResponse::commandResponseWithData(response ? response->data() : platform::Value(),
                                                                 nullptr));
    }
  });
  task->setFailureBlock([completionBlock, finished](const std::shared_ptr<ZVBLECameraRequestAsyncTask>&,
                                                    const platform::ErrorPtr& error) {
    if (*finished) return;
    *finished = true;
    // Bluetooth errors are converted to SDK errors first, so callers see one error type whichever
    // transport ran.
    ZVCommandResponse::completeWithError(completionBlock, ZVSDKError::errorWithBluetoothError(error));
  });
  auto operation = ZVAsyncOperation::create(task);
  operation->setName(std::string(kZVCameraCommand_SetDateAndTimeId));
  sender->addOperationRequest(operation);
}
