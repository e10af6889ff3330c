#pragma once
// Wireless 2.0 on-boarding of a camera before any ZVCamera exists: needs a Wi-Fi and a BLE link
// to the camera, pairs over BLE (which then stays connected) and ends the on-boarding with the
// pairing-complete command.
//
// Threads: no queue and no lock; one operation at a time. Completions run where the link or its
// command sender calls back.

#include <functional>
#include <memory>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectionRequest.h"
#include "platform/foundation/Error.h"

class ZVCameraProvisioningV2Controller : public std::enable_shared_from_this<ZVCameraProvisioningV2Controller> {
 public:
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;

  // Made shared: an operation keeps its controller alive until it completes.
  static std::shared_ptr<ZVCameraProvisioningV2Controller> create();

  const std::shared_ptr<ZVConnectionRequest>& connectionRequest() const { return connectionRequest_; }
  bool pairingSucceeded() const { return pairingSucceeded_; }
  const std::shared_ptr<ZVConnectable>& targetBLEConnectable() const { return targetBLEConnectable_; }
  const std::shared_ptr<ZVConnectable>& targetWIFIConnectable() const { return targetWIFIConnectable_; }

  void beginPairingWithConnectionRequest(std::shared_ptr<ZVConnectionRequest> request, ErrorCompletion completion);
  void endPairing(ErrorCompletion completion);

 private:
  ZVCameraProvisioningV2Controller() = default;

  void pairOverTargets(ErrorCompletion completion);

  std::shared_ptr<ZVConnectionRequest> connectionRequest_;
  bool pairingSucceeded_ = false;
  std::shared_ptr<ZVConnectable> targetBLEConnectable_;
  std::shared_ptr<ZVConnectable> targetWIFIConnectable_;
};
