/*
 * Picks the first usable IPv4 address among a service's raw socket addresses and formats it as
 * text.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVNetServiceAddress.h"

#include <arpa/inet.h>

#include <cstring>

std::optional<in_addr> ZVNetServiceAddress::rawIPv4AddressOfService(const platform::NetService& service) {
  static_assert(sizeof(sockaddr_in) == 16);
  for (const platform::Bytes& address : service.addresses()) {
    // An IPv6 socket address is longer, so it is passed over here before its bytes are read.
    if (address.size() != sizeof(sockaddr_in)) continue;
    sockaddr_in socketAddress{};
    // Copied because the byte buffer need not be aligned for a sockaddr_in.
    std::memcpy(&socketAddress, address.data(), sizeof(socketAddress));
    if (socketAddress.sin_family != AF_INET || socketAddress.sin_addr.s_addr == 0) continue;
    return socketAddress.sin_addr;
  }
  return std::nullopt;
}

std::optional<std::string> ZVNetServiceAddress::ipAddress(const platform::NetService& service) {
  const auto address = rawIPv4AddressOfService(service);
  if (!address) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &*address, text, sizeof(text))) return std::nullopt;
  return std::string(text);
}
