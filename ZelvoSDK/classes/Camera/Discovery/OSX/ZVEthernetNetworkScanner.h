#pragma once
// Finds cameras on USB-Ethernet links. The host's end of such a link holds an IPv4 address in
// 172.2x (second octet starting with 2), the camera answers at host 51 of the same /24. Each new
// wired candidate's camera is asked for its info over HTTP; a camera that answers is reported
// to the delegate, one result per interface. Every IPv4 address or link change of the host
// starts a new synchronisation: vanished interfaces are reported removed, new ones asked; an
// interface whose camera has not answered is asked again then (and only then). One request per
// interface is under way at a time: its sender is dropped when the reply arrives or the interface
// goes away, and a reply counts only for the request still current for its interface.
//
// Start, stop and the delegate on the main thread: replies and changes are handled on the main
// queue, so the scanner needs no lock. A pending request keeps the scanner alive until its reply.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVEthernetInterface.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVEthernetScanResult.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScanner.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkScannerDelegate.h"
#include "platform/net/NetworkChangeSource.h"
#include "platform/net/NetworkInterfaceSource.h"
#include "platform/net/URLSessionConfiguration.h"

class ZVCommandSender;

class ZVEthernetNetworkScanner : public ZVNetworkScanner, public std::enable_shared_from_this<ZVEthernetNetworkScanner> {
 public:
  static constexpr std::string_view kAddressPatternTemplate = "^%@\\.2\\d*\\.\\d+\\.\\d+$";
  static constexpr std::string_view kAddressFirstOctet = "172";
  static constexpr std::string_view kCameraHostNumber = "51";
  static constexpr int64_t kCameraPort = 80;

  struct Configuration {
    std::shared_ptr<platform::NetworkInterfaceSource> interfaces;  // null: the network environment's
    std::shared_ptr<platform::NetworkChangeSource> changes;        // null: the network environment's
    int64_t cameraPort = kCameraPort;
    // For the camera-info requests' HTTP clients and the connectables' (null: the SDK's defaults).
    std::optional<platform::URLSessionConfiguration> sessionConfiguration;
  };

  static std::shared_ptr<ZVEthernetNetworkScanner> create();
  static std::shared_ptr<ZVEthernetNetworkScanner> create(Configuration configuration);
  // Stops the scanner.
  ~ZVEthernetNetworkScanner() override;

  bool isScanning() const override { return scanning_; }
  void start() override;
  void stop() override;
  std::shared_ptr<ZVNetworkScannerDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZVNetworkScannerDelegate> delegate) override { delegate_ = std::move(delegate); }

  // The candidates among `addresses` in their order: IPv4 addresses matching the pattern on
  // interfaces not named in `wifiInterfaceNames`, each with its camera address. One interface
  // with two matching addresses gives two entries. None when the list can't be read.
  static std::optional<std::vector<ZVEthernetInterface>> cameraEthernetInterfaces(
      const std::optional<std::vector<platform::InterfaceAddress>>& addresses,
      const std::vector<std::string>& wifiInterfaceNames);

  // By interface name: what was reported, and the interfaces whose camera answered.
  const std::map<std::string, std::shared_ptr<ZVEthernetScanResult>>& scanResults() const { return scanResults_; }
  const std::map<std::string, ZVEthernetInterface>& interfaces() const { return interfaces_; }
  // Camera-info requests under way, one at most per interface.
  size_t commandSenderCount() const { return commandSenders_.size(); }
  bool isMonitoringNetwork() const { return changeToken_ != 0; }

  // Synchronises once more, as a change of the host's IPv4 configuration does.
  void syncScanResults();

 private:
  explicit ZVEthernetNetworkScanner(Configuration configuration);

  std::optional<std::vector<ZVEthernetInterface>> cameraEthernetInterfaces() const;
  std::vector<std::string> wifiInterfaceNames() const;
  void addScanResultsAndNotify(const std::vector<ZVEthernetInterface>& candidates);
  void removeScanResultsAndNotify(const std::vector<ZVEthernetInterface>& candidates);
  void cameraInfoDidArrive(const ZVEthernetInterface& interface, uint64_t request, const ZVCommandResponsePtr& response);
  void startNetworkMonitor();
  void stopNetworkMonitor();
  void IPConfigurationChanged();

  Configuration configuration_;
  std::weak_ptr<ZVNetworkScannerDelegate> delegate_;
  bool scanning_ = false;
  std::map<std::string, std::shared_ptr<ZVEthernetScanResult>> scanResults_;
  std::map<std::string, ZVEthernetInterface> interfaces_;
  // The request under way for an interface: its sender (which keeps it alive) and its number.
  struct Probe {
    std::shared_ptr<ZVCommandSender> sender;
    uint64_t request = 0;
  };
  std::unordered_map<ZVEthernetInterface, Probe> commandSenders_;
  uint64_t lastRequest_ = 0;
  platform::NetworkChangeSource::Token changeToken_ = 0;
};
