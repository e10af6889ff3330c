/*
 * Turns a stream of one-byte state notifications into a single completion. The request task writes
 * the power byte, and its update block gives each new state, together with the one before it, to
 * stepFor(), which decides between success, failure and further waiting. The update and failure
 * blocks share a finished flag, and whichever ends the wait first sets it so that the other stays
 * silent. All blocks have to be set before the task is wrapped in an operation and queued on the
 * sender.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiAPEnableCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestAsyncTask.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRawDataResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponse.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraLegacyResponseReceiver.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVAsyncOperation.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// The empty BLE form only marks that transport as offered; executeWithBLECommandSender() builds
// its request without reading it.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_WiFiEnable,
    .ble = ZVBLEForm{},
    .controlRefusal = "Protocol does not support enabling Wi-Fi.",
};

// Stands for no state seen yet and also for a missing or empty notification. It differs from 0, 1,
// 2 and 3, so stepFor() goes on waiting when it gets it.
constexpr uint8_t kNoState = 0xFF;

// What one state notification means after the one before it: finished (with an error or not) or
// still waiting.
struct Step {
  bool finished = false;
  platform::ErrorPtr error;
};

// The sequence 0, 1, 3 waits twice and then succeeds, while 0, 1, 0 fails at the third state. A
// leading 0 comes with the previous state 0xFF, so it is taken as the state before the start and
// not as a failure.
Step stepFor(uint8_t state, uint8_t previous) {
  if (state == ZVWiFiAPEnableCommand::kStateUp) return {true, nullptr};
  if (state == 0 && (previous == 1 || previous == 2)) {
    return {true, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, "BLE request to enable Wi-Fi not successful.")};
  }
  return {};
}

}  // namespace

const ZVCommandDescription& ZVWiFiAPEnableCommand::description() const { return kDescription; }

void ZVWiFiAPEnableCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                        ZVCommandCompletionBlock completionBlock) {
  // Has to come before the request is built, which dereferences the sender for its peripheral.
  if (!sender) {
    ZVRequestArguments().completeIfRefused(completionBlock, false);
    return;
  }
  const ZVBLECameraRequest target(sender->peripheral(), {ZVBLECommandSender::accessPointPowerUUID()},
                                  ZVBLECommandSender::accessPointStateUUID(),
                                  ZVBLECommandSender::accessPointServiceUUID());
  auto task = ZVBLECameraRequestAsyncTask::create(
      std::make_shared<const ZVBLECameraMutableRequest>(target, 0, 0, 0, platform::Bytes{0x01}),
      {ZVBLECameraLegacyResponseReceiver::create()});
  // The update block reads the state through bytesPtr(), so the payload must stay raw bytes.
  task->setResponseSerializer(std::make_shared<ZVBLECameraRawDataResponseSerializer>());
  task->setTimeout(kSilenceTimeout);

  // Errors at once; success once the access point has settled.
  auto finish = [completionBlock](const platform::ErrorPtr& error) {
    if (!completionBlock) return;
    if (error) {
      ZVCommandResponse::completeWithError(completionBlock, error);
      return;
    }
    platform::DispatchQueue::main()->asyncAfter(kCompletionDelay, [completionBlock] {
      completionBlock(ZVCommandResponse::commandResponseWithData(platform::Value(), nullptr));
    });
  };
  // Main queue only, like every callback of the task.
  auto previous = std::make_shared<uint8_t>(kNoState);
  // Held by pointer because each block has its own copies of its captures; with a plain bool, one
  // block could not see that the other had finished.
  auto finished = std::make_shared<bool>(false);
  task->setUpdateBlock([previous, finished, finish](const std::shared_ptr<ZVBLECameraRequestAsyncTask>& task,
                                                    const ZVBLECameraResponsePtr& response) {
    if (*finished) return;
    const platform::Bytes* bytes = response ? response->data().bytesPtr() : nullptr;
    // Only the first byte counts; further bytes in a notification are ignored.
    const uint8_t state = bytes && !bytes->empty() ? (*bytes)[0] : kNoState;
    ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelTrace, "Characteristic %s value changed 0x%02X",
          ZVBLECommandSender::accessPointStateUUID().uuidString().c_str(), state);
    const Step step = stepFor(state, *previous);
    *previous = state;
    if (!step.finished) return;
    *finished = true;
    // The flag is set before this call and before stop(), so a late update or a failure raised by
    // stopping cannot complete the command a second time.
    finish(step.error);
    task->stop();
  });
  task->setFailureBlock([finished, finish](const std::shared_ptr<ZVBLECameraRequestAsyncTask>&,
                                           const platform::ErrorPtr& error) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelInfo, "BLE request to enable Wi-Fi failed with error: %s",
          platform::describeError(error).c_str());
    // A failure after the end is logged but no longer reported to the caller.
    if (*finished) return;
    *finished = true;
    finish(ZVSDKError::errorWithBluetoothError(error));
  });
  auto operation = ZVAsyncOperation::create(task);
  operation->setName("ZVWiFiAPEnableCommand");
  sender->addOperationRequest(operation);
}
