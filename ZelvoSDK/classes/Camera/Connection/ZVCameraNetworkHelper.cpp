/*
 * Answers at once when the network is already on or cannot be switched on, and otherwise runs a
 * chain of callbacks for BLE: scan, connect, register, snapshot. The scan's two callbacks share
 * one holder, which the first fills with the matching link and the second reads when the scan is
 * over. Each failure ends the chain with one call of the completion, and on success the snapshot
 * request takes the completion over.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraNetworkHelper.h"

#include "ZelvoSDK/classes/Camera/Connection/ZVWiFiHotspotHelperProvider.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLENetworkScanner.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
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
  // An empty completion is replaced by one that does nothing, so the code below can call it
  // without a check.
  if (!completion) completion = [](platform::ErrorPtr) {};
  if (!camera) {
    completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidParameter, "No camera"));
    return;
  }
  // Asked before the switch, so a network that is already on succeeds even where switching it on
  // would be unsupported.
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
  // Shared by both scan callbacks, since neither can return the link to the other; it stays null
  // until a result matches.
  auto found = std::make_shared<std::shared_ptr<ZVBLEConnectable>>();
  const auto identifier = camera->identifier();
  scanner->scanWithTimeout(
      kBLEScanTimeout,
      [found, identifier](const std::shared_ptr<ZVBLENetworkScanner>& s, const std::shared_ptr<ZVBLEScanResult>& result) {
        // Results of other cameras are passed over. A camera without an identifier matches none,
        // so its scan ends with the holder still null.
        if (!identifier || result->identifier() != *identifier) return;
        *found = result->bleConnectable();
        // The link is stored before the stop, so that it is in place whenever the end of the scan
        // is reported.
        s->stop();
      },
      [found, camera, completion](const std::shared_ptr<ZVBLENetworkScanner>&) {
        auto connectable = *found;
        if (!connectable) {
          auto timeout = ZVSDKError::errorWithCode(ZVSDKErrorCodeTimeout,
                                                   ZVSDKError::mainBundleLocalizedString("BLE network scan timed out."));
          // The caller sees the network code, as for a failed connect below, with the timeout
          // handed along as the error beneath it.
          completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, std::nullopt, timeout));
          return;
        }
        // The callback captures the link itself, because it still needs its updater and sender
        // once the connection is open.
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
