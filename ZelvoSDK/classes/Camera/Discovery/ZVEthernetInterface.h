#pragma once
// One host interface of the USB-Ethernet link to a camera: the interface's name, the host's IPv4
// address on it and the camera's. A plain value.

#include <cstddef>
#include <functional>
#include <string>

class ZVEthernetInterface {
 public:
  ZVEthernetInterface(std::string name, std::string localAddress, std::string remoteAddress)
      : name_(std::move(name)), localAddress_(std::move(localAddress)), remoteAddress_(std::move(remoteAddress)) {}

  const std::string& name() const { return name_; }
  const std::string& localAddress() const { return localAddress_; }
  const std::string& remoteAddress() const { return remoteAddress_; }

  // All three equal.
  bool operator==(const ZVEthernetInterface& other) const = default;
  // The name's.
  size_t hash() const { return std::hash<std::string>()(name_); }

  std::string description() const;

 private:
  std::string name_;
  std::string localAddress_;
  std::string remoteAddress_;
};

template <>
struct std::hash<ZVEthernetInterface> {
  size_t operator()(const ZVEthernetInterface& interface) const { return interface.hash(); }
};
