/*
 * Sends one request and listens for two answers, told apart by their response id. An update block
 * and a failure block share one flag, and whichever finishes first sets it and completes the
 * command. The readers stored in the exchange decide what an answer means; this code only routes
 * the bytes and keeps the completion to a single call.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementExchange.h"

#include <string>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestAsyncTask.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponse.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraResponseReceiver.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Utilities/ZVAsyncOperation.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

void ZVNetworkManagementExchange::run(const ZVRequestArguments& arguments,
                                      const std::shared_ptr<ZVBLECommandSender>& sender,
                                      ZVCommandCompletionBlock completionBlock) const {
  // This has to come first: the sender is dereferenced just below, and whether there is one is
  // passed in here along with the refusal.
  if (arguments.completeIfRefused(completionBlock, sender != nullptr)) return;
  platform::ErrorPtr error;
  auto request = ZVBLECommandExecutor::request(form, arguments, *sender, &error);
  if (!request) {
    ZVCommandResponse::completeWithError(completionBlock, error);
    return;
  }
  // Both receivers are registered before the request is queued, so the notification has a listener
  // even if it follows the reply at once.
  auto task = ZVBLECameraRequestAsyncTask::create(
      std::move(request), {ZVBLECameraResponseReceiver::create(form.featureId, form.responseId),
                           ZVBLECameraResponseReceiver::create(form.featureId, notificationId)});
  task->setResponseSerializer(std::make_shared<ZVBLECameraProtoBufResponseSerializer>());
  task->setTimeout(timeout);
  // On the main queue, like every callback of the task.
  auto finished = std::make_shared<bool>(false);
  // The exchange is captured by value because the caller's copy may be gone when an answer
  // arrives. Its labels are string views, so their text must live on by itself, as literals do.
  // The task comes in as a parameter; capturing it would make it own itself through its block.
  task->setUpdateBlock([exchange = *this, finished, completionBlock](
                           const std::shared_ptr<ZVBLECameraRequestAsyncTask>& task,
                           const ZVBLECameraResponsePtr& response) {
    if (*finished) {
      ZVLOG(ZVLOG_ZelvoSDK_Network_Management, ZVSDKLogLevelError, "Received response after already finished");
      return;
    }
    if (!response) return;
    ZVLOG(ZVLOG_ZelvoSDK_Network_Management, ZVSDKLogLevelDebug, "%.*s update block received response: %s",
          static_cast<int>(exchange.updateLog.size()), exchange.updateLog.data(), response->description().c_str());
    const platform::Bytes* bytes = response->data().bytesPtr();
    // A response without bytes is read as an empty message, which leaves the verdict to the
    // reader.
    const platform::ByteView message = bytes ? platform::ByteView(*bytes) : platform::ByteView();
    platform::ErrorPtr failure;
    platform::Value result;
    // A good reply finishes nothing: the task stays alive for the notification. Of the two
    // receivers, what is not the reply is the notification.
    if (response->identifier() == exchange.form.responseId) {
      failure = exchange.reply(message);
      if (!failure) return;
    } else {
      result = exchange.notification(message, &failure);
    }
    *finished = true;
    // The flag is already set at this point, so a callback that comes during the completion or the
    // stop can't complete the command again. With an error the result is dropped and goes out
    // empty.
    if (completionBlock) completionBlock(ZVCommandResponse::commandResponseWithData(failure ? platform::Value() : result, failure));
    task->stop();
  });
  task->setFailureBlock([exchange = *this, finished, completionBlock](
                            const std::shared_ptr<ZVBLECameraRequestAsyncTask>&, const platform::ErrorPtr& error) {
    ZVLOG(ZVLOG_ZelvoSDK_Network_Management, ZVSDKLogLevelInfo, "%.*s failed with error: %s",
          static_cast<int>(exchange.failureLog.size()), exchange.failureLog.data(),
          platform::describeError(error).c_str());
    // The check follows the log line, so a failure after the end is still logged but completes
    // nothing.
    if (*finished) return;
    *finished = true;
    ZVCommandResponse::completeWithError(completionBlock, ZVSDKError::errorWithBluetoothError(error));
  });
  auto operation = ZVAsyncOperation::create(task);
  operation->setName(std::string(name));
  sender->addOperationRequest(operation);
}
