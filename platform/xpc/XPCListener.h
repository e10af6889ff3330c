#pragma once
// The service end of XPC links: listens on a Unix-domain socket path and hands each call of its
// exported interface to one handler, in arrival order, on the listener's serial queue, with the
// number of the client link it came on (1 for the first accepted). A handler answers through the
// reply it is given (null when the caller wants none), from any thread; replies are written by
// the listener's own loop, never by the handler, so a client that stops reading holds up nobody.
// - Only peers running as the allowed user (or in the allowed group) are served; others are
//   closed before anything they send is read.
// - One thread serves every client (a poll loop). Clients beyond kMaxClients are turned away;
//   when descriptors run out the loop backs off instead of spinning.
// - A client is not read from while kMaxWaitingCalls of its calls wait for the handler, and is
//   dropped when its replies pile up past kMaxPendingReplyBytes or go unread for the send
//   time-out (on the process clock).
// - Calls outside the interface are dropped, with a short escaped prefix of the selector logged.
// Thread-safe.

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/WakeEvent.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/xpc/UnixSocket.h"
#include "platform/xpc/XPCInterface.h"

namespace platform {

class XPCListener : public std::enable_shared_from_this<XPCListener> {
 public:
  using Reply = std::function<void(Value::Array arguments)>;
  using Handler =
      std::function<void(uint64_t client, const std::string& selector, const Value::Array& arguments, Reply reply)>;

  static constexpr size_t kMaxClients = 64;
  static constexpr size_t kMaxWaitingCalls = 256;
  static constexpr size_t kMaxPendingReplyBytes = 8u << 20;

  struct Options {
    // Who may connect: this user (the listener's own when unset) or, when set, members of this group.
    std::optional<uid_t> allowedUID;
    std::optional<gid_t> allowedGID;
    double sendTimeoutSeconds = 5.0;
  };

  // Binds `socketPath` (file mode `mode`); null with `error` set when it can't, among others when
  // a live listener already answers there or another one is starting (EADDRINUSE). The check and
  // the listener's life are held under an exclusive lock on "<socketPath>.lock", so of listeners
  // started at once on one path exactly one listens.
  static std::shared_ptr<XPCListener> create(std::string socketPath, std::shared_ptr<const XPCInterface> interface,
                                             unsigned mode, ErrorPtr* error);
  static std::shared_ptr<XPCListener> create(std::string socketPath, std::shared_ptr<const XPCInterface> interface,
                                             unsigned mode, ErrorPtr* error, Options options);
  ~XPCListener();

  const std::string& socketPath() const { return socketPath_; }
  const DispatchQueuePtr& queue() const { return queue_; }

  void setHandler(Handler handler);
  // Starts accepting clients.
  void resume();
  // Closes every client link at once, as the service's exit would; clients may connect again.
  void dropConnections();
  // Stops listening and removes the socket file (when it is still this listener's).
  void invalidate();
  // Clients accepted so far, and those being served now.
  size_t acceptedCount() const { return accepted_.load(); }
  size_t clientCount() const;

 private:
  struct Client;

  XPCListener(std::string socketPath, std::shared_ptr<const XPCInterface> interface, UnixSocket socket, int lockFD,
              Options options);
  void loop();
  void acceptClients(Clock::TimePoint now, bool* backOff);
  bool peerAllowed(const UnixSocket& socket) const;
  // Reads what `client` sent and hands its calls over; false when the link is done.
  bool readFrom(const std::shared_ptr<Client>& client);
  void handOver(const std::shared_ptr<Client>& client, struct XPCMessage message);
  // Writes what waits for `client`; false when the link is done.
  bool writeTo(Client& client, Clock::TimePoint now);

  const std::string socketPath_;
  const std::shared_ptr<const XPCInterface> interface_;
  const DispatchQueuePtr queue_;
  const Options options_;
  UnixSocket socket_;
  ino_t socketInode_ = 0;  // of the file at socketPath_, to remove only our own
  int lockFD_ = -1;        // the path's lock, held until the socket is closed
  WakeEvent wake_;
  std::thread loop_;
  std::atomic<size_t> accepted_{0};

  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<std::shared_ptr<Client>> clients_;
  bool invalidated_ = false;
};

}  // namespace platform
