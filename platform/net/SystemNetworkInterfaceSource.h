#pragma once
// This machine's interfaces (if_nameindex) and addresses (getifaddrs), both of the calling
// thread's network namespace. An interface's display name is its alias when it has one, else the
// name of the USB device behind it (manufacturer and product), else its kernel name; those come
// from sysfs, and so does whether an interface is Wi-Fi (it has "wireless" or "phy80211" there).
// Any thread.

#include <filesystem>

#include "platform/net/NetworkInterfaceSource.h"

namespace platform {

class SystemNetworkInterfaceSource final : public NetworkInterfaceSource {
 public:
  explicit SystemNetworkInterfaceSource(std::filesystem::path sysClassNet = "/sys/class/net")
      : sysClassNet_(std::move(sysClassNet)) {}

  std::vector<NetworkInterface> allInterfaces() override;
  std::optional<std::vector<InterfaceAddress>> interfaceAddresses() override;
  std::vector<std::string> wirelessInterfaceNames() override;

  std::string displayNameOf(const std::string& interfaceName) const;

 private:
  std::filesystem::path sysClassNet_;
};

}  // namespace platform
