#pragma once
// The Wake-on-LAN sender: a 102-byte magic packet (six 0xFF bytes, then the six MAC bytes sixteen
// times) to UDP port 9 on the broadcast address of every IPv4 interface, or, given an address,
// of the first interface whose network holds it. Every failure is one Error line on
// ZelvoSDK_WiFi_Command_Sender and nothing sent. Runs synchronously on the caller's thread.
// The provider does not hand it out on this host; it is there for a build whose provider does.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Utilities/WOL/ZVWOLBroadcaster.h"
#include "platform/foundation/Bytes.h"

class ZVWOLBroadcaster_iOS : public ZVWOLBroadcaster {
 public:
  static constexpr uint16_t kWOLPort = 9;
  static constexpr size_t kPacketLength = 102;

  // Tests may send to another port.
  explicit ZVWOLBroadcaster_iOS(uint16_t port = kWOLPort) : port_(port) {}

  void sendWOLPacket(const std::string& macAddress, const std::optional<std::string>& ipAddress) override;

  // Six hexadecimal pairs joined by colons ("a0:b1:c2:d3:e4:f5", 17 characters); none otherwise.
  static std::optional<std::array<uint8_t, 6>> parseMACAddress(std::string_view macAddress);
  static platform::Bytes magicPacket(const std::array<uint8_t, 6>& mac);

 private:
  uint16_t port_;
};
