#pragma once
// The service end of XPC links: listens on a Unix-domain socket path and hands each call of its
// exported interface to one handler, in arrival order, on the listener's serial queue, with the
// number of the client link it came on (1 for the first accepted). Calls outside the interface
// are dropped. A handler answers through the reply it is given (null when
// the caller wants none), from any thread. Thread-safe.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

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

  // Binds `socketPath` (file mode `mode`); null with `error` set when it can't.
  static std::shared_ptr<XPCListener> create(std::string socketPath, std::shared_ptr<const XPCInterface> interface,
                                             unsigned mode, ErrorPtr* error);
  ~XPCListener();

  const std::string& socketPath() const { return socketPath_; }
  const DispatchQueuePtr& queue() const { return queue_; }

  void setHandler(Handler handler);
  // Starts accepting clients.
  void resume();
  // Closes every client link, as the service's exit would; clients may connect again.
  void dropConnections();
  // Stops listening and removes the socket file.
  void invalidate();
  // Clients accepted so far.
  size_t acceptedCount() const { return accepted_.load(); }

 private:
  struct Client;

  XPCListener(std::string socketPath, std::shared_ptr<const XPCInterface> interface, UnixSocket socket);
  void acceptLoop();
  void serve(const std::shared_ptr<Client>& client);
  void removeClient(const std::shared_ptr<Client>& client);

  const std::string socketPath_;
  const std::shared_ptr<const XPCInterface> interface_;
  const DispatchQueuePtr queue_;
  UnixSocket socket_;
  int wakeFd_ = -1;
  std::thread acceptor_;
  std::atomic<size_t> accepted_{0};

  std::mutex mutex_;
  Handler handler_;
  std::list<std::shared_ptr<Client>> clients_;
  bool invalidated_ = false;
};

}  // namespace platform
