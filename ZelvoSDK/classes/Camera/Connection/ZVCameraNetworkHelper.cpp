#include "ZelvoSDK/classes/Camera/Connection/ZVCameraNetworkHelper.h"

#include <algorithm>
#include <vector>

#include "ZelvoSDK/classes/Camera/Connection/ZVWiFiHotspotHelperProvider.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLENetworkScanner.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVScanResultIdentifier.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

platform::ErrorPtr unsupported(std::string_view message) {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported, ZVSDKError::mainBundleLocalizedString(message));
}

}  // namespace

void ZVCameraNetworkHelper::enableNetwork(int64_t networkType, const std::shared_ptr<ZVCamera>& camera,
                                          Completion completion) {
  enableNetwork(networkType, camera, std::move(completion), [] { return ZVBLENetworkScanner::create(); });
}

void ZVCameraNetworkHelper::enableNetwork(int64_t networkType, const std::shared_ptr<ZVCamera>& camera,
                                          Completion completion, const BLEScannerSource& scannerSource) {
  if (!completion) completion = [](platform::ErrorPtr) {};
  if (!camera) {
    completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "No camera"));
    return;
  }
  if (camera->isNetworkEnabled(static_cast<ZVNetworkType>(networkType))) {
    completion(nullptr);
    return;
  }
  switch (networkType) {
    case ZVNetworkTypeBLE:
      if (!camera->isNetworkSupported(ZVNetworkTypeBLE)) {
        completion(unsupported("Enabling BLE network is unsupported."));
        return;
      }
      enableBLE(camera, std::move(completion), scannerSource);
      return;
    case ZVNetworkTypeWiFi:
      // No host offers the hotspot helper that would join the camera's access point.
      ZVWiFiHotspotHelperProvider::wifiHotspotHelper();
      completion(unsupported("Enabling WiFi network is unsupported."));
      return;
    default:
      completion(unsupported("Network type unsupported."));
      return;
  }
}

void ZVCameraNetworkHelper::enableBLE(const std::shared_ptr<ZVCamera>& camera, Completion completion,
                                      const BLEScannerSource& scannerSource) {
  auto scanner = scannerSource ? scannerSource() : nullptr;
  if (!scanner) {
    completion(unsupported("Enabling BLE network is unsupported."));
    return;
  }
  auto found = std::make_shared<std::shared_ptr<ZVBLEConnectable>>();
  // A BLE scan result is keyed by model and last serial characters from model 19 on and by the
  // name's serial word below, which differs from the camera's own identifier for model 18: accept
  // the camera's identifier or the scan-result form its model and serial give.
  std::vector<std::string> keys;
  if (const auto identifier = camera->identifier()) keys.push_back(*identifier);
  if (const auto serial = camera->serialNumber()) {
    if (const auto scanKey = ZVScanResultIdentifier(camera->model(), *serial)) keys.push_back(*scanKey);
    if (camera->model() < ZVBLENetworkScanner::kFirstSerialIdentifiedModel && serial->size() >= kZVScanResultIdentifierSerialLength) {
      keys.push_back(serial->substr(serial->size() - kZVScanResultIdentifierSerialLength));
    }
  }
  scanner->scanWithTimeout(
      kBLEScanTimeout,
      [found, keys](const std::shared_ptr<ZVBLENetworkScanner>& s, const std::shared_ptr<ZVBLEScanResult>& result) {
        if (std::find(keys.begin(), keys.end(), result->identifier()) == keys.end()) return;
        *found = result->bleConnectable();
        s->stop();
      },
      [found, camera, completion](const std::shared_ptr<ZVBLENetworkScanner>&) {
        auto connectable = *found;
        if (!connectable) {
          auto timeout = ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout,
                                                   ZVSDKError::mainBundleLocalizedString("BLE network scan timed out."));
          completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, std::nullopt, timeout));
          return;
        }
        connectable->connectWithCompletionBlock([connectable, camera, completion](platform::ErrorPtr error) {
          if (error) {
            completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, std::nullopt, error));
            return;
          }
          // Status first, so the camera's first BLE commands find its BLE status in place.
          if (auto updater = connectable->statusUpdater()) camera->registerStatusUpdater(std::move(updater));
          if (auto sender = connectable->commandSender()) camera->registerCommandSender(std::move(sender));
          camera->requestSnapshotWithcompletion(completion);
        });
      });
}
