#pragma once
// Sends a Wake-on-LAN magic packet for a camera. Implementations log their failures and report
// nothing; any thread may call them.

#include <optional>
#include <string>

class ZVWOLBroadcaster {
 public:
  virtual ~ZVWOLBroadcaster() = default;

  // `macAddress` as text, `ipAddress` dotted IPv4 text or none.
  virtual void sendWOLPacket(const std::string& macAddress, const std::optional<std::string>& ipAddress) = 0;
};
