#pragma once
// First-generation provisioning of a camera that has never been used with this host, before any
// ZVCamera exists: pairs over the request's BLE link (else its Wi-Fi link), then reads the
// camera's access-point settings, sets its name and password and switches it on. Every operation
// connects the chosen link and disconnects it when done (not after a failed connect).
//
// Threads: no queue and no lock; one operation at a time. Completions run where the link or its
// command sender calls back. The password is a secret: it goes to the command and nowhere else.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectionRequest.h"
#include "platform/foundation/Error.h"

class ZVCameraProvisioningController : public std::enable_shared_from_this<ZVCameraProvisioningController> {
 public:
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;
  // SSID, password and the default-credentials flag: none and false with an error.
  using SettingsCompletion = std::function<void(platform::ErrorPtr error, std::optional<std::string> ssid,
                                                std::optional<std::string> password, bool hasDefaultCredentials)>;

  // Made shared: an operation keeps its controller alive until it completes.
  static std::shared_ptr<ZVCameraProvisioningController> create();

  const std::shared_ptr<ZVConnectionRequest>& connectionRequest() const { return connectionRequest_; }
  bool pairingSucceeded() const { return pairingSucceeded_; }
  const std::shared_ptr<ZVConnectable>& targetConnectable() const { return targetConnectable_; }

  // A request with neither a BLE nor a Wi-Fi link completes with SDK error 4.
  void pairWithConnectionRequest(std::shared_ptr<ZVConnectionRequest> request, ErrorCompletion completion);
  // These three fail with SDK error 8 "Pairing must occur first" until a pairing succeeded.
  void requestWiFiSettings(SettingsCompletion completion);
  void setWiFiSSID(std::string ssid, std::string password, ErrorCompletion completion);
  void enableWiFi(ErrorCompletion completion);
  // Joins the host itself to a network through the platform's hotspot helper: SDK error 7
  // "Request is unsupported." on this host, which has none.
  void joinWiFiWithSSID(std::string ssid, std::string password, ErrorCompletion completion);

 private:
  ZVCameraProvisioningController() = default;

  // Connects the target, runs `step` (which reports its error), disconnects, then completes.
  void runStep(std::function<void(ErrorCompletion stepDone)> step, ErrorCompletion completion);

  std::shared_ptr<ZVConnectionRequest> connectionRequest_;
  bool pairingSucceeded_ = false;
  std::shared_ptr<ZVConnectable> targetConnectable_;
};
