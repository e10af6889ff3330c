// Sensor pairing, the client's side: the pairing-mode, scan and pairing operations hand over to the
// camera's sensor manager; the white-list operations and the global auto-connect switch are one
// command each. Lives beside the manager, which the camera layer only knows by name.

#include <utility>

#include "ZelvoSDK/classes/Camera/BLE/Sensors/ZVBLESensorManager.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetAutoconnectCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorGetDeviceInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorSetAutoconnectCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistConfigureCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Sensor/ZVBLESensorWhitelistRemoveCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLESensorWhitelistResponse.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// Hands `work` the camera's manager. The manager is registered by this layer, so it is always
// there; should a host have replaced the registration with none, `refuse` (when given) still gets
// its one call, on the main queue.
template <class Work>
void withManager(const std::shared_ptr<ZVBLESensorManager>& manager, Work work,
                 std::function<void(platform::ErrorPtr)> refuse) {
  if (manager) {
    work(*manager);
  } else if (refuse) {
    platform::DispatchQueue::main()->async([refuse = std::move(refuse)] {
      refuse(ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported, std::string("Sensor pairing is unsupported")));
    });
  }
}

// The page a white-list reply carries: its data, or, when a device could not be read, the
// developer data of its error (the devices before the bad one).
std::shared_ptr<const ZVBLESensorWhitelistResponse> whitelistPage(const ZVCommandResponse& response) {
  if (auto page = response.data().objectAs<ZVBLESensorWhitelistResponse>()) return page;
  if (const auto& error = response.error()) {
    if (const platform::Value* data = error->userInfoValue(kZVSDKErrorDeveloperDataKey)) {
      return data->objectAs<ZVBLESensorWhitelistResponse>();
    }
  }
  return nullptr;
}

}  // namespace

// ---- Through the sensor manager -------------------------------------------------------------

void ZVCamera::enableSensorPairingMode(bool enable, ErrorCompletion completion) {
  withManager(
      sensorManager(), [&](ZVBLESensorManager& manager) { manager.enableSensorPairingMode(enable, completion); },
      completion);
}

bool ZVCamera::isSensorPairingModeEnabled() {
  const auto manager = sensorManager();
  return manager && manager->isSensorPairingModeEnabled();
}

void ZVCamera::enableSensorScan(bool enable, ErrorCompletion completion) {
  withManager(
      sensorManager(), [&](ZVBLESensorManager& manager) { manager.enableSensorScan(enable, completion); }, completion);
}

void ZVCamera::requestSensorScanResultsWithCompletion(
    std::function<void(platform::ErrorPtr error, SensorScanResults)> completion) {
  withManager(
      sensorManager(), [&](ZVBLESensorManager& manager) { manager.requestSensorScanResults(completion); },
      completion ? [completion](platform::ErrorPtr error) { completion(std::move(error), {}); }
                 : std::function<void(platform::ErrorPtr)>());
}

void ZVCamera::pairSensor(std::shared_ptr<const ZVBLESensorScanResult> sensor, ErrorCompletion completion) {
  withManager(
      sensorManager(), [&](ZVBLESensorManager& manager) { manager.pairSensor(sensor, completion); }, completion);
}

void ZVCamera::cancelSensorPairingWithCompletion(ErrorCompletion completion) {
  withManager(
      sensorManager(), [&](ZVBLESensorManager& manager) { manager.cancelSensorPairing(completion); }, completion);
}

// ---- The white list, one command each -------------------------------------------------------

void ZVCamera::forgetSensor(std::shared_ptr<const ZVBLEPairedSensor> sensor, ErrorCompletion completion) {
  send(std::make_shared<ZVBLESensorWhitelistRemoveCommand>(std::move(sensor)), std::move(completion));
}

void ZVCamera::requestPairedSensorsWithCompletion(
    std::function<void(platform::ErrorPtr error, PairedSensors)> completion) {
  processCommand(std::make_shared<ZVBLESensorWhitelistCommand>(std::nullopt),
                 [completion = std::move(completion)](ZVCommandResponsePtr response) {
                   if (!completion) return;
                   if (!response) {
                     completion(nullptr, {});
                     return;
                   }
                   const auto page = whitelistPage(*response);
                   completion(response->error(), page ? page->devices() : PairedSensors{});
                 });
}

void ZVCamera::requestPairedInfoForSensor(
    std::shared_ptr<const ZVBLESensor> sensor,
    std::function<void(platform::ErrorPtr error, std::shared_ptr<const ZVBLEPairedSensor>)> completion) {
  processCommand(std::make_shared<ZVBLESensorGetDeviceInfoCommand>(std::move(sensor)),
                 [completion = std::move(completion)](ZVCommandResponsePtr response) {
                   if (!completion) return;
                   if (!response) {
                     completion(nullptr, nullptr);
                     return;
                   }
                   completion(response->error(), response->data().objectAs<ZVBLEPairedSensor>());
                 });
}

void ZVCamera::enableAutoConnect(bool enable, std::shared_ptr<const ZVBLEPairedSensor> sensor,
                                 ErrorCompletion completion) {
  send(std::make_shared<ZVBLESensorWhitelistConfigureCommand>(std::move(sensor), enable), std::move(completion));
}

void ZVCamera::requestIsGlobalSensorAutoConnectEnabledWithCompletion(
    std::function<void(platform::ErrorPtr error, bool enabled)> completion) {
  sendForData(std::make_shared<ZVBLESensorGetAutoconnectCommand>(),
              [completion = std::move(completion)](platform::Value data, platform::ErrorPtr error) {
                if (completion) completion(std::move(error), data.toBool());
              });
}

void ZVCamera::enableGlobalSensorAutoConnect(bool enable, ErrorCompletion completion) {
  send(std::make_shared<ZVBLESensorSetAutoconnectCommand>(enable), std::move(completion));
}
