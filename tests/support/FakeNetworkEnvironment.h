#pragma once
// A host network a test sets by hand: the interface addresses (and which interfaces are Wi-Fi)
// that an interface source answers, and a change source the test fires. install() puts both in
// force as the process's network environment until the object goes away. Thread-safe.

#include <net/if.h>
#include <sys/socket.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/NetworkChangeSource.h"
#include "platform/net/NetworkEnvironment.h"
#include "platform/net/NetworkInterfaceSource.h"

namespace test_support {

class FakeInterfaceSource final : public platform::NetworkInterfaceSource {
 public:
  std::vector<platform::NetworkInterface> allInterfaces() override { return {}; }
  std::optional<std::vector<platform::InterfaceAddress>> interfaceAddresses() override {
    std::lock_guard lock(mutex_);
    return addresses_;
  }
  std::vector<std::string> wirelessInterfaceNames() override {
    std::lock_guard lock(mutex_);
    return wireless_;
  }

  // None makes the list unreadable.
  void setAddresses(std::optional<std::vector<platform::InterfaceAddress>> addresses) {
    std::lock_guard lock(mutex_);
    addresses_ = std::move(addresses);
  }
  void setWirelessInterfaceNames(std::vector<std::string> names) {
    std::lock_guard lock(mutex_);
    wireless_ = std::move(names);
  }

 private:
  std::mutex mutex_;
  std::optional<std::vector<platform::InterfaceAddress>> addresses_ = std::vector<platform::InterfaceAddress>{};
  std::vector<std::string> wireless_;
};

class FakeChangeSource final : public platform::NetworkChangeSource {
 public:
  // Calls the observers on the calling thread, as the system's watcher thread would.
  void fire(platform::NetworkChange::Kind kind = platform::NetworkChange::Kind::Address, std::string name = {}) {
    notify(platform::NetworkChange{kind, 0, std::move(name)});
  }
};

// An IPv4 address entry; up and running unless `flags` says otherwise.
inline platform::InterfaceAddress ipv4(std::string interfaceName, std::string address,
                                       std::string netmask = "255.255.255.0", std::string broadcast = {},
                                       unsigned flags = IFF_UP | IFF_RUNNING | IFF_BROADCAST) {
  return platform::InterfaceAddress{std::move(interfaceName), AF_INET, std::move(address), std::move(netmask),
                                    std::move(broadcast), flags};
}

class FakeNetworkEnvironment {
 public:
  FakeNetworkEnvironment()
      : interfaces(std::make_shared<FakeInterfaceSource>()), changes(std::make_shared<FakeChangeSource>()) {}
  ~FakeNetworkEnvironment() {
    if (installed_) platform::NetworkEnvironment::reset();
  }

  void install() {
    platform::NetworkEnvironment::install(interfaces, changes);
    installed_ = true;
  }

  const std::shared_ptr<FakeInterfaceSource> interfaces;
  const std::shared_ptr<FakeChangeSource> changes;

 private:
  bool installed_ = false;
};

}  // namespace test_support
