/*
 * Reads the machine's interfaces and addresses through the C library and completes them with names
 * from sysfs. Listing interfaces takes three passes: the kernel's index and name pairs, then
 * hardware addresses matched by name, then display names looked up in files. Lists from the C
 * library are copied into owned strings before they are freed. Details that can't be read stay
 * empty or fall back to the kernel name, while a failed address query is reported as none.
 */
#include "platform/net/SystemNetworkInterfaceSource.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace platform {

namespace fs = std::filesystem;

namespace {

// The first line of a small sysfs file, without its end of line; empty when unreadable.
std::string readLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (in) std::getline(in, line);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::string hardwareText(const sockaddr_ll& link) {
  std::string text;
  // Bounded both by the length given for this link and by the size of the array, so a longer
  // reported length can't read past it.
  for (unsigned i = 0; i < link.sll_halen && i < sizeof link.sll_addr; ++i) {
    char part[4];
    // The colon goes before each byte but the first: bytes 02 and 1a give "02:1a". Four characters
    // hold the colon, two digits and the closing zero.
    std::snprintf(part, sizeof part, i ? ":%02x" : "%02x", link.sll_addr[i]);
    text += part;
  }
  return text;
}

// An address of `family` as numeric text; empty when absent or of another family.
std::string numericText(const sockaddr* address, int family) {
  if (!address || address->sa_family != family) return {};
  // Sized for IPv6, the longer of the two forms, so it also fits IPv4.
  char text[INET6_ADDRSTRLEN] = {};
  const void* raw = family == AF_INET ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
                                      : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
  return ::inet_ntop(family, raw, text, sizeof text) ? std::string(text) : std::string();
}

}  // namespace

std::vector<std::string> SystemNetworkInterfaceSource::wirelessInterfaceNames() {
  std::vector<std::string> names;
  std::error_code ec;
  // Given an error code, the constructor reports an unreadable folder as an end iterator instead
  // of throwing, and the list comes out empty.
  for (const auto& entry : fs::directory_iterator(sysClassNet_, ec)) {
    // A probe that fails counts as "not there" and leaves the error code of the listing alone.
    std::error_code probe;
    if (fs::exists(entry.path() / "wireless", probe) || fs::exists(entry.path() / "phy80211", probe)) {
      names.push_back(entry.path().filename().string());
    }
  }
  // Directory order is unspecified; sorting gives callers the same order for the same interfaces.
  std::sort(names.begin(), names.end());
  return names;
}

std::string SystemNetworkInterfaceSource::displayNameOf(const std::string& interfaceName) const {
  // Interface names never hold "/", but a name is outside input to this path all the same.
  if (interfaceName.empty() || interfaceName.find('/') != std::string::npos || interfaceName == "." ||
      interfaceName == "..") {
    // Such a name is handed back without opening a file, so ".." can't lead out of the sysfs
    // folder.
    return interfaceName;
  }
  const fs::path folder = sysClassNet_ / interfaceName;
  if (std::string alias = readLine(folder / "ifalias"); !alias.empty()) return alias;
  // The USB device sits one or two levels above the interface's device (the USB interface).
  std::error_code ec;
  // The link has to be resolved first, because parent_path() only cuts text and would otherwise
  // climb the class folder instead of the device tree. An interface with no device behind it sets
  // ec, and the loop is skipped.
  fs::path device = fs::canonical(folder / "device", ec);
  // Tries the resolved folder itself, then its parent; the first one with a product name wins.
  for (int level = 0; !ec && level < 2 && !device.empty(); ++level, device = device.parent_path()) {
    const std::string product = readLine(device / "product");
    if (product.empty()) continue;
    const std::string maker = readLine(device / "manufacturer");
    return maker.empty() ? product : maker + " " + product;
  }
  return interfaceName;
}

std::vector<NetworkInterface> SystemNetworkInterfaceSource::allInterfaces() {
  std::vector<NetworkInterface> interfaces;
  if (struct if_nameindex* list = ::if_nameindex()) {
    // The array ends with an entry whose index is 0 and whose name is null.
    for (struct if_nameindex* entry = list; entry->if_index != 0 && entry->if_name; ++entry) {
      interfaces.push_back(NetworkInterface{entry->if_index, entry->if_name, {}, {}});
    }
    ::if_freenameindex(list);
  }
  std::sort(interfaces.begin(), interfaces.end(),
            [](const NetworkInterface& a, const NetworkInterface& b) { return a.index < b.index; });
  ifaddrs* addresses = nullptr;
  if (::getifaddrs(&addresses) == 0) {
    for (ifaddrs* a = addresses; a; a = a->ifa_next) {
      // On Linux an AF_PACKET entry carries the interface's hardware address. Entries may also
      // come without an address, so the null test must precede the family test.
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_PACKET || !a->ifa_name) continue;
      for (auto& i : interfaces) {
        if (i.name == a->ifa_name) i.hardwareAddress = hardwareText(*reinterpret_cast<const sockaddr_ll*>(a->ifa_addr));
      }
    }
    ::freeifaddrs(addresses);
  }
  for (auto& i : interfaces) i.displayName = displayNameOf(i.name);
  return interfaces;
}

std::optional<std::vector<InterfaceAddress>> SystemNetworkInterfaceSource::interfaceAddresses() {
  ifaddrs* addresses = nullptr;
  if (::getifaddrs(&addresses) != 0) return std::nullopt;
  std::vector<InterfaceAddress> result;
  for (ifaddrs* a = addresses; a; a = a->ifa_next) {
    if (!a->ifa_addr || !a->ifa_name) continue;
    const int family = a->ifa_addr->sa_family;
    char text[INET6_ADDRSTRLEN] = {};
    // Stays null for families other than IPv4 and IPv6, which drops the AF_PACKET entries below.
    const void* raw = nullptr;
    if (family == AF_INET) raw = &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
    if (family == AF_INET6) raw = &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr;
    if (!raw || !::inet_ntop(family, raw, text, sizeof text)) continue;
    InterfaceAddress entry{a->ifa_name, family, text, {}, {}, a->ifa_flags};
    entry.netmask = numericText(a->ifa_netmask, family);
    // The broadcast address shares its field with the peer address of a point-to-point link; the
    // flag tells which of the two is there.
    if (family == AF_INET && (a->ifa_flags & IFF_BROADCAST)) entry.broadcast = numericText(a->ifa_broadaddr, family);
    result.push_back(std::move(entry));
  }
  ::freeifaddrs(addresses);
  return result;
}

}  // namespace platform
