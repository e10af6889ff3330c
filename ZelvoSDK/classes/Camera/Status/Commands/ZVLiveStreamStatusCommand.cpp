/*
 * Keeps a camera's live-stream status current over BLE. Registering listens and sends the
 * registration, and both its answer and the later notifications are written into the camera
 * through updateCameraStatus. Executing the command sends the same registration but blocks for the
 * answer and returns it to the caller instead of updating the camera. The transport work is done
 * by registration_, and the camera is held weakly, so data for a camera that is gone is dropped.
 */
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVLiveStreamStatusCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraLiveStreamStatusResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/proto/vorp_request_get_live_stream_status.pb.h"

namespace {

// State, error and bit rate; the mode is not followed.
constexpr VORP_EnumRegisterLiveStreamStatus kRegisteredValues[] = {
    VORP_EnumRegisterLiveStreamStatusVorpRegisterLiveStreamStatusStatus,
    VORP_EnumRegisterLiveStreamStatusVorpRegisterLiveStreamStatusError,
    VORP_EnumRegisterLiveStreamStatusVorpRegisterLiveStreamStatusBitrate};
// How long the snapshot waits for the answer, on the clock: past the BLE request's own time-out.
constexpr double kExecutionTimeout = 15;

}  // namespace

std::shared_ptr<ZVLiveStreamStatusCommand> ZVLiveStreamStatusCommand::create(const std::shared_ptr<ZVCamera>& camera) {
  return std::shared_ptr<ZVLiveStreamStatusCommand>(new ZVLiveStreamStatusCommand(camera));
}

ZVLiveStreamStatusCommand::ZVLiveStreamStatusCommand(const std::shared_ptr<ZVCamera>& camera)
    : camera_(camera),
      registration_(ZVProtoBufIdentifiers::kLiveStreamStatus, ZVBLEReply<ZVBLECameraLiveStreamStatusResponseSerializer>,
                    ZVBLEStatusRegistration::messageListing(
                        kRegisteredValues, &VORP_RequestGetLiveStreamStatus::add_register_live_stream_status,
                        &VORP_RequestGetLiveStreamStatus::add_unregister_live_stream_status)) {}

void ZVLiveStreamStatusCommand::registerWithCamera() {
  // A factory is registered rather than an instance, so that each command is made for the camera
  // it is given.
  ZVCamera::registerStatusCommandClass(kZVCameraCommand_LiveStreamStatus, [](const std::shared_ptr<ZVCamera>& camera) {
    return std::static_pointer_cast<ZVStatusCommand>(create(camera));
  });
}

void ZVLiveStreamStatusCommand::updateCameraStatus(const platform::Value& status) const {
  // Data that did not decode to a dictionary is ignored, and the camera keeps the status it had.
  if (!status.isDictionary()) return;
  if (const auto camera = camera_.lock()) camera->updateStatus(status);
}

void ZVLiveStreamStatusCommand::sendRegistrationRequestWithPeripheral(
    const std::shared_ptr<ZVBLEPeripheral>& peripheral, bool enable, RegistrationCompletion completion) {
  registration_.sendRegistration(
      peripheral, enable, [completion](const platform::Value& answer, const platform::ErrorPtr& error) {
        if (!completion) return;
        // Three outcomes: a dictionary is passed on as the status; an error comes with no status;
        // any other answer gives neither status nor error, which a snapshot logs but does not
        // count as failed.
        completion(!error && answer.isDictionary() ? std::optional<platform::Value>(answer) : std::nullopt, error);
      });
}

void ZVLiveStreamStatusCommand::enableNotificationsWithUpdater(
    const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  if (!statusUpdater) return;
  // The handler is stored below registration_, a member of this command, so a strong pointer would
  // form a cycle and keep the command alive.
  std::weak_ptr<ZVLiveStreamStatusCommand> weak = shared_from_this();
  registration_.enableNotifications(statusUpdater->peripheral(), [weak](const platform::Value& data) {
    if (const auto self = weak.lock()) self->updateCameraStatus(data);
  });
}

void ZVLiveStreamStatusCommand::disableNotificationsForPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  registration_.disableNotifications(peripheral);
}

void ZVLiveStreamStatusCommand::registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  enableNotificationsWithUpdater(statusUpdater);
}

void ZVLiveStreamStatusCommand::unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  // The peripheral comes from the updater passed in and is not remembered from registering, so the
  // caller has to pass the updater it registered with.
  if (statusUpdater) disableNotificationsForPeripheral(statusUpdater->peripheral());
}

bool ZVLiveStreamStatusCommand::executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater,
                                                            platform::Value* status, platform::ErrorPtr* error) {
  // Blocks for up to 15 seconds. An answer D arrives in the out-parameter as {"status": D},
  // whereas notifications hand D to the camera unwrapped.
  return ZVBLEStatusRegistration::snapshotWithUpdater(
      statusUpdater,
      [this](const std::shared_ptr<ZVBLEPeripheral>& peripheral, RegistrationCompletion completion) {
        // Using this is sound because the lambda runs before snapshotWithUpdater returns; the
        // handler that waits for the answer holds just the completion, so a late answer does not
        // touch the command.
        sendRegistrationRequestWithPeripheral(peripheral, true, std::move(completion));
      },
      kExecutionTimeout, "Live Stream", status, error);
}
