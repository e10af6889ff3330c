/*
 * Works out where the camera is from the host's own network interfaces. The lookup runs in steps:
 * pick the link's interface, read the host's IPv4 address on it, then derive the camera's address
 * from that. A failed step passes on as an empty name, then as the error text, and cameraAddress()
 * finally turns it into an empty optional.
 */
#include "app/NetworkMonitor.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>

namespace {

bool containsIgnoringCase(std::string_view text, std::string_view part) {
  // std::tolower is undefined for negative values, so characters go through unsigned char first.
  auto lower = [](unsigned char c) { return static_cast<char>(std::tolower(c)); };
  auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                        [&](char a, char b) { return lower(static_cast<unsigned char>(a)) == lower(static_cast<unsigned char>(b)); });
  return it != text.end();
}

}  // namespace

std::string NetworkMonitor::RNDISConnected() const { return getIPAddressWithBSDName(findCameraInterfaceBSDName()); }

std::string NetworkMonitor::findCameraInterfaceBSDName() const {
  for (const auto& interface : source_->allInterfaces()) {
    // A configured name must match exactly, case included, and is compared with the interface
    // name, not the display name.
    if (!settings_.linkInterface.empty() ? interface.name == settings_.linkInterface
                                         : containsIgnoringCase(interface.displayName, kCameraFamilyName)) {
      return interface.name;
    }
  }
  return {};
}

std::optional<std::string> NetworkMonitor::cameraAddress() const {
  const std::string host = RNDISConnected();
  if (host == kNetworkMonitorError) return std::nullopt;
  // Even a configured address is given only once the link has an IPv4 address.
  if (!settings_.cameraAddress.empty()) return settings_.cameraAddress;
  return cameraAddressForHostAddress(host);
}

std::string NetworkMonitor::getIPAddressWithBSDName(const std::string& bsdName) const {
  std::string found(kNetworkMonitorError);
  if (bsdName.empty()) return found;
  const auto addresses = source_->interfaceAddresses();
  if (!addresses) return found;
  for (const auto& address : *addresses) {
    // There is no break, so a later match overwrites an earlier one.
    if (address.family == AF_INET && address.interfaceName == bsdName) found = address.address;
  }
  return found;
}

void NetworkMonitor::dumpNetworkInterface(const platform::NetworkInterface& interface, std::ostream& out) const {
  out << interface.name << " " << interface.hardwareAddress << "\n";
  out << "display name: " << interface.displayName << "\n";
  out << "index: " << interface.index << "\n";
  if (const auto addresses = source_->interfaceAddresses()) {
    for (const auto& a : *addresses) {
      if (a.interfaceName != interface.name) continue;
      out << (a.family == AF_INET ? "inet " : a.family == AF_INET6 ? "inet6 " : "address ") << a.address << "\n";
    }
  } else {
    out << "addresses: unavailable\n";
  }
}

std::optional<std::string> NetworkMonitor::cameraAddressForHostAddress(std::string_view hostAddress) {
  in_addr parsed{};
  const std::string text(hostAddress);
  // Accepting only a full dotted address guarantees that the rfind below finds a dot.
  if (::inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;
  const size_t lastDot = text.rfind('.');
  // The dot is kept: a host address ending in ".20" gives the same prefix ending in ".51".
  return text.substr(0, lastDot + 1) + "51";
}
