/*
 * Turns MAC address text into a magic packet and sends it over UDP to interface broadcast
 * addresses. The inputs are checked before a socket is opened: first the MAC, then the optional
 * target address, then the interface list, which yields the destinations. Addresses are compared
 * and masked in host byte order and go back to network order only when a destination is built.
 */
#include "ZelvoSDK/classes/Utilities/WOL/ZVWOLBroadcaster_iOS.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/PrintableText.h"
#include "platform/net/NetworkEnvironment.h"

namespace {

std::optional<uint32_t> parseIPv4(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::array<uint8_t, 6>> ZVWOLBroadcaster_iOS::parseMACAddress(std::string_view macAddress) {
  if (macAddress.size() != 17) return std::nullopt;
  std::array<uint8_t, 6> mac{};
  for (size_t i = 0; i < 6; ++i) {
    const int high = hexDigit(macAddress[i * 3]);
    const int low = hexDigit(macAddress[i * 3 + 1]);
    // Pair i starts at i * 3 and its colon follows at i * 3 + 2. The last pair ends at index 16,
    // so i < 5 keeps the colon check inside the 17 characters.
    if (high < 0 || low < 0 || (i < 5 && macAddress[i * 3 + 2] != ':')) return std::nullopt;
    mac[i] = static_cast<uint8_t>(high * 16 + low);
  }
  return mac;
}

platform::Bytes ZVWOLBroadcaster_iOS::magicPacket(const std::array<uint8_t, 6>& mac) {
  platform::Bytes packet(6, 0xFF);
  for (int i = 0; i < 16; ++i) packet.insert(packet.end(), mac.begin(), mac.end());
  return packet;
}

void ZVWOLBroadcaster_iOS::sendWOLPacket(const std::string& macAddress, const std::optional<std::string>& ipAddress) {
  const int32_t log = ZVLOG_ZelvoSDK_WiFi_Command_Sender;
  // Six bytes or nothing: a text of the right length that does not parse is refused as well.
  const auto mac = parseMACAddress(macAddress);
  if (!mac) {
    ZVLOG(log, ZVSDKLogLevelError, "invalid mac address: '%s'", platform::PrintableText::of(macAddress).c_str());
    return;
  }
  uint32_t target = 0;
  if (ipAddress) {
    const auto parsed = parseIPv4(*ipAddress);
    if (!parsed) {
      // Broadcasting everywhere instead of where the caller asked would be a surprise.
      ZVLOG(log, ZVSDKLogLevelError, "invalid ip address: '%s'", platform::PrintableText::of(*ipAddress).c_str());
      return;
    }
    target = *parsed;
  }
  const auto source = platform::NetworkEnvironment::interfaceSource();
  const auto addresses = source ? source->interfaceAddresses() : std::nullopt;
  if (!addresses) {
    ZVLOG(log, ZVSDKLogLevelError, "could not retrieve interfaces");
    return;
  }
  std::vector<sockaddr_in> destinations;
  for (const auto& entry : *addresses) {
    if (entry.family != AF_INET) continue;
    const auto own = parseIPv4(entry.address);
    const auto broadcast = parseIPv4(entry.broadcast);
    if (!own || *own == 0 || !broadcast) continue;  // no IPv4 address, or no broadcast address
    if (target != 0) {
      const uint32_t mask = parseIPv4(entry.netmask).value_or(0xFFFFFFFFu);
      if ((*own & mask) != (target & mask)) continue;
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    destination.sin_port = htons(port_);
    destination.sin_addr.s_addr = htonl(*broadcast);
    destinations.push_back(destination);
    if (target != 0) break;
  }
  // Also reached when a target was given but no interface's network holds it.
  if (destinations.empty()) {
    ZVLOG(log, ZVSDKLogLevelError, "could not find any broadcast addr");
    return;
  }
  const platform::Bytes packet = magicPacket(*mac);
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    ZVLOG(log, ZVSDKLogLevelError, "couldn't create socket");
    return;
  }
  const int on = 1;
  // Without SO_BROADCAST the system refuses to send to a broadcast address.
  if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    ZVLOG(log, ZVSDKLogLevelError, "couldn't enable broadcast");
    ::close(fd);
    return;
  }
  for (const auto& destination : destinations) {
    // Send errors are ignored: the packet is a hint to the camera, never confirmed.
    [[maybe_unused]] auto sent = ::sendto(fd, packet.data(), packet.size(), MSG_NOSIGNAL,
                                          reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
  }
  ::close(fd);
}
