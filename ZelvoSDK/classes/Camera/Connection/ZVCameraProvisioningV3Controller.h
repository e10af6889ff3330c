#pragma once
// Session provisioning of a camera before any ZVCamera exists: pairs over BLE and confirms with
// the pairing-complete command, then reads the Wi-Fi settings, sets the access-point name and
// reads the camera info. Each step connects the BLE link and disconnects it when done, unless a
// session (beginSession … endSession) keeps the link up across steps.
//
// Threads: no queue and no lock; one operation at a time. Completions run where the link or its
// command sender calls back.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectionRequest.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfo.h"
#include "platform/foundation/Error.h"

class ZVCameraProvisioningV3Controller : public std::enable_shared_from_this<ZVCameraProvisioningV3Controller> {
 public:
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;
  // SSID and password: none with an error.
  using SettingsCompletion =
      std::function<void(platform::ErrorPtr error, std::optional<std::string> ssid, std::optional<std::string> password)>;
  using InfoCompletion = std::function<void(platform::ErrorPtr error, std::shared_ptr<ZVCameraInfo> info)>;

  // Made shared: an operation keeps its controller alive until it completes.
  static std::shared_ptr<ZVCameraProvisioningV3Controller> create();

  const std::shared_ptr<ZVConnectionRequest>& connectionRequest() const { return connectionRequest_; }
  const std::shared_ptr<ZVConnectable>& targetConnectable() const { return targetConnectable_; }
  bool pairingSucceeded() const { return pairingSucceeded_; }
  bool autoDisconnect() const { return autoDisconnect_; }

  // Steps leave the link up until endSession, which disconnects it.
  void beginSession();
  void endSession();

  // SDK error 4 without a BLE link in the request.
  void pairWithConnectionRequest(std::shared_ptr<ZVConnectionRequest> request, ErrorCompletion completion);
  // These three fail with SDK error 8 "Pairing must occur first" until a pairing succeeded.
  void requestWiFiSettings(SettingsCompletion completion);
  void setWiFiSSID(std::string ssid, ErrorCompletion completion);
  void requestCameraInfo(InfoCompletion completion);
  // Ends a step: disconnects the link unless a session runs.
  void finish(std::function<void()> completion);

 private:
  ZVCameraProvisioningV3Controller() = default;

  // Connects the target, runs `step`, finishes, then hands the step's error to `completion`.
  void runStep(std::function<void(ErrorCompletion stepDone)> step, ErrorCompletion completion);

  std::shared_ptr<ZVConnectionRequest> connectionRequest_;
  std::shared_ptr<ZVConnectable> targetConnectable_;
  bool pairingSucceeded_ = false;
  bool autoDisconnect_ = true;
};
