/*
 * Sends calls to a service and matches the replies to them by serial number. Public calls pass
 * through perform() to one serial queue, where write() connects when needed, and link_,
 * pendingReplies_ and nextSerial_ are used there without a lock. Each link has a reader thread
 * that touches none of this state: it posts replies and the end of the stream to the same queue,
 * where they count only if their link is still the current one. A lost link is replaced by the
 * next call, whereas invalidation is final. Nothing is sent before resume().
 */
#include "platform/xpc/XPCConnection.h"

#include <thread>

#include "platform/foundation/SystemLog.h"
#include "platform/xpc/UnixSocket.h"
#include "platform/xpc/XPCWireFormat.h"

namespace platform {

namespace {
constexpr double kSendTimeoutSeconds = 5.0;  // a peer that stops reading must not hang the caller
}

// One connected socket and the thread that reads replies from it.
struct XPCConnection::Link {
  UnixSocket socket;
  std::thread reader;

  // The shutdown comes first because the reader is normally blocked in a read, and join would
  // otherwise wait until the service sent something or closed. The socket member is destroyed only
  // after this body, so the reader never uses a closed descriptor.
  ~Link() {
    socket.shutdown();
    // Never the reader's own thread: the reader holds the link only weakly.
    if (reader.joinable()) reader.join();
  }
};

std::shared_ptr<XPCConnection> XPCConnection::create(Endpoint endpoint, uint64_t options) {
  if (!UnixSocket::fitsAddress(endpoint.socketPath)) return nullptr;
  // The constructor is private, which rules out make_shared. Shared ownership is required, since
  // perform() calls shared_from_this().
  return std::shared_ptr<XPCConnection>(new XPCConnection(std::move(endpoint), options));
}

XPCConnection::XPCConnection(Endpoint endpoint, uint64_t options)
    : endpoint_(std::move(endpoint)),
      options_(options),
      queue_(DispatchQueue::createSerial("com.zelvo.xpc.connection")) {}

// Pending calls end here without their error handlers. Work from perform() can't be outstanding,
// as each piece holds a reference to the connection.
XPCConnection::~XPCConnection() { link_.reset(); }

void XPCConnection::setRemoteObjectInterface(std::shared_ptr<const XPCInterface> interface) {
  std::lock_guard lock(mutex_);
  interface_ = std::move(interface);
}

std::shared_ptr<const XPCInterface> XPCConnection::remoteObjectInterface() const {
  std::lock_guard lock(mutex_);
  return interface_;
}

void XPCConnection::setInvalidationHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  invalidationHandler_ = std::move(handler);
}

void XPCConnection::setInterruptionHandler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  interruptionHandler_ = std::move(handler);
}

void XPCConnection::resume() {
  std::vector<std::function<void()>> waiting;
  {
    std::lock_guard lock(mutex_);
    if (resumed_) return;
    resumed_ = true;
    waiting.swap(waiting_);
  }
  for (auto& work : waiting) queue_->async(std::move(work));
}

// Queued like a call, so calls queued earlier are written first, and before resume() it waits with
// them. isInvalidated() may therefore stay false for a while after this returns.
void XPCConnection::invalidate() {
  perform([this] { invalidateOnQueue({}); });
}

bool XPCConnection::isInvalidated() const {
  std::lock_guard lock(mutex_);
  return invalidated_;
}

XPCRemoteObjectProxy XPCConnection::remoteObjectProxy() { return XPCRemoteObjectProxy(weak_from_this()); }

XPCRemoteObjectProxy XPCConnection::remoteObjectProxyWithErrorHandler(ErrorHandler handler) {
  return XPCRemoteObjectProxy(weak_from_this(), std::move(handler));
}

void XPCConnection::sendMessage(std::string selector, Value::Array arguments, ReplyHandler reply, ErrorHandler failed) {
  perform([this, selector = std::move(selector), arguments = std::move(arguments),
           pending = Pending{std::move(reply), std::move(failed)}]() mutable { write(selector, arguments, std::move(pending)); });
}

// The serial queue alone gives the barrier. It covers the writing of earlier messages, not the
// arrival of their replies.
void XPCConnection::scheduleSendBarrierBlock(std::function<void()> block) {
  perform(std::move(block));
}

// Runs `work` on the queue, keeping the connection alive for it; holds it back until resume().
void XPCConnection::perform(std::function<void()> work) {
  auto wrapped = [self = shared_from_this(), work = std::move(work)] { work(); };
  {
    // The test and the push share one lock, so resume() can't empty waiting_ between them and
    // leave this work behind.
    std::lock_guard lock(mutex_);
    if (!resumed_) {
      waiting_.push_back(std::move(wrapped));
      return;
    }
  }
  queue_->async(std::move(wrapped));
}

void XPCConnection::write(const std::string& selector, const Value::Array& arguments, Pending pending) {
  auto fail = [&pending] {
    if (pending.failed) pending.failed();
  };
  // The invalidation test comes first, so an invalidated connection never connects again.
  // Otherwise a missing link, on first use or after an interruption, is made here.
  if (isInvalidated() || (!link_ && !connectLink())) return fail();
  XPCMessage message;
  message.selector = selector;
  message.arguments = arguments;
  // Tried before a serial is given out or anything is written, so a bad argument costs only this
  // call and leaves the link intact.
  if (!XPCWireFormat::encode(message)) {
    SystemLog::console("XPC: " + selector + " has an argument that can't be sent; dropped");
    return fail();
  }
  // Registered before the write, so that a failed write finds the call among those closeLink() has
  // to fail. From here on `pending` has been moved from.
  if (pending.reply) {
    message.serial = nextSerial_++;
    pendingReplies_.emplace(message.serial, std::move(pending));
  }
  if (!XPCWireFormat::writeMessage(link_->socket, message)) {
    // Must be read before linkLost(), which empties the map. A call with serial 7 that awaits a
    // reply is in the map and gets its error handler from closeLink(); one without a reply was
    // never entered, so fail() runs it here. Each call thus fails once.
    const bool waiting = pendingReplies_.count(message.serial) != 0;
    linkLost(link_);  // fails the pending calls, this one among them
    if (!waiting) fail();
  }
}

bool XPCConnection::connectLink() {
  ErrorPtr error;
  UnixSocket socket = UnixSocket::connectStream(endpoint_.socketPath, &error);
  if (!socket.valid()) {
    invalidateOnQueue(error ? error->localizedDescription() : "connect failed");
    return false;
  }
  // Checked before any message is written. Credentials that can't be read give an empty optional,
  // which differs from any expected user: with 0 expected, both user 1000 and an unknown one are
  // refused.
  const std::optional<uid_t> peer = socket.peerUID();
  if (endpoint_.expectedPeerUID && peer != endpoint_.expectedPeerUID) {
    // Whatever listens there is not the service: nothing it says can be trusted.
    invalidateOnQueue("the service at " + endpoint_.socketPath + " runs as user " +
                      (peer ? std::to_string(*peer) : std::string("unknown")) + ", expected " +
                      std::to_string(*endpoint_.expectedPeerUID));
    return false;
  }
  socket.setSendTimeout(kSendTimeoutSeconds);
  auto link = std::make_shared<Link>();
  link->socket = std::move(socket);
  // Weak references let the connection and the link go while the reader is blocked. Strong ones
  // would keep ~Link from running, or run it on the reader's thread, which can't join itself. The
  // queue is held strongly because the reader may post after the connection has gone.
  std::weak_ptr<XPCConnection> weakSelf = weak_from_this();
  std::weak_ptr<Link> weakLink = link;
  const UnixSocket* reading = &link->socket;  // the link outlives its reader: ~Link joins it
  link->reader = std::thread([weakSelf, weakLink, reading, queue = queue_] {
    for (;;) {
      XPCMessage message;
      const auto result = XPCWireFormat::readMessage(*reading, message);
      if (result == XPCWireFormat::ReadResult::Message && message.kind == XPCMessage::Kind::Reply) {
        queue->async([weakSelf, weakLink, serial = message.serial, args = std::move(message.arguments)]() mutable {
          auto self = weakSelf.lock();
          auto link = weakLink.lock();
          if (self && link) self->receivedReply(link, serial, std::move(args));
        });
        continue;
      }
      // End of stream, a broken frame, or a call (a service never calls its client here).
      queue->async([weakSelf, weakLink] {
        auto self = weakSelf.lock();
        auto link = weakLink.lock();
        if (self && link) self->linkLost(link);
      });
      return;
    }
  });
  // The reader may already have posted something, but this code is itself running on the serial
  // queue, so that work runs later and finds link_ set.
  link_ = std::move(link);
  return true;
}

// The entry is erased before the handler runs, so a repeated reply with the same serial finds
// nothing, and closeLink() can't also report the call as failed.
void XPCConnection::receivedReply(const std::shared_ptr<Link>& link, uint64_t serial, Value::Array arguments) {
  if (link != link_) return;
  auto it = pendingReplies_.find(serial);
  if (it == pendingReplies_.end()) return;  // not ours, or answered already
  ReplyHandler handler = std::move(it->second.reply);
  pendingReplies_.erase(it);
  handler(arguments);
}

// A broken link can be noticed twice, by a failed write and by the reader. The second report no
// longer matches link_ and is ignored, so the interruption handler runs at most once per link.
// write() passes link_ itself, so `link` is empty after closeLink() and must not be used below it.
void XPCConnection::linkLost(const std::shared_ptr<Link>& link) {
  if (link != link_) return;
  closeLink();
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    if (invalidated_) return;
    handler = interruptionHandler_;
  }
  if (handler) handler();
}

// Only the first invalidation has any effect. Both handlers are dropped from the members, which
// frees what they captured, even the connection itself. Error handlers of pending calls run in
// closeLink(), before the invalidation handler. An empty reason, as from invalidate(), logs
// nothing.
void XPCConnection::invalidateOnQueue(const std::string& reason) {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    if (invalidated_) return;
    invalidated_ = true;
    handler = std::move(invalidationHandler_);
    invalidationHandler_ = nullptr;
    interruptionHandler_ = nullptr;
  }
  if (!reason.empty()) SystemLog::console("XPC: connection to " + endpoint_.socketPath + " invalidated: " + reason);
  closeLink();
  if (handler) handler();
}

// The calls are moved out and link_ is cleared before any error handler runs, so the handlers meet
// a connection with no link and no pending calls. They run in order of serial.
void XPCConnection::closeLink() {
  // Their replies can never arrive now.
  auto pending = std::move(pendingReplies_);
  pendingReplies_.clear();
  link_.reset();
  for (auto& [serial, call] : pending) {
    if (call.failed) call.failed();
  }
}

bool XPCRemoteObjectProxy::invoke(const std::string& selector, Value::Array arguments,
                                  XPCConnection::ReplyHandler reply) const {
  auto connection = connection_.lock();
  if (!connection) {
    if (failed_) failed_();
    return false;
  }
  auto interface = connection->remoteObjectInterface();
  const XPCInterface::Method* method = interface ? interface->method(selector) : nullptr;
  // The reply must match in both directions: a method that replies is refused without a handler,
  // just as one that doesn't is refused with one. Without an interface every call is refused.
  // Refusals run failed_ on the calling thread, before invoke() returns.
  if (!method || method->hasReply != static_cast<bool>(reply)) {
    SystemLog::console("XPC: " + selector + " is not a call of " +
                       (interface ? interface->protocolName() : std::string("the remote interface")) + "; dropped");
    if (failed_) failed_();
    return false;
  }
  // failed_ is copied, so one proxy can make many calls that share its error handler.
  connection->sendMessage(selector, std::move(arguments), std::move(reply), failed_);
  return true;
}

}  // namespace platform
