#pragma once
// The system's network changes, from a netlink route socket (IPv4 address and link groups) read
// on a watcher thread of its own. The socket belongs to the network namespace of the thread that
// first adds an observer; the watcher starts then and stops when the source goes away.
// Observers run on the watcher thread. Thread-safe.

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/dispatch/WakeEvent.h"
#include "platform/foundation/Bytes.h"
#include "platform/net/NetworkChangeSource.h"

namespace platform {

class NetlinkNetworkChangeSource final : public NetworkChangeSource {
 public:
  NetlinkNetworkChangeSource() = default;
  ~NetlinkNetworkChangeSource() override;
  NetlinkNetworkChangeSource(const NetlinkNetworkChangeSource&) = delete;
  NetlinkNetworkChangeSource& operator=(const NetlinkNetworkChangeSource&) = delete;

  // The process's source, made on first use.
  static std::shared_ptr<NetlinkNetworkChangeSource> shared();

  // Whether the watcher runs (false when the socket could not be opened).
  bool isWatching() const { return watching_.load(); }

  // The changes one datagram of the route socket reports: IPv4 address messages and link
  // messages, in order; anything else, and whatever does not fit its length, is skipped.
  static std::vector<NetworkChange> parseMessages(ByteView datagram);

 protected:
  void observersChanged(size_t count) override;

 private:
  void start();
  void watch();

  std::mutex mutex_;
  int socket_ = -1;
  WakeEvent wake_;
  std::thread thread_;
  std::atomic<bool> watching_{false};
};

}  // namespace platform
