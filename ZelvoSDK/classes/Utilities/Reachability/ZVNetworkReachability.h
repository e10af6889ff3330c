#pragma once
// Whether one target can be reached over the host's links, and news when that changes: a host
// name, an IPv4 address, a pair of the host's address and a peer's address, or the host's
// connection in general. Answered from the network environment's interface list: an address is
// reachable when an interface that is up and running holds a network containing it (a pair: the
// interface holding the local address), the general connection when any interface other than
// loopback is up with an IPv4 address. A host name that is not an IPv4 address counts as the
// general connection.
// Any thread; one lock guards the monitoring state and the block. The block runs on the main
// queue, each time the target's flags change while monitoring.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/net/NetworkChangeSource.h"
#include "platform/net/NetworkInterfaceSource.h"

class ZVNetworkReachability : public std::enable_shared_from_this<ZVNetworkReachability> {
 public:
  enum ZVNetworkReachabilityStatus : int64_t {
    ZVNetworkReachabilityStatusNotReachable = 0,
    ZVNetworkReachabilityStatusReachable = 1,
  };
  static constexpr uint32_t kReachabilityFlagReachable = 0x2;
  static constexpr uint32_t kReachabilityFlagConnectionRequired = 0x4;

  using StatusBlock = std::function<void(int64_t status)>;

  // The same as createForInternetConnection.
  static std::shared_ptr<ZVNetworkReachability> create();
  static std::shared_ptr<ZVNetworkReachability> createWithHostName(const std::string& hostName);
  // Text that is not a dotted IPv4 address stands for 0.0.0.0.
  static std::shared_ptr<ZVNetworkReachability> createWithAddress(const std::string& address);
  static std::shared_ptr<ZVNetworkReachability> createWithLocalAddress(const std::string& localAddress,
                                                                       const std::string& remoteAddress);
  static std::shared_ptr<ZVNetworkReachability> createForInternetConnection();
  // Stops monitoring.
  ~ZVNetworkReachability();

  // Whether monitoring runs afterwards; a second call registers nothing more.
  bool startMonitoring();
  void stopMonitoring();
  bool isMonitoring() const;

  // 0 also when the interfaces can't be read.
  int64_t currentReachabilityStatus() const;
  static int64_t networkStatusForFlags(uint32_t flags);
  // Never required on this host; false without flags.
  bool connectionRequired() const;
  // None when the interfaces can't be read.
  std::optional<uint32_t> reachabilityFlags() const;

  void setReachabilityStatusChangeBlock(StatusBlock block);
  StatusBlock reachabilityStatusBlock() const;

 private:
  enum class Kind { Address, Pair, Internet };
  ZVNetworkReachability(Kind kind, uint32_t localAddress, uint32_t remoteAddress);
  void networkChanged();

  const Kind kind_;
  const uint32_t localAddress_;   // host byte order; 0 for any
  const uint32_t remoteAddress_;  // host byte order
  const std::shared_ptr<platform::NetworkInterfaceSource> interfaces_;
  const std::shared_ptr<platform::NetworkChangeSource> changes_;

  mutable std::mutex mutex_;
  bool bMonitoring_ = false;
  platform::NetworkChangeSource::Token token_ = 0;
  StatusBlock reachabilityStatusBlock_;
  std::atomic<int64_t> lastFlags_{-1};
};
