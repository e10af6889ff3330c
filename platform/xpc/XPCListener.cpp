/*
 * Serves an XPC interface on a Unix-domain socket with one poll thread and one serial queue. The
 * poll thread accepts, reads and decodes, then queues each valid call; the queue runs the handler,
 * whose reply is encoded into the client's out buffer and written by the poll thread. Whatever
 * changes what the loop should poll for signals wake_. mutex_ guards the handler, the client list
 * and the invalidated flag, outMutex one client's output; where both are held, mutex_ is taken
 * first. create() comes first, then setHandler(), then resume(), since a call that finds no
 * handler is dropped.
 */
#include "platform/xpc/XPCListener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/foundation/PrintableText.h"
#include "platform/foundation/SystemLog.h"
#include "platform/xpc/XPCWireFormat.h"

namespace platform {

namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kLoggedSelectorLength = 64;
// How long the loop stays away from accept() once descriptors have run out, and how often it
// looks at stalled clients, in milliseconds.
constexpr int kBackOffMilliseconds = 100;
constexpr int kStallCheckMilliseconds = 100;

// Big-endian length at `at`; the caller has checked that four bytes are there. 00 01 00 02 gives
// 65538. Widening to uint32_t before the shift keeps a high first byte out of the sign bit of int.
uint32_t frameSize(const Bytes& in, size_t at) {
  return (uint32_t{in[at]} << 24) | (uint32_t{in[at + 1]} << 16) | (uint32_t{in[at + 2]} << 8) | in[at + 3];
}

}  // namespace

// One accepted link. Queued calls hold it strongly, so it can outlive its place in clients_;
// replies hold it weakly. Other threads only set `closing`, and the loop does the removing.
struct XPCListener::Client {
  uint64_t number = 0;
  UnixSocket socket;
  Bytes in;                                  // loop thread only
  std::atomic<size_t> waitingCalls{0};       // calls handed over, not yet given to the handler
  std::atomic<bool> closing{false};

  std::mutex outMutex;  // replies come from any thread
  Bytes out;
  // Bytes of `out` already written. They stay at its front until everything is sent, so what is
  // pending is out.size() - outSent.
  size_t outSent = 0;
  std::optional<Clock::TimePoint> stalledSince;  // replies wait, and nothing was written since
};

// Default options admit only the listener's own effective user, with no group, and allow five
// seconds without write progress.
std::shared_ptr<XPCListener> XPCListener::create(std::string socketPath, std::shared_ptr<const XPCInterface> interface,
                                                 unsigned mode, ErrorPtr* error) {
  return create(std::move(socketPath), std::move(interface), mode, error, Options{});
}

std::shared_ptr<XPCListener> XPCListener::create(std::string socketPath, std::shared_ptr<const XPCInterface> interface,
                                                 unsigned mode, ErrorPtr* error, Options options) {
  // Without the lock, two listeners starting together could both find no live one and both bind,
  // the loser on a socket file the winner's rename has already replaced.
  const std::string lockPath = socketPath + ".lock";
  // O_CLOEXEC matters here: a program started by this process would otherwise inherit the
  // descriptor and keep the lock after the listener has gone. The mask strips execute bits, so
  // mode 0700 gives a lock file of at most 0600.
  const int lockFD = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode & 0666));
  if (lockFD < 0) {
    if (error) *error = Error::fromErrno(errno, "open " + lockPath);
    return nullptr;
  }
  int locked;
  do {
    // The holder keeps the lock for its whole life, so waiting could last indefinitely; LOCK_NB
    // reports it at once.
    locked = ::flock(lockFD, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Saved first, because close() may overwrite errno.
    const int failure = errno;
    ::close(lockFD);
    if (error) {
      *error = failure == EWOULDBLOCK
                   ? Error::make(std::string(kPOSIXErrorDomain), EADDRINUSE,
                                 Value::dictionary({{kLocalizedDescriptionKey,
                                                     "\"" + socketPath + "\" is in use: already running"}}))
                   : Error::fromErrno(failure, "lock " + lockPath);
    }
    return nullptr;
  }
  UnixSocket socket = UnixSocket::listenStream(socketPath, mode, error);
  // acceptClients() calls accept until it reports EAGAIN; on a blocking socket the last call would
  // hang the loop and every client with it.
  if (socket.valid() && ::fcntl(socket.fd(), F_SETFL, O_NONBLOCK) != 0) {
    if (error) *error = Error::fromErrno(errno, "listen " + socketPath);
    socket.close();
  }
  if (!socket.valid()) {
    ::close(lockFD);
    return nullptr;
  }
  return std::shared_ptr<XPCListener>(
      new XPCListener(std::move(socketPath), std::move(interface), std::move(socket), lockFD, options));
}

XPCListener::XPCListener(std::string socketPath, std::shared_ptr<const XPCInterface> interface, UnixSocket socket,
                         int lockFD, Options options)
    : socketPath_(std::move(socketPath)),
      interface_(std::move(interface)),
      queue_(DispatchQueue::createSerial("com.zelvo.xpc.listener")),
      options_(options),
      socket_(std::move(socket)),
      lockFD_(lockFD) {
  // Remembers which file was bound, so that invalidate() can tell it from one that another
  // listener put at the same path.
  struct stat st {};
  if (::lstat(socketPath_.c_str(), &st) == 0) socketInode_ = st.st_ino;
}

XPCListener::~XPCListener() {
  invalidate();
}

// Each call copies the handler when its turn comes, so a new one also applies to calls already
// queued.
void XPCListener::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

size_t XPCListener::clientCount() const {
  std::lock_guard lock(mutex_);
  return clients_.size();
}

// Has no effect when the loop is already running or after invalidate().
void XPCListener::resume() {
  std::lock_guard lock(mutex_);
  if (loop_.joinable() || invalidated_) return;
  // The loop never owns the listener, so the listener is never released on it: invalidate()
  // (from the destructor at the latest) wakes it and joins it.
  loop_ = std::thread([this] { loop(); });
}

// Each round drops finished clients, rebuilds the poll set from current state, waits, then serves
// what is ready. `polled` keeps its clients alive through the round, so no descriptor in the set
// is closed and reused meanwhile.
void XPCListener::loop() {
  auto backOffUntil = std::optional<Clock::TimePoint>();
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Client>> polled;
  for (;;) {
    const Clock::TimePoint now = Clock::current()->now();
    bool stalled = false;
    fds.clear();
    polled.clear();
    {
      std::lock_guard lock(mutex_);
      if (invalidated_) return;
      // Clients that are done, dropped or too slow go before anything is polled.
      std::erase_if(clients_, [&](const std::shared_ptr<Client>& client) {
        bool drop = client->closing.load();
        if (!drop) {
          std::lock_guard out(client->outMutex);
          // With the default five seconds, a client stalled since 10.0 is dropped in the first
          // round at or after 15.0.
          drop = client->stalledSince && now - *client->stalledSince >= secondsToDuration(options_.sendTimeoutSeconds);
          if (drop) SystemLog::console("XPC listener: client " + std::to_string(client->number) + " stopped reading; dropped");
          stalled = stalled || client->stalledSince.has_value();
        }
        // Queued calls may still own the client, so removing it from the list need not close the
        // socket; the shutdown ends the link for the peer now.
        if (drop) client->socket.shutdown();
        return drop;
      });
      for (const auto& client : clients_) {
        short events = 0;
        // Leaving POLLIN out leaves further calls in the socket buffer, which in time holds up the
        // sender.
        if (client->waitingCalls.load() < kMaxWaitingCalls) events |= POLLIN;
        {
          std::lock_guard out(client->outMutex);
          if (client->outSent < client->out.size()) events |= POLLOUT;
        }
        fds.push_back({client->socket.fd(), events, 0});
        polled.push_back(client);
      }
    }
    if (backOffUntil && now >= *backOffUntil) backOffUntil.reset();
    // The order is fixed: clients, wake event, then the listening socket if it is polled. With
    // three clients they are at 0 to 2, 3 and 4.
    fds.push_back({wake_.fd(), POLLIN, 0});
    // During a back-off the pending connection would keep this socket readable and make poll()
    // return at once, over and over.
    if (!backOffUntil) fds.push_back({socket_.fd(), POLLIN, 0});
    // Without a back-off or a stalled client there is no deadline to watch, so the loop sleeps
    // until a descriptor or wake_ stirs it.
    const int timeout = backOffUntil ? kBackOffMilliseconds : stalled ? kStallCheckMilliseconds : -1;
    if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) return;

    // Cleared before the next round reads the shared state, so a signal that comes later still
    // ends the next poll().
    if (fds[polled.size()].revents) wake_.clear();
    for (size_t i = 0; i < polled.size(); ++i) {
      const auto& client = polled[i];
      bool alive = true;
      if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) alive = readFrom(client);
      if (alive && (fds[i].revents & POLLOUT)) alive = writeTo(*client, Clock::current()->now());
      // Only marked here; the next round removes it under mutex_ before polling again.
      if (!alive) client->closing = true;
    }
    if (!backOffUntil && fds.back().fd == socket_.fd() && fds.back().revents) {
      bool backOff = false;
      acceptClients(now, &backOff);
      if (backOff) backOffUntil = Clock::current()->now() + std::chrono::milliseconds(kBackOffMilliseconds);
    }
  }
}

// Takes every waiting connection. A refused one is closed as `accepted` goes out of scope.
void XPCListener::acceptClients(Clock::TimePoint, bool* backOff) {
  for (;;) {
    UnixSocket accepted(::accept4(socket_.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (!accepted.valid()) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        SystemLog::console("XPC listener: out of descriptors; not accepting for a moment");
        *backOff = true;
      }
      return;  // EAGAIN: nobody else waits
    }
    if (!peerAllowed(accepted)) {
      const auto uid = accepted.peerUID();
      SystemLog::console("XPC listener: refused a client running as user " +
                         (uid ? std::to_string(*uid) : std::string("unknown")));
      continue;
    }
    std::lock_guard lock(mutex_);
    if (invalidated_) return;
    if (clients_.size() >= kMaxClients) {
      SystemLog::console("XPC listener: too many clients; one turned away");
      continue;
    }
    auto client = std::make_shared<Client>();
    client->socket = std::move(accepted);
    // Counted after all the checks, so clients turned away use up no number.
    client->number = ++accepted_;
    clients_.push_back(std::move(client));
  }
}

// Uses the credentials the kernel holds for the peer, not anything it sends. User or group is
// enough; root gets no exception. Failure to read them refuses the peer.
bool XPCListener::peerAllowed(const UnixSocket& socket) const {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(socket.fd(), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
    return false;
  }
  if (credentials.uid == options_.allowedUID.value_or(::geteuid())) return true;
  return options_.allowedGID && credentials.gid == *options_.allowedGID;
}

// One recv() a round, so a busy client can't keep the thread from the others. Complete frames are
// handed over and a partial one stays in `in`: of 10 bytes starting with a length of 5, 9 are used
// and 1 waits.
bool XPCListener::readFrom(const std::shared_ptr<Client>& client) {
  uint8_t buffer[kReadChunk];
  const ssize_t n = ::recv(client->socket.fd(), buffer, sizeof buffer, 0);
  if (n == 0) return false;
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
  Bytes& in = client->in;
  in.insert(in.end(), buffer, buffer + n);
  size_t at = 0;
  while (in.size() - at >= 4) {
    const uint32_t size = frameSize(in, at);
    // Checked before the payload arrives, so a client can't make `in` grow towards a huge
    // announced length.
    if (size > XPCWireFormat::kMaxFrameSize) return false;
    if (in.size() - at - 4 < size) break;
    std::optional<XPCMessage> message = XPCWireFormat::decode(ByteView(in.data() + at + 4, size));
    at += 4 + size;
    if (!message || message->kind != XPCMessage::Kind::Call) return false;
    handOver(client, std::move(*message));
  }
  in.erase(in.begin(), in.begin() + static_cast<ptrdiff_t>(at));
  return true;
}

void XPCListener::handOver(const std::shared_ptr<Client>& client, XPCMessage message) {
  const XPCInterface::Method* method = interface_ ? interface_->method(message.selector) : nullptr;
  // The serial must agree with the interface: a method with a reply needs a nonzero serial, one
  // without needs 0. The call is dropped but the link stays.
  if (!method || method->hasReply != (message.serial != 0)) {
    SystemLog::console("XPC listener: dropped call " + PrintableText::of(message.selector, kLoggedSelectorLength));
    return;
  }
  ++client->waitingCalls;
  std::weak_ptr<Client> weakClient = client;
  // The call is served even when its client has hung up since (its replies then go nowhere).
  queue_->async([weak = weak_from_this(), client, weakClient, number = client->number, message = std::move(message)] {
    auto self = weak.lock();
    if (!self) return;
    // Its turn has come: room for another of the client's calls.
    if (client->waitingCalls-- == kMaxWaitingCalls) self->wake_.signal();
    Handler handler;
    {
      std::lock_guard lock(self->mutex_);
      if (self->invalidated_) return;
      handler = self->handler_;
    }
    if (!handler) return;
    Reply reply;
    if (message.serial != 0) {
      // Weak references let a handler keep the reply as long as it likes without keeping the
      // listener or the link alive.
      reply = [weak, weakClient, serial = message.serial](Value::Array arguments) {
        auto self = weak.lock();
        auto client = weakClient.lock();
        if (!self || !client || client->closing) return;
        XPCMessage answer;
        answer.kind = XPCMessage::Kind::Reply;
        answer.serial = serial;
        answer.arguments = std::move(arguments);
        const std::optional<Bytes> frame = XPCWireFormat::encode(answer);
        if (!frame) return;
        {
          std::lock_guard lock(client->outMutex);
          if (client->out.size() - client->outSent + frame->size() > kMaxPendingReplyBytes) {
            client->closing = true;  // it reads nothing: its replies would fill the memory
          } else {
            // The stall clock starts only when nothing was pending; later replies must not restart
            // it, or a client that never reads would never time out.
            if (client->outSent == client->out.size()) client->stalledSince = Clock::current()->now();
            client->out.insert(client->out.end(), frame->begin(), frame->end());
          }
        }
        self->wake_.signal();
      };
    }
    // Called with no lock held, so the handler may reply at once or call setHandler().
    handler(number, message.selector, message.arguments, std::move(reply));
  });
}

bool XPCListener::writeTo(Client& client, Clock::TimePoint now) {
  std::lock_guard lock(client.outMutex);
  while (client.outSent < client.out.size()) {
    const ssize_t n = ::send(client.socket.fd(), client.out.data() + client.outSent, client.out.size() - client.outSent,
                             MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      client.outSent += static_cast<size_t>(n);
      client.stalledSince = now;  // it reads: the wait starts again
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // The socket is full: the rest stays in `out`, and the next round asks for POLLOUT.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;
  }
  client.out.clear();
  client.outSent = 0;
  client.stalledSince.reset();
  return true;
}

void XPCListener::dropConnections() {
  std::vector<std::shared_ptr<Client>> clients;
  {
    std::lock_guard lock(mutex_);
    clients.swap(clients_);
  }
  // Shut down here, so that each peer sees the end of its link before this returns.
  for (auto& client : clients) {
    client->closing = true;
    client->socket.shutdown();
  }
  wake_.signal();
}

void XPCListener::invalidate() {
  {
    std::lock_guard lock(mutex_);
    if (invalidated_) return;
    invalidated_ = true;
  }
  wake_.signal();
  // Joined with mutex_ released, since the loop needs it to see invalidated_. resume() can't start
  // another thread once that flag is set.
  if (loop_.joinable()) loop_.join();
  dropConnections();
  socket_.close();
  // Another listener may have taken the path over since: its socket stays.
  struct stat st {};
  if (::lstat(socketPath_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_ino == socketInode_) {
    ::unlink(socketPath_.c_str());
  }
  // The lock file stays: removing it would let a next listener lock a file that a third one
  // has already opened.
  if (lockFD_ >= 0) ::close(lockFD_);
  lockFD_ = -1;
}

}  // namespace platform
