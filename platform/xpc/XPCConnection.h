#pragma once
// The client end of an XPC link to a service, in the manner of NSXPCConnection, over a
// Unix-domain stream socket at a configured path.
// - The socket is connected on first use, after resume(). When it cannot be connected, or the
//   peer is not the user the endpoint expects (SO_PEERCRED), the connection is invalidated: the
//   invalidation handler runs once and every later message is dropped.
// - When an established link drops, the interruption handler runs, replies still pending are
//   dropped (their handlers never run), and the next message connects again.
// - A call may carry an error handler, as a proxy made with an error handler does: it runs, in
//   place of the reply, when the call can't be sent or its reply can never arrive.
// Every method is thread-safe. Handlers, reply handlers and barrier blocks run on the connection's
// private serial queue.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"
#include "platform/xpc/XPCInterface.h"

namespace platform {

class XPCRemoteObjectProxy;

class XPCConnection : public std::enable_shared_from_this<XPCConnection> {
 public:
  // The option of a connection to a service of the system domain; kept for callers that pass it.
  static constexpr uint64_t kPrivileged = 1u << 12;

  struct Endpoint {
    std::string socketPath;
    // The user the service must run as; any user when unset.
    std::optional<uid_t> expectedPeerUID;
  };
  using ReplyHandler = std::function<void(const Value::Array& arguments)>;
  using ErrorHandler = std::function<void()>;

  // Null when the endpoint's path can never be a socket address.
  static std::shared_ptr<XPCConnection> create(Endpoint endpoint, uint64_t options = 0);
  ~XPCConnection();

  const Endpoint& endpoint() const { return endpoint_; }
  uint64_t options() const { return options_; }
  const DispatchQueuePtr& queue() const { return queue_; }

  void setRemoteObjectInterface(std::shared_ptr<const XPCInterface> interface);
  std::shared_ptr<const XPCInterface> remoteObjectInterface() const;
  void setInvalidationHandler(std::function<void()> handler);
  void setInterruptionHandler(std::function<void()> handler);

  // Messages sent before resume() wait for it.
  void resume();
  void invalidate();
  bool isInvalidated() const;

  XPCRemoteObjectProxy remoteObjectProxy();
  XPCRemoteObjectProxy remoteObjectProxyWithErrorHandler(ErrorHandler handler);

  // Sends one call; `reply`, when given, gets the reply's arguments. The selector is not checked
  // here: the proxy checks it against the remote interface.
  void sendMessage(std::string selector, Value::Array arguments, ReplyHandler reply = nullptr,
                   ErrorHandler failed = nullptr);
  // Runs `block` once every message sent before it has been written to the socket or dropped.
  void scheduleSendBarrierBlock(std::function<void()> block);

 private:
  struct Link;

  XPCConnection(Endpoint endpoint, uint64_t options);
  void perform(std::function<void()> work);
  // On queue_.
  struct Pending {
    ReplyHandler reply;
    ErrorHandler failed;
  };
  void write(const std::string& selector, const Value::Array& arguments, Pending pending);
  bool connectLink();
  void linkLost(const std::shared_ptr<Link>& link);
  void receivedReply(const std::shared_ptr<Link>& link, uint64_t serial, Value::Array arguments);
  void invalidateOnQueue(const std::string& reason);
  void closeLink();

  const Endpoint endpoint_;
  const uint64_t options_;
  const DispatchQueuePtr queue_;

  mutable std::mutex mutex_;  // guards what the public setters and getters touch
  std::shared_ptr<const XPCInterface> interface_;
  std::function<void()> invalidationHandler_;
  std::function<void()> interruptionHandler_;
  bool resumed_ = false;
  bool invalidated_ = false;
  std::vector<std::function<void()>> waiting_;  // work sent before resume()

  // Only on queue_.
  std::shared_ptr<Link> link_;
  std::map<uint64_t, Pending> pendingReplies_;
  uint64_t nextSerial_ = 1;
};

// The stand-in for a remote object: sends the calls of the connection's remote interface and
// refuses (with a console line) selectors outside it or a reply block the method does not take.
class XPCRemoteObjectProxy {
 public:
  explicit XPCRemoteObjectProxy(std::weak_ptr<XPCConnection> connection, XPCConnection::ErrorHandler failed = nullptr)
      : connection_(std::move(connection)), failed_(std::move(failed)) {}

  // Whether the call went out to the connection (it may still be dropped there). A refused call
  // runs the proxy's error handler.
  bool invoke(const std::string& selector, Value::Array arguments = {},
              XPCConnection::ReplyHandler reply = nullptr) const;

 private:
  std::weak_ptr<XPCConnection> connection_;
  XPCConnection::ErrorHandler failed_;
};

}  // namespace platform
