#pragma once
// Finds the camera's USB network link (the first interface whose display name holds the camera
// family's name, in any case, or the interface a setting names) and answers this host's IPv4
// address on it, or "error". The camera's address on the link is derived from the host's, unless
// a setting gives it (the demo's simulated camera listens on loopback). Nothing is cached: each
// call asks the interface source again. Any thread.

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "platform/net/NetworkInterfaceSource.h"

// The answer of a lookup that found no address.
inline constexpr std::string_view kNetworkMonitorError = "error";
// The camera family's name, as it shows in the link's display name.
inline constexpr std::string_view kCameraFamilyName = "VEXA";

class NetworkMonitor {
 public:
  struct Settings {
    std::string linkInterface;  // the interface to take as the camera's link; "": find it by name
    std::string cameraAddress;  // "host[:port]" of the camera on the link; "": derived
  };

  explicit NetworkMonitor(std::shared_ptr<platform::NetworkInterfaceSource> source, Settings settings = {})
      : source_(std::move(source)), settings_(std::move(settings)) {}

  // The host's IPv4 address on the camera's link, or "error".
  std::string RNDISConnected() const;
  // The IPv4 address of the interface named `bsdName` (the last one listed when it has several),
  // or "error".
  std::string getIPAddressWithBSDName(const std::string& bsdName) const;
  // The name of the camera's interface, or "".
  std::string findCameraInterfaceBSDName() const;
  // The camera's address ("host[:port]") on its link; none without a link.
  std::optional<std::string> cameraAddress() const;
  // A diagnostic listing of one interface: name and hardware address, display name, addresses.
  void dumpNetworkInterface(const platform::NetworkInterface& interface, std::ostream& out) const;

  // The camera's address on the link where the host has `hostAddress`: the host address's first
  // three octets and 51. None when `hostAddress` is not a dotted IPv4 address.
  static std::optional<std::string> cameraAddressForHostAddress(std::string_view hostAddress);

 private:
  std::shared_ptr<platform::NetworkInterfaceSource> source_;
  Settings settings_;
};
