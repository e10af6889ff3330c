#pragma once
// Where the SDK reads the host's network from: the interface source and the change source in
// force. Programs run on this machine's (getifaddrs and sysfs, netlink); a test installs its own
// pair and restores the system's with reset(). Thread-safe.

#include <memory>

#include "platform/net/NetworkChangeSource.h"
#include "platform/net/NetworkInterfaceSource.h"

namespace platform {

class NetworkEnvironment {
 public:
  NetworkEnvironment() = delete;

  static std::shared_ptr<NetworkInterfaceSource> interfaceSource();
  static std::shared_ptr<NetworkChangeSource> changeSource();
  // Null leaves that one at the system's.
  static void install(std::shared_ptr<NetworkInterfaceSource> interfaces, std::shared_ptr<NetworkChangeSource> changes);
  static void reset();
};

}  // namespace platform
