#pragma once
// The host's network interfaces and their addresses, as the system reports them: the system
// source reads this machine, tests use a fake. Any thread.

#include <optional>
#include <string>
#include <vector>

namespace platform {

struct NetworkInterface {
  unsigned index = 0;
  std::string name;         // the kernel's interface name ("usb0", "enx…")
  std::string displayName;  // what a user would call it (alias, or the USB device's name)
  std::string hardwareAddress;
};

struct InterfaceAddress {
  std::string interfaceName;
  int family = 0;  // AF_INET, AF_INET6
  std::string address;  // numeric text
  std::string netmask;    // numeric text; empty when the system gives none
  std::string broadcast;  // IPv4 broadcast address, numeric text; empty when there is none
  unsigned flags = 0;     // the interface's IFF_ flags (IFF_UP, IFF_RUNNING, IFF_LOOPBACK...)
};

class NetworkInterfaceSource {
 public:
  virtual ~NetworkInterfaceSource() = default;
  // Every interface, in the system's order (by index).
  virtual std::vector<NetworkInterface> allInterfaces() = 0;
  // Every interface address (the BSD interface-address list); none when it can't be read.
  virtual std::optional<std::vector<InterfaceAddress>> interfaceAddresses() = 0;
  // The names of the Wi-Fi interfaces; a source that can't tell answers none.
  virtual std::vector<std::string> wirelessInterfaceNames() { return {}; }
};

}  // namespace platform
