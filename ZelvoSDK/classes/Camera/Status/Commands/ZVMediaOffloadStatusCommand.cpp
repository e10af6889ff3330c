#include "ZelvoSDK/classes/Camera/Status/Commands/ZVMediaOffloadStatusCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Camera/ZVCameraMediaOffloadDelegate.h"
#include "ZelvoSDK/classes/Models/Values/ZVMediaOffloadState.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "ZelvoSDK/proto/vorp_notify_qvtstatus.pb.h"
#include "ZelvoSDK/proto/vorp_request_get_qvtstatus.pb.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// Device manager, wireless offload manager, camera hub agent, feature enabled, active,
// associated, authorized.
constexpr int kFirstRegisteredValue = 1;
constexpr int kLastRegisteredValue = 7;

// Registers the class with the camera when the library loads.
[[maybe_unused]] const bool kRegistered = [] {
  ZVMediaOffloadStatusCommand::registerWithCamera();
  return true;
}();

}  // namespace

std::shared_ptr<ZVMediaOffloadStatusCommand> ZVMediaOffloadStatusCommand::create(
    const std::shared_ptr<ZVCamera>& camera) {
  return std::shared_ptr<ZVMediaOffloadStatusCommand>(new ZVMediaOffloadStatusCommand(camera));
}

ZVMediaOffloadStatusCommand::ZVMediaOffloadStatusCommand(const std::shared_ptr<ZVCamera>& camera)
    : camera_(camera),
      registration_(ZVProtoBufIdentifiers::kMediaOffloadStatus, ZVBLEReply<ZVBLECameraProtoBufResponseSerializer>) {}

void ZVMediaOffloadStatusCommand::registerWithCamera() {
  ZVCamera::registerStatusCommandClass(kZVCameraCommand_MediaOffloadStatus,
                                       [](const std::shared_ptr<ZVCamera>& camera) {
                                         return std::static_pointer_cast<ZVStatusCommand>(create(camera));
                                       });
}

void ZVMediaOffloadStatusCommand::triggerDelegateWithData(platform::ByteView data) {
  const auto status = ZVProtoBuf::safeParseFromData<VORP_NotifyQVTStatus>(data);
  if (!status) return;
  platform::Value state = ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary(status.get());
  if (state.size() == 0) return;
  const auto camera = camera_.lock();
  if (!camera || !camera->mediaOffloadDelegate()) return;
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
  Builder<VORP_RequestGetQVTStatus> builder;
  for (int value = kFirstRegisteredValue; value <= kLastRegisteredValue; ++value) {
    const auto part = static_cast<VORP_EnumRegisterQVTStatus>(value);
    if (enable) {
      builder->add_register_qvt_status(part);
    } else {
      builder->add_unregister_qvt_status(part);
    }
  }
  std::weak_ptr<ZVMediaOffloadStatusCommand> weak = shared_from_this();
  registration_.send(peripheral, builder.result(),
                     [weak](const platform::Value& answer, const platform::ErrorPtr& error) {
                       const auto self = weak.lock();
                       if (self && !error && answer.bytesPtr()) self->triggerDelegateWithData(*answer.bytesPtr());
                     });
}

void ZVMediaOffloadStatusCommand::enableNotificationsWithUpdater(
    const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  if (!statusUpdater) return;
  std::weak_ptr<ZVMediaOffloadStatusCommand> weak = shared_from_this();
  registration_.listen(statusUpdater->peripheral(), [weak](const platform::Value& data,
                                                           const platform::ErrorPtr& error) {
    if (error) {
      ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelError, "error: %s", platform::describeError(error).c_str());
      return;
    }
    const auto self = weak.lock();
    if (self && data.bytesPtr()) self->triggerDelegateWithData(*data.bytesPtr());
  });
  sendRegistrationRequestWithPeripheral(statusUpdater->peripheral(), true);
}

void ZVMediaOffloadStatusCommand::disableNotificationsForPeripheral(
    const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  registration_.stopListening();
  sendRegistrationRequestWithPeripheral(peripheral, false);
}

void ZVMediaOffloadStatusCommand::registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  enableNotificationsWithUpdater(statusUpdater);
}

void ZVMediaOffloadStatusCommand::unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  if (statusUpdater) disableNotificationsForPeripheral(statusUpdater->peripheral());
}
