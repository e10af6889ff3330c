#pragma once
// Switches a further network of a camera the client already controls on: BLE by scanning for
// the camera (10 s at most), connecting to the BLE link found and registering its status updater
// and command sender with the camera, then refreshing the camera's status. Wi-Fi needs a hotspot
// helper, which this host does not offer.
// Immediate answers (already enabled, unsupported) come on the caller's thread; the others on the
// main queue or from the camera's snapshot completion.

#include <functional>
#include <memory>

#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"
#include "platform/foundation/Error.h"

class ZVBLENetworkScanner;
class ZVCamera;

class ZVCameraNetworkHelper {
 public:
  using Completion = std::function<void(platform::ErrorPtr error)>;
  // Makes the scanner that looks for the camera (tests give one on their own central).
  using BLEScannerSource = std::function<std::shared_ptr<ZVBLENetworkScanner>()>;

  static constexpr double kBLEScanTimeout = 10.0;

  static void enableNetwork(int64_t networkType, const std::shared_ptr<ZVCamera>& camera, Completion completion);
  static void enableNetwork(int64_t networkType, const std::shared_ptr<ZVCamera>& camera, Completion completion,
                            const BLEScannerSource& scannerSource);

 private:
  static void enableBLE(const std::shared_ptr<ZVCamera>& camera, Completion completion,
                        const BLEScannerSource& scannerSource);
};
