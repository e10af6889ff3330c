#pragma once
// The IPv4 address of a discovered service, for an mDNS camera scanner. Nothing calls it yet:
// this system has no such scanner. Stateless; any thread.

#include <netinet/in.h>

#include <optional>
#include <string>

#include "platform/net/NetService.h"

class ZVNetServiceAddress {
 public:
  ZVNetServiceAddress() = delete;

  // The first of the service's addresses that is an IPv4 socket address (exactly the 16 bytes of
  // a sockaddr_in, of the IPv4 family) with an address other than 0.0.0.0; none otherwise.
  static std::optional<in_addr> rawIPv4AddressOfService(const platform::NetService& service);
  // That address in dotted decimal; none without one.
  static std::optional<std::string> ipAddress(const platform::NetService& service);
};
