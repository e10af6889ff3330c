#include "platform/xpc/XPCListener.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/foundation/SystemLog.h"
#include "platform/xpc/XPCWireFormat.h"

namespace platform {

struct XPCListener::Client {
  uint64_t number = 0;
  UnixSocket socket;
  std::mutex writeMutex;  // replies may come from any thread
  std::thread reader;
};

std::shared_ptr<XPCListener> XPCListener::create(std::string socketPath, std::shared_ptr<const XPCInterface> interface,
                                                 unsigned mode, ErrorPtr* error) {
  UnixSocket socket = UnixSocket::listenStream(socketPath, mode, error);
  if (!socket.valid()) return nullptr;
  return std::shared_ptr<XPCListener>(new XPCListener(std::move(socketPath), std::move(interface), std::move(socket)));
}

XPCListener::XPCListener(std::string socketPath, std::shared_ptr<const XPCInterface> interface, UnixSocket socket)
    : socketPath_(std::move(socketPath)),
      interface_(std::move(interface)),
      queue_(DispatchQueue::createSerial("com.zelvo.xpc.listener")),
      socket_(std::move(socket)),
      wakeFd_(::eventfd(0, EFD_CLOEXEC)) {}

XPCListener::~XPCListener() {
  invalidate();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void XPCListener::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void XPCListener::resume() {
  std::lock_guard lock(mutex_);
  if (acceptor_.joinable() || invalidated_) return;
  // The thread never owns the listener, so the listener is never released on it: invalidate()
  // (from the destructor at the latest) wakes it and joins it.
  acceptor_ = std::thread([this, fd = socket_.fd(), wake = wakeFd_] {
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents) return;
      if (!(fds[0].revents & POLLIN)) continue;
      UnixSocket accepted(::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC));
      if (!accepted.valid()) continue;
      auto client = std::make_shared<Client>();
      client->socket = std::move(accepted);
      std::lock_guard lock(mutex_);
      if (invalidated_) return;
      client->number = ++accepted_;
      clients_.push_back(client);
      serve(client);
    }
  });
}

// Starts the client's reader; called with mutex_ held.
void XPCListener::serve(const std::shared_ptr<Client>& client) {
  std::weak_ptr<Client> weakClient = client;
  Client* raw = client.get();  // the client outlives its reader: removeClient joins it first
  client->reader = std::thread([weak = weak_from_this(), weakClient, raw, number = client->number, queue = queue_,
                                interface = interface_] {
    for (;;) {
      XPCMessage message;
      if (XPCWireFormat::readMessage(raw->socket, message) != XPCWireFormat::ReadResult::Message ||
          message.kind != XPCMessage::Kind::Call) {
        break;
      }
      const XPCInterface::Method* method = interface ? interface->method(message.selector) : nullptr;
      if (!method || method->hasReply != (message.serial != 0)) {
        SystemLog::console("XPC listener: dropped call " + message.selector);
        continue;
      }
      queue->async([weak, weakClient, number, message = std::move(message)] {
        auto self = weak.lock();
        if (!self) return;
        Handler handler;
        {
          std::lock_guard lock(self->mutex_);
          if (self->invalidated_) return;
          handler = self->handler_;
        }
        if (!handler) return;
        Reply reply;
        if (message.serial != 0) {
          reply = [weakClient, serial = message.serial](Value::Array arguments) {
            auto client = weakClient.lock();
            if (!client) return;
            XPCMessage answer;
            answer.kind = XPCMessage::Kind::Reply;
            answer.serial = serial;
            answer.arguments = std::move(arguments);
            std::lock_guard lock(client->writeMutex);
            XPCWireFormat::writeMessage(client->socket, answer);
          };
        }
        handler(number, message.selector, message.arguments, std::move(reply));
      });
    }
    queue->async([weak, weakClient] {
      auto self = weak.lock();
      auto client = weakClient.lock();
      if (self && client) self->removeClient(client);
    });
  });
}

// Whoever takes a client out of the list (its reader at the end of its stream, or
// dropConnections) is the one that joins its reader.
void XPCListener::removeClient(const std::shared_ptr<Client>& client) {
  {
    std::lock_guard lock(mutex_);
    auto it = std::find(clients_.begin(), clients_.end(), client);
    if (it == clients_.end()) return;
    clients_.erase(it);
  }
  client->socket.shutdown();
  if (client->reader.joinable()) client->reader.join();
}

void XPCListener::dropConnections() {
  std::list<std::shared_ptr<Client>> clients;
  {
    std::lock_guard lock(mutex_);
    clients.swap(clients_);
  }
  for (auto& client : clients) {
    client->socket.shutdown();
    if (client->reader.joinable()) client->reader.join();
  }
}

void XPCListener::invalidate() {
  {
    std::lock_guard lock(mutex_);
    if (invalidated_) return;
    invalidated_ = true;
  }
  if (wakeFd_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
  if (acceptor_.joinable()) acceptor_.join();
  dropConnections();
  socket_.close();
  ::unlink(socketPath_.c_str());
}

}  // namespace platform
