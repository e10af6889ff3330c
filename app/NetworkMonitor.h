#pragma once
// Finds the camera's USB network link (the first interface whose display name holds the camera
// family's name, in any case) and answers this host's IPv4 address on it, or "error". Nothing is
// cached: each call asks the interface source again. Any thread.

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
  explicit NetworkMonitor(std::shared_ptr<platform::NetworkInterfaceSource> source) : source_(std::move(source)) {}

  // The host's IPv4 address on the camera's link, or "error".
  std::string RNDISConnected() const;
  // The IPv4 address of the interface named `bsdName` (the last one listed when it has several),
  // or "error".
  std::string getIPAddressWithBSDName(const std::string& bsdName) const;
  // The name of the camera's interface, or "".
  std::string findCameraInterfaceBSDName() const;
  // A diagnostic listing of one interface: name and hardware address, display name, addresses.
  void dumpNetworkInterface(const platform::NetworkInterface& interface, std::ostream& out) const;

  // The camera's address on the link where the host has `hostAddress`: the host address's first
  // three octets and 51. None when `hostAddress` is not a dotted IPv4 address.
  static std::optional<std::string> cameraAddressForHostAddress(std::string_view hostAddress);

 private:
  std::shared_ptr<platform::NetworkInterfaceSource> source_;
};
