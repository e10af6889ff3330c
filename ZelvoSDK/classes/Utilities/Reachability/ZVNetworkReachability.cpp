/*
 * Decides reachability by matching IPv4 addresses against the host's interface list. The factories
 * fix the target and its kind, and reachabilityFlags() turns the current list into a flag word
 * from which the status is derived. While monitoring, each notification makes networkChanged()
 * compare fresh flags with lastFlags_ and, on a difference, queue the block on the main queue.
 * lastFlags_ is atomic because notifications update it without taking the lock.
 */
#include "ZelvoSDK/classes/Utilities/Reachability/ZVNetworkReachability.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/net/NetworkEnvironment.h"

namespace {

// Dotted IPv4 text in host byte order; 0.0.0.0 for anything else.
uint32_t parseAddress(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return 0;
  return ntohl(address.s_addr);
}

// Keeps text that is no address apart from a valid all-zero address; parseAddress() gives 0 for
// both.
std::optional<uint32_t> parseStrict(const std::string& text) {
  in_addr address{};
  if (::inet_pton(AF_INET, text.c_str(), &address) != 1) return std::nullopt;
  return ntohl(address.s_addr);
}

bool isUsable(const platform::InterfaceAddress& entry) {
  return entry.family == AF_INET && (entry.flags & IFF_UP) && (entry.flags & IFF_RUNNING);
}

// The network parts must match: with mask 0xFFFFFF00, own 0x0A000102 and target 0x0A0001FE both
// reduce to 0x0A000100, while target 0x0A000201 gives 0x0A000200 and fails. Without a netmask only
// the interface's own address matches.
bool contains(const platform::InterfaceAddress& entry, uint32_t address) {
  const uint32_t own = parseAddress(entry.address);
  const uint32_t mask = entry.netmask.empty() ? 0xFFFFFFFFu : parseAddress(entry.netmask);
  return own != 0 && (own & mask) == (address & mask);
}

}  // namespace

ZVNetworkReachability::ZVNetworkReachability(Kind kind, uint32_t localAddress, uint32_t remoteAddress)
    : kind_(kind),
      localAddress_(localAddress),
      remoteAddress_(remoteAddress),
      interfaces_(platform::NetworkEnvironment::interfaceSource()),
      changes_(platform::NetworkEnvironment::changeSource()) {}

std::shared_ptr<ZVNetworkReachability> ZVNetworkReachability::create() { return createForInternetConnection(); }

std::shared_ptr<ZVNetworkReachability> ZVNetworkReachability::createWithHostName(const std::string& hostName) {
  if (auto address = parseStrict(hostName)) {
    return std::shared_ptr<ZVNetworkReachability>(new ZVNetworkReachability(Kind::Address, 0, *address));
  }
  // The name is not looked up; the general connection stands in for it.
  return createForInternetConnection();
}

std::shared_ptr<ZVNetworkReachability> ZVNetworkReachability::createWithAddress(const std::string& address) {
  const uint32_t remote = parseAddress(address);
  if (remote == 0) return createForInternetConnection();
  return std::shared_ptr<ZVNetworkReachability>(new ZVNetworkReachability(Kind::Address, 0, remote));
}

std::shared_ptr<ZVNetworkReachability> ZVNetworkReachability::createWithLocalAddress(const std::string& localAddress,
                                                                                     const std::string& remoteAddress) {
  return std::shared_ptr<ZVNetworkReachability>(
      new ZVNetworkReachability(Kind::Pair, parseAddress(localAddress), parseAddress(remoteAddress)));
}

std::shared_ptr<ZVNetworkReachability> ZVNetworkReachability::createForInternetConnection() {
  return std::shared_ptr<ZVNetworkReachability>(new ZVNetworkReachability(Kind::Internet, 0, 0));
}

ZVNetworkReachability::~ZVNetworkReachability() { stopMonitoring(); }

std::optional<uint32_t> ZVNetworkReachability::reachabilityFlags() const {
  if (!interfaces_) return std::nullopt;
  const auto addresses = interfaces_->interfaceAddresses();
  // An empty list still gives flags, namely 0; only an unreadable one gives none.
  if (!addresses) return std::nullopt;
  bool reachable = false;
  for (const auto& entry : *addresses) {
    if (!isUsable(entry)) continue;
    switch (kind_) {
      case Kind::Internet:
        reachable = !(entry.flags & IFF_LOOPBACK);
        break;
      case Kind::Address:
        reachable = contains(entry, remoteAddress_);
        break;
      case Kind::Pair:
        // Both tests apply to the same interface, so a peer reached through another link does not
        // count. Local address 0 accepts any interface.
        reachable = (localAddress_ == 0 || parseAddress(entry.address) == localAddress_) && contains(entry, remoteAddress_);
        break;
    }
    // Without this exit the next usable interface would overwrite a positive result.
    if (reachable) break;
  }
  return reachable ? kReachabilityFlagReachable : 0u;
}

int64_t ZVNetworkReachability::networkStatusForFlags(uint32_t flags) {
  return (flags & kReachabilityFlagReachable) ? ZVNetworkReachabilityStatusReachable
                                               : ZVNetworkReachabilityStatusNotReachable;
}

int64_t ZVNetworkReachability::currentReachabilityStatus() const {
  const auto flags = reachabilityFlags();
  return flags ? networkStatusForFlags(*flags) : ZVNetworkReachabilityStatusNotReachable;
}

bool ZVNetworkReachability::connectionRequired() const {
  const auto flags = reachabilityFlags();
  return flags && (*flags & kReachabilityFlagConnectionRequired);
}

bool ZVNetworkReachability::startMonitoring() {
  std::lock_guard lock(mutex_);
  if (bMonitoring_) return true;
  if (!changes_) return false;
  // Read before the observer is added, so the first notification is compared with the state at the
  // start. -1 marks unreadable interfaces, apart from 0 for unreachable.
  const auto flags = reachabilityFlags();
  lastFlags_ = flags ? static_cast<int64_t>(*flags) : -1;
  // A weak reference, so that monitoring does not keep the object alive.
  std::weak_ptr<ZVNetworkReachability> weak = weak_from_this();
  token_ = changes_->addObserver([weak](const platform::NetworkChange&) {
    if (auto self = weak.lock()) self->networkChanged();
  });
  // Token 0 counts as no registration: monitoring stays off and a later start tries again.
  bMonitoring_ = token_ != 0;
  return bMonitoring_;
}

void ZVNetworkReachability::stopMonitoring() {
  platform::NetworkChangeSource::Token token = 0;
  {
    std::lock_guard lock(mutex_);
    token = token_;
    token_ = 0;
    bMonitoring_ = false;
  }
  // The observer is removed with the lock released. The token was cleared under it, so a second
  // stop removes nothing.
  if (token && changes_) changes_->removeObserver(token);
}

bool ZVNetworkReachability::isMonitoring() const {
  std::lock_guard lock(mutex_);
  return bMonitoring_;
}

void ZVNetworkReachability::networkChanged() {
  // On the change source's thread: the flags are read now, so that a link that goes down and
  // comes back is seen twice even when the main queue runs later.
  const auto flags = reachabilityFlags();
  const int64_t now = flags ? static_cast<int64_t>(*flags) : -1;
  // Storing and comparing in one step lets simultaneous notifications with equal flags queue the
  // block only once.
  if (lastFlags_.exchange(now) == now) return;
  std::weak_ptr<ZVNetworkReachability> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak] {
    auto self = weak.lock();
    // Monitoring may have stopped since this was queued.
    if (!self || !self->isMonitoring()) return;
    // The status is read afresh here, so a short drop may be reported as reachable twice. The
    // block is a copy called without the lock, so it may stop monitoring or replace itself.
    if (auto block = self->reachabilityStatusBlock()) block(self->currentReachabilityStatus());
  });
}

void ZVNetworkReachability::setReachabilityStatusChangeBlock(StatusBlock block) {
  std::lock_guard lock(mutex_);
  reachabilityStatusBlock_ = std::move(block);
}

ZVNetworkReachability::StatusBlock ZVNetworkReachability::reachabilityStatusBlock() const {
  std::lock_guard lock(mutex_);
  return reachabilityStatusBlock_;
}
