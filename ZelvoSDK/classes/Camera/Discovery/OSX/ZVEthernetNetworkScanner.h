#pragma once
// Finds cameras on USB-Ethernet links. The host's end of such a link holds an IPv4 address in
// 172.2x (second octet starting with 2), the camera answers at host 51 of the same /24. That rule
// can be replaced: a camera simulated on this host is reached over loopback. Each new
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
#include <functional>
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

  // Which host addresses lead to a camera: the camera's address behind a host IPv4 address, none
  // for an address that is no camera link.
  using CameraAddressRule = std::function<std::optional<std::string>(const platform::InterfaceAddress& address)>;

  struct Configuration {
    std::shared_ptr<platform::NetworkInterfaceSource> interfaces;  // null: the network environment's
    std::shared_ptr<platform::NetworkChangeSource> changes;        // null: the network environment's
    int64_t cameraPort = kCameraPort;
    // For the camera-info requests' HTTP clients and the connectables' (null: the SDK's defaults).
    std::optional<platform::URLSessionConfiguration> sessionConfiguration;
    // Null: the USB-Ethernet links' rule (usbEthernetCameraAddress).
    CameraAddressRule cameraAddressRule;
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

  // The candidates among `addresses` in their order: IPv4 addresses the rule (null: the
  // USB-Ethernet one) takes, on interfaces not named in `wifiInterfaceNames`, each with its camera
  // address. One interface with two such addresses gives two entries. None when the list can't
  // be read.
  static std::optional<std::vector<ZVEthernetInterface>> cameraEthernetInterfaces(
      const std::optional<std::vector<platform::InterfaceAddress>>& addresses,
      const std::vector<std::string>& wifiInterfaceNames, const CameraAddressRule& rule = nullptr);
  // The USB-Ethernet rule: an address matching the pattern, the camera at host 51 of its /24.
  static std::optional<std::string> usbEthernetCameraAddress(const platform::InterfaceAddress& address);
  // A camera simulated on this host: the host's loopback address `cameraAddress` (in 127.0.0.0/8)
  // is the link, and the camera answers on it. Any other address, given or found, is no link.
  static CameraAddressRule loopbackCameraRule(std::string cameraAddress);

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
