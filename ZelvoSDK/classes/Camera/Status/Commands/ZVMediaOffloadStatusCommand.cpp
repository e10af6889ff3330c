/*
 * Turns each media offload status message into a state dictionary and passes it to the camera's
 * delegate. Notifications and the answers to registering and unregistering share one path: the
 * handler from statusHandler() extracts the bytes, and triggerDelegateWithData() parses, converts
 * and delivers them. The updater overrides only pick out the peripheral and leave the BLE exchange
 * to registration_. Callbacks hold the command weakly, and the command holds the camera weakly, so
 * a message that arrives after either is gone is dropped.
 */
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVMediaOffloadStatusCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Camera/ZVCameraMediaOffloadDelegate.h"
#include "ZelvoSDK/classes/Models/Values/ZVMediaOffloadState.h"
#include "ZelvoSDK/proto/vorp_notify_qvtstatus.pb.h"
#include "ZelvoSDK/proto/vorp_request_get_qvtstatus.pb.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// Device manager, wireless offload manager, camera hub agent, feature enabled, active,
// associated, authorized.
constexpr VORP_EnumRegisterQVTStatus kRegisteredValues[] = {
    VORP_EnumRegisterQVTStatus(1), VORP_EnumRegisterQVTStatus(2), VORP_EnumRegisterQVTStatus(3),
    VORP_EnumRegisterQVTStatus(4), VORP_EnumRegisterQVTStatus(5), VORP_EnumRegisterQVTStatus(6),
    VORP_EnumRegisterQVTStatus(7)};

}  // namespace

std::shared_ptr<ZVMediaOffloadStatusCommand> ZVMediaOffloadStatusCommand::create(
    const std::shared_ptr<ZVCamera>& camera) {
  // The constructor is private, so std::make_shared cannot reach it. The result must be owned by a
  // shared_ptr because the handlers call shared_from_this().
  return std::shared_ptr<ZVMediaOffloadStatusCommand>(new ZVMediaOffloadStatusCommand(camera));
}

// Both add functions get the same value list, so registering and unregistering name the same seven
// parts.
ZVMediaOffloadStatusCommand::ZVMediaOffloadStatusCommand(const std::shared_ptr<ZVCamera>& camera)
    : camera_(camera),
      registration_(ZVProtoBufIdentifiers::kMediaOffloadStatus, ZVBLEReply<ZVBLECameraProtoBufResponseSerializer>,
                    ZVBLEStatusRegistration::messageListing(kRegisteredValues,
                                                            &VORP_RequestGetQVTStatus::add_register_qvt_status,
                                                            &VORP_RequestGetQVTStatus::add_unregister_qvt_status)) {}

void ZVMediaOffloadStatusCommand::registerWithCamera() {
  ZVCamera::registerStatusCommandClass(kZVCameraCommand_MediaOffloadStatus,
                                       [](const std::shared_ptr<ZVCamera>& camera) {
                                         return std::static_pointer_cast<ZVStatusCommand>(create(camera));
                                       });
}

void ZVMediaOffloadStatusCommand::triggerDelegateWithData(platform::ByteView data) {
  // A null result means the bytes did not parse; the delegate then keeps the last state it was
  // given.
  const auto status = ZVProtoBuf::safeParseFromData<VORP_NotifyQVTStatus>(data);
  if (!status) return;
  platform::Value state = ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary(status.get());
  if (state.size() == 0) return;
  const auto camera = camera_.lock();
  // Checked here so that nothing is queued when nobody listens; the queued block has to check
  // again, because the delegate can be cleared in between.
  if (!camera || !camera->mediaOffloadDelegate()) return;
  // Holding the command weakly keeps a queued delivery from prolonging its life.
  std::weak_ptr<ZVMediaOffloadStatusCommand> weak = shared_from_this();
  platform::DispatchQueue::main()->async([weak, state = std::move(state)] {
    const auto self = weak.lock();
    const auto camera = self ? self->camera_.lock() : nullptr;
    if (!camera) return;
    // The delegate of the moment, which may have changed since the status arrived.
    if (const auto delegate = camera->mediaOffloadDelegate()) delegate->cameraDidMediaOffloadStateChange(camera, state);
  });
}

void ZVMediaOffloadStatusCommand::sendRegistrationRequestWithPeripheral(
    const std::shared_ptr<ZVBLEPeripheral>& peripheral, bool enable) {
  // Answers take the same handler as notifications, so the state at registration reaches the
  // delegate without waiting for a change.
  const auto handle = statusHandler();
  registration_.sendRegistration(peripheral, enable,
                                 [handle](const platform::Value& answer, const platform::ErrorPtr& error) {
    if (!error) handle(answer);
  });
}

ZVBLEStatusRegistration::DataHandler ZVMediaOffloadStatusCommand::statusHandler() {
  std::weak_ptr<ZVMediaOffloadStatusCommand> weak = shared_from_this();
  return [weak](const platform::Value& data) {
    // The strong pointer lasts for this one call. Data that carries no bytes is dropped here,
    // before any parsing.
    const auto self = weak.lock();
    if (self && data.bytesPtr()) self->triggerDelegateWithData(*data.bytesPtr());
  };
}

void ZVMediaOffloadStatusCommand::enableNotificationsWithUpdater(
    const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  if (!statusUpdater) return;
  registration_.enableNotifications(statusUpdater->peripheral(), statusHandler());
}

void ZVMediaOffloadStatusCommand::disableNotificationsForPeripheral(
    const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  // The unregistration's answer is a status like any other.
  registration_.disableNotifications(peripheral, statusHandler());
}

void ZVMediaOffloadStatusCommand::registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  enableNotificationsWithUpdater(statusUpdater);
}

void ZVMediaOffloadStatusCommand::unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  if (statusUpdater) disableNotificationsForPeripheral(statusUpdater->peripheral());
}
