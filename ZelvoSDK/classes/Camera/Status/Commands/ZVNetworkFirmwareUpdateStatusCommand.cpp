/*
 * Follows a firmware update from BLE status messages and reports it through a progress block and a
 * completion block. Notifications and registration answers pass through statusHandler() and
 * handle() to notifyFirmwareUpdateStatusChange(), which decides between finishing and reporting a
 * percentage. Both blocks sit behind mutex_ but are called with it released. The blocks should be
 * set before the command is registered, since the registration's answer is already processed as a
 * status and could finish the update.
 */
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVNetworkFirmwareUpdateStatusCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"
#include "ZelvoSDK/proto/vorp_request_get_otastatus.pb.h"

namespace {

// The camera's update states that end an update.
constexpr int64_t kStateDownloadFailed = 3;
constexpr int64_t kStateVerificationFailed = 4;
constexpr int64_t kStateReady = 5;

// Only these two values are asked for, and they are the two parts the processing reads: the state
// decides the completion, the percentage feeds the progress block.
constexpr VORP_EnumRegisterOTAStatus kRegisteredValues[] = {VORP_EnumRegisterOTAStatusVorpRegisterOtaStatusState,
                                                            VORP_EnumRegisterOTAStatusVorpRegisterOtaStatusPercentage};

// The text of a key of the SDK's error table, empty without one.
std::string errorText(std::string_view key) {
  // A missing bundle costs only the text: the error is still created with its code, so the failure
  // is reported either way.
  const auto bundle = ZVUtilities::frameworkBundle();
  return bundle ? bundle->localizedString(key, {}, "ZVSDKError") : std::string();
}

}  // namespace

std::shared_ptr<ZVNetworkFirmwareUpdateStatusCommand> ZVNetworkFirmwareUpdateStatusCommand::create() {
  // shared_from_this() in finish() and statusHandler() needs a shared_ptr owner, which is why the
  // private constructor is reachable only through here.
  return std::shared_ptr<ZVNetworkFirmwareUpdateStatusCommand>(new ZVNetworkFirmwareUpdateStatusCommand());
}

ZVNetworkFirmwareUpdateStatusCommand::ZVNetworkFirmwareUpdateStatusCommand()
    : registration_(ZVProtoBufIdentifiers::kOTAStatus,
                    ZVBLEReply<ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer>,
                    ZVBLEStatusRegistration::messageListing(kRegisteredValues,
                                                            &VORP_RequestGetOTAStatus::add_register_ota_status,
                                                            &VORP_RequestGetOTAStatus::add_unregister_ota_status)) {}

void ZVNetworkFirmwareUpdateStatusCommand::setProgressBlock(ProgressBlock progressBlock) {
  // The lock covers only the swap of the block. A progress call that has already copied the old
  // block still runs the old one.
  std::lock_guard lock(mutex_);
  progressBlock_ = std::move(progressBlock);
}

void ZVNetworkFirmwareUpdateStatusCommand::setCompletionBlock(CompletionBlock completionBlock) {
  std::lock_guard lock(mutex_);
  completionBlock_ = std::move(completionBlock);
}

platform::ErrorPtr ZVNetworkFirmwareUpdateStatusCommand::errorWithOTAState(int64_t state) {
  if (state == kStateDownloadFailed) {
    return ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed,
                                     errorText("sdk.error.code.network.firmware.update.download.fail"));
  }
  if (state == kStateVerificationFailed) {
    return ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed,
                                     errorText("sdk.error.code.network.firmware.update.firmware.verification.fail"));
  }
  return nullptr;
}

void ZVNetworkFirmwareUpdateStatusCommand::finish(const platform::ErrorPtr& error) {
  CompletionBlock completion;
  {
    std::lock_guard lock(mutex_);
    // Taking the block out and clearing it in one step under the lock means that of two finishing
    // statuses only the first finds a block. A second "ready" message, for example, gets an empty
    // one and does nothing.
    completion = std::exchange(completionBlock_, nullptr);
  }
  // Called without the lock, because the completion may set a new block on this command and
  // std::mutex cannot be locked twice by one thread. The command is passed along so that the
  // completion can unregister it.
  if (completion) completion(shared_from_this(), error);
}

void ZVNetworkFirmwareUpdateStatusCommand::notifyFirmwareUpdateStatusChange(
    const ZVNetworkFirmwareUpdateStatus& status) {
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelTrace, "Network firmware update status: %s",
        status.description().c_str());
  // An error carried by the status wins over its state and percentage, neither of which is looked
  // at.
  if (status.error()) {
    finish(status.error());
    return;
  }
  // The state may be absent, as in a message with only a percentage; such a message cannot finish
  // the update. A state other than 3, 4 or 5 also falls through to the progress report.
  if (const auto state = status.status()) {
    if (*state == kStateDownloadFailed || *state == kStateVerificationFailed) finish(errorWithOTAState(*state));
    if (*state == kStateReady) finish(nullptr);
  }
  ProgressBlock progress;
  {
    std::lock_guard lock(mutex_);
    // Copied rather than taken out, since further percentages will need it, and called outside the
    // lock for the same reason as the completion.
    progress = progressBlock_;
  }
  // This also runs after a final state: state 5 with percentage 100 calls the completion first and
  // then progress with 100, so a progress block must cope with a call after completion.
  if (status.percentage() && progress) progress(static_cast<uint64_t>(*status.percentage()));
}

void ZVNetworkFirmwareUpdateStatusCommand::handle(const platform::Value& data, const platform::ErrorPtr& error) {
  if (error) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelError, "error: %s", platform::describeError(error).c_str());
    return;
  }
  // Data that does not hold an update status object is ignored.
  if (const auto status = data.objectAs<ZVNetworkFirmwareUpdateStatus>()) notifyFirmwareUpdateStatusChange(*status);
}

void ZVNetworkFirmwareUpdateStatusCommand::sendRegistrationRequestWithPeripheral(
    const std::shared_ptr<ZVBLEPeripheral>& peripheral, bool enable) {
  const auto handle = statusHandler();
  registration_.sendRegistration(peripheral, enable,
                                 [handle](const platform::Value& answer, const platform::ErrorPtr& error) {
    // A failed registration is ignored; the answer is one status like any notification.
    if (!error) handle(answer);
  });
}

ZVBLEStatusRegistration::DataHandler ZVNetworkFirmwareUpdateStatusCommand::statusHandler() {
  std::weak_ptr<ZVNetworkFirmwareUpdateStatusCommand> weak = shared_from_this();
  return [weak](const platform::Value& data) {
    // Only successful data comes this way, so the error is null. If the command is gone, the
    // message is dropped.
    if (const auto self = weak.lock()) self->handle(data, nullptr);
  };
}

void ZVNetworkFirmwareUpdateStatusCommand::enableNotificationsWithUpdater(
    const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  if (!statusUpdater) return;
  registration_.enableNotifications(statusUpdater->peripheral(), statusHandler());
}

void ZVNetworkFirmwareUpdateStatusCommand::disableNotificationsForPeripheral(
    const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  // The unregistration's answer is a status like any other.
  registration_.disableNotifications(peripheral, statusHandler());
}

void ZVNetworkFirmwareUpdateStatusCommand::registerBLEStatusUpdater(
    const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  enableNotificationsWithUpdater(statusUpdater);
}

void ZVNetworkFirmwareUpdateStatusCommand::unregisterBLEStatusUpdater(
    const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  if (statusUpdater) disableNotificationsForPeripheral(statusUpdater->peripheral());
}
