#pragma once
// The road a user's camera takes, run against a camera at a known address: the SDK's Ethernet
// scanner finds it on its link and ZVCameraConnector connects it. A camera on a loopback address
// (the simulated camera) is found with the scanner's loopback rule, any other with the
// USB-Ethernet one. The first camera the scanner reports is connected; the outcome (the ready
// camera, or why there is none) is told once, on the main queue, and the scanner is stopped then.
//
// Main thread only. The connection holds itself while it runs; the caller keeps the camera.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraConnector.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraConnectorDelegate.h"
#include "ZelvoSDK/classes/Camera/Discovery/OSX/ZVEthernetNetworkScanner.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScannerDelegate.h"

class ZVCamera;

class CameraLinkConnection : public ZVNetworkScannerDelegate,
                             public ZVCameraConnectorDelegate,
                             public std::enable_shared_from_this<CameraLinkConnection> {
 public:
  struct Options {
    std::string cameraAddress = "127.0.0.1";
    uint16_t cameraPort = 80;
    // Null: the host's own interfaces and change news.
    std::shared_ptr<platform::NetworkInterfaceSource> interfaces;
    std::shared_ptr<platform::NetworkChangeSource> changes;
    // For the scanner's and the camera's HTTP clients (none: the SDK's defaults).
    std::optional<platform::URLSessionConfiguration> sessionConfiguration;
  };
  using Completion = std::function<void(std::shared_ptr<ZVCamera> camera, platform::ErrorPtr error)>;

  static std::shared_ptr<CameraLinkConnection> create(Options options);

  // Starts scanning; `completion` hears the outcome. A second start while one runs is ignored.
  void start(Completion completion);
  // Stops scanning and connecting; the completion is not called.
  void cancel();

  const std::shared_ptr<ZVEthernetNetworkScanner>& scanner() const { return scanner_; }

  void scannerDidAddScanResult(const std::shared_ptr<ZVNetworkScanner>& scanner,
                               const std::shared_ptr<ZVScanResult>& result) override;
  void scannerDidRemoveScanResult(const std::shared_ptr<ZVNetworkScanner>&, const std::shared_ptr<ZVScanResult>&) override {}
  void connectorDidConnectToCamera(const std::shared_ptr<ZVCameraConnector>& connector,
                                   const std::shared_ptr<ZVCamera>& camera) override;
  void connectorDidFailToConnectWithError(const std::shared_ptr<ZVCameraConnector>& connector,
                                          const platform::ErrorPtr& error) override;

 private:
  explicit CameraLinkConnection(Options options);
  void finish(std::shared_ptr<ZVCamera> camera, platform::ErrorPtr error);

  const Options options_;
  std::shared_ptr<ZVEthernetNetworkScanner> scanner_;
  std::shared_ptr<ZVCameraConnector> connector_;
  Completion completion_;
  // Held from start to the outcome: the scanner and connector hold their delegate weakly.
  std::shared_ptr<CameraLinkConnection> running_;
  bool connecting_ = false;
};
