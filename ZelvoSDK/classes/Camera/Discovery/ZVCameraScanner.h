#pragma once
// The client's way to find cameras: started with option bits that choose the networks, it runs
// one network scanner per network and merges what they report into one ZVCameraScanResult per
// camera identifier, telling its delegate when a camera is found, changes or goes away. For a
// found camera it builds the connection request that the connector opens: one connectable per
// network, in the order the networks first reported the camera.
// No lock and no queue of its own: start, stop and properties on the thread the network scanners
// call back on (the main queue in this system); the delegate is called synchronously there.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/Discovery/ZVCameraScanResult.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVCameraScannerDelegate.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectionRequest.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScanner.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScannerDelegate.h"
#include "platform/foundation/Value.h"

// Option bits of the camera scanner.
enum ZVCameraScannerOption : uint64_t {
  ZVCameraScannerOptionWiFi = 1,  // accepted; this host has no Wi-Fi camera scanner
  ZVCameraScannerOptionBLE = 2,
  ZVCameraScannerOptionUSBEthernet = 4,
};

// Property keys.
// mDNS service type for the mDNS scanner.
inline constexpr std::string_view kZVCameraScannerPropertyKey_ServiceType = "ZVCameraScannerPropertyKey_ServiceType";
// Declared for clients; nothing reads it.
inline constexpr std::string_view kZVCameraScannerPropertyKey_ServiceUUIDs = "ZVCameraScannerPropertyKey_ServiceUUIDs";
// When present, only results with exactly this identifier are taken in.
inline constexpr std::string_view kZVCameraScannerPropertyKey_CameraIdentifier =
    "ZVCameraScannerPropertyKey_CameraIdentifier";

class ZVCameraScanner : public ZVNetworkScannerDelegate, public std::enable_shared_from_this<ZVCameraScanner> {
 public:
  // The network scanners for the option bits, in start order (none is skipped by the caller).
  using NetworkScannerSource =
      std::function<std::vector<std::shared_ptr<ZVNetworkScanner>>(uint64_t option, const platform::Value& properties)>;

  static std::shared_ptr<ZVCameraScanner> create(uint64_t option);
  // Tests give the network scanners.
  static std::shared_ptr<ZVCameraScanner> create(uint64_t option, NetworkScannerSource networkScannerSource);
  // Stops the scanner.
  ~ZVCameraScanner() override;

  // From ZVNetworkScannerProvider, in the order of the option bits: Wi-Fi (legacy, mDNS),
  // USB Ethernet, BLE (the maker's 16-bit service UUID, then the camera service's 128-bit UUID).
  static std::vector<std::shared_ptr<ZVNetworkScanner>> networkScannersForOption(uint64_t option,
                                                                                 const platform::Value& properties);

  const platform::Value& properties() const { return properties_; }
  // Ignored while scanning.
  void setProperties(platform::Value properties);
  // True when at least one network scanner runs; false when already scanning.
  bool start();
  // Keeps the last results; reports no removal.
  void stop();
  bool isScanning() const { return scanning_; }
  uint64_t scanOption() const { return scanOption_; }
  std::vector<std::shared_ptr<ZVCameraScanResult>> scanResults() const;
  const std::vector<std::shared_ptr<ZVNetworkScanner>>& networkScanners() const { return networkScanners_; }
  std::shared_ptr<ZVConnectionRequest> connectionRequestForCameraScanResult(const ZVCameraScanResult& scanResult) const;

  std::shared_ptr<ZVCameraScannerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZVCameraScannerDelegate> delegate) { delegate_ = std::move(delegate); }

  // ZVNetworkScannerDelegate
  void scannerDidAddScanResult(const std::shared_ptr<ZVNetworkScanner>& scanner,
                               const std::shared_ptr<ZVScanResult>& scanResult) override;
  void scannerDidRemoveScanResult(const std::shared_ptr<ZVNetworkScanner>& scanner,
                                  const std::shared_ptr<ZVScanResult>& scanResult) override;

  std::string description() const;

 private:
  ZVCameraScanner(uint64_t option, NetworkScannerSource networkScannerSource);
  static void updateCameraScanResult(ZVCameraScanResult& camera, const ZVScanResult& result);

  platform::Value properties_{platform::Dictionary()};
  std::weak_ptr<ZVCameraScannerDelegate> delegate_;
  bool scanning_ = false;
  const uint64_t scanOption_;
  const NetworkScannerSource networkScannerSource_;
  std::vector<std::shared_ptr<ZVNetworkScanner>> networkScanners_;
  std::map<std::string, std::shared_ptr<ZVCameraScanResult>> scanResultsById_;
  std::map<std::string, std::vector<std::shared_ptr<ZVConnectable>>> connectablesById_;
};
