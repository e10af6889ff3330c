/*
 * Receives the stream as UDP datagrams on a non-blocking socket watched by a read source on a
 * serial queue. With a server, a start first brings the server up and only then opens the socket;
 * without one it just opens the socket. Each read event calls the delegate, which calls back into
 * read() on the same queue. The mutex guards the read source and the generation count, while the
 * descriptor is atomic, so that whoever swaps it out is the one to close it. A stop cancels the
 * source, whose cancel handler closes the socket.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPSocketDatagramReader.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

namespace {

// The error number is copied first, since the logging calls may change it.
void logErrno(const char* call) {
  const int error = errno;
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "%s failed with error: %d (%s)", call, error, std::strerror(error));
}

// The address of the local interface that reaches `camera`: the source address the system picks
// for it. None when there is no route.
std::optional<in_addr> localAddressReaching(const in_addr& camera, uint16_t port) {
  const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return std::nullopt;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr = camera;
  remote.sin_port = htons(port == 0 ? 9 : port);
  std::optional<in_addr> local;
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  // Connecting a UDP socket sends nothing: it only makes the system choose a route and a source
  // address, which getsockname then reads.
  if (::connect(probe, reinterpret_cast<const sockaddr*>(&remote), sizeof(remote)) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&bound), &length) == 0) {
    local = bound.sin_addr;
  }
  ::close(probe);
  return local;
}

}  // namespace

std::shared_ptr<ZVLTPSocketDatagramReader> ZVLTPSocketDatagramReader::create(std::shared_ptr<ZVLTPServerControl> server) {
  return std::shared_ptr<ZVLTPSocketDatagramReader>(new ZVLTPSocketDatagramReader(std::move(server)));
}

ZVLTPSocketDatagramReader::ZVLTPSocketDatagramReader(std::shared_ptr<ZVLTPServerControl> server)
    : server_(std::move(server)),
      queue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.ltp.socket.datagram.reader")) {}

ZVLTPSocketDatagramReader::~ZVLTPSocketDatagramReader() {
  std::shared_ptr<platform::DispatchReadSource> source;
  {
    std::lock_guard lock(mutex_);
    source = std::move(readSource_);
  }
  if (source) source->cancel();
  // The cancel handler holds no reference to this reader: the socket is closed here.
  const int descriptor = socket_.exchange(-1);
  if (descriptor >= 0) ::close(descriptor);
}

// Returns a strong reference, so the delegate lives through the call made on it; empty once it is
// gone. It has its own mutex because the read handler comes here on the queue, and a stop waits
// for that queue while holding the other mutex.
std::shared_ptr<ZVLTPDatagramReaderDelegate> ZVLTPSocketDatagramReader::delegate() const {
  std::lock_guard lock(delegateMutex_);
  return delegate_.lock();
}

void ZVLTPSocketDatagramReader::setDelegate(std::weak_ptr<ZVLTPDatagramReaderDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  delegate_ = std::move(delegate);
}

bool ZVLTPSocketDatagramReader::isArmed() const {
  std::lock_guard lock(mutex_);
  return readSource_ != nullptr;
}

// Asks the system rather than repeating the requested port, because a socket bound to port 0 gets
// one of the system's choosing. 0 when there is no socket.
uint16_t ZVLTPSocketDatagramReader::boundPort() const {
  const int descriptor = socket_.load();
  if (descriptor < 0) return 0;
  sockaddr_in bound{};
  socklen_t length = sizeof(bound);
  if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&bound), &length) != 0) return 0;
  return ntohs(bound.sin_port);
}

// The size the system reports, which on Linux is double the value that was set, as the kernel adds
// room for its own bookkeeping.
int ZVLTPSocketDatagramReader::receiveBufferSize() const {
  const int descriptor = socket_.load();
  if (descriptor < 0) return 0;
  int size = 0;
  socklen_t length = sizeof(size);
  if (::getsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0) return 0;
  return size;
}

void ZVLTPSocketDatagramReader::startWithCompletionBlock(Completion completion) {
  if (server_) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "starting LTP server...");
    startLTPServerWithCompletion(std::move(completion));
    return;
  }
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "starting LTP client only...");
  startLTPClient();
  // Without a server the completion runs before this method returns, on the caller's thread.
  if (completion) completion(nullptr);
}

void ZVLTPSocketDatagramReader::stopWithCompletionBlock(Completion completion) {
  if (server_) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "stopping LTP server...");
    stopLTPServerWithCompletion(std::move(completion));
    return;
  }
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "stopping LTP client only...");
  stopLTPClient();
  if (completion) completion(nullptr);
}

void ZVLTPSocketDatagramReader::startLTPServerWithCompletion(Completion completion) {
  uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    // Numbers this start so that a late answer can be recognised: if the start took 1 and a stop
    // then took 2, the answer finds 2 instead of 1 and opens no socket.
    generation = ++generation_;
  }
  std::weak_ptr<ZVLTPSocketDatagramReader> weak = weak_from_this();
  server_->startWithCompletion([weak, generation, completion = std::move(completion)](const platform::ErrorPtr& error) {
    if (auto self = weak.lock(); self && !error) {
      std::lock_guard lock(self->mutex_);
      // A stop begun since then owns the socket's fate.
      if (self->generation_ == generation) self->startLTPClientLocked();
    }
    // Called even when the reader is gone or the start outdated, and after the lock is released,
    // so it may itself start or stop the reader.
    if (completion) completion(error);
  });
}

void ZVLTPSocketDatagramReader::stopLTPServerWithCompletion(Completion completion) {
  {
    std::lock_guard lock(mutex_);
    // Raised before the server is asked, so that a start still waiting for its answer is outdated
    // from here on.
    ++generation_;
  }
  std::weak_ptr<ZVLTPSocketDatagramReader> weak = weak_from_this();
  server_->stopWithCompletion([weak, completion = std::move(completion)](const platform::ErrorPtr& error) {
    // The socket is closed whether or not the server reported an error.
    if (auto self = weak.lock()) self->stopLTPClient();
    if (completion) completion(error);
  });
}

void ZVLTPSocketDatagramReader::startLTPClient() {
  std::lock_guard lock(mutex_);
  startLTPClientLocked();
}

// Call with the mutex held. A reader already armed keeps its socket and source, so a second start
// changes nothing.
void ZVLTPSocketDatagramReader::startLTPClientLocked() {
  if (readSource_) return;
  if (!openSocket()) return;
  const int descriptor = socket_.load();
  // The reader owns the source and the source owns its handlers; a strong reference in them would
  // keep the reader alive through itself.
  std::weak_ptr<ZVLTPSocketDatagramReader> weak = weak_from_this();
  auto source = platform::DispatchReadSource::create(
      descriptor, queue_,
      [weak](uint64_t bytesAvailable) {
        auto self = weak.lock();
        if (!self) return;
        self->bytesAvailable_.store(bytesAvailable);
        if (auto delegate = self->delegate()) delegate->datagramReaderHasBytes(*self);
      },
      [weak, descriptor] {
        if (auto self = weak.lock()) self->closeSocket(descriptor);
      });
  if (!source) {
    // Without a source no cancel handler will ever run, so the socket just opened is closed here.
    closeSocket(descriptor);
    return;
  }
  readSource_ = source;
  source->resume();
}

void ZVLTPSocketDatagramReader::stopLTPClient() {
  std::lock_guard lock(mutex_);
  stopLTPClientLocked();
}

// Call with the mutex held. Waiting for the queue under the lock works only because the read and
// cancel handlers never take this mutex; a handler that did would deadlock with the stop. When
// already on the queue it does not wait, and the cancel handler runs later.
void ZVLTPSocketDatagramReader::stopLTPClientLocked() {
  if (!readSource_) return;
  auto source = std::move(readSource_);
  readSource_.reset();
  source->cancel();
  // The cancel handler is queued by now; let it close the socket before the stop reports.
  if (!queue_->isCurrent()) queue_->sync([] {});
}

// Call with the mutex held and no source armed, since it replaces the filter state that read()
// uses. Without a server the socket listens on all interfaces, on a port the system picks, and
// takes any sender.
bool ZVLTPSocketDatagramReader::openSocket() {
  const int old = socket_.exchange(-1);
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "incoming socket %d", old);
  if (old >= 0) ::close(old);

  in_addr bindAddress{htonl(INADDR_ANY)};
  uint16_t port = 0;
  filterSender_ = false;
  // A new stream may come from another source port, so the one learned before is forgotten.
  streamSource_.reset();
  if (server_) {
    port = server_->localPort();
    const auto camera = server_->cameraAddress();
    in_addr cameraAddress{};
    // A missing or malformed address ends the start here; going on would leave the socket open to
    // every sender.
    if (!camera || ::inet_pton(AF_INET, camera->c_str(), &cameraAddress) != 1) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "no camera address to receive the stream from");
      return false;
    }
    const auto local = localAddressReaching(cameraAddress, port);
    if (!local) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "no interface reaches the camera");
      return false;
    }
    // Binding to this one address keeps out datagrams sent to the host's other addresses.
    bindAddress = *local;
    sender_ = cameraAddress;
    filterSender_ = true;
  }

  const int descriptor = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (descriptor < 0) {
    logErrno("socket");
    return false;
  }
  // Beyond the system's cap only with the privilege for it; the capped size otherwise.
  const int size = kReceiveBufferSize;
  if (::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size)) != 0 &&
      ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size)) != 0) {
    // Not fatal: the socket goes on with the buffer size it has.
    logErrno("setsockopt");
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr = bindAddress;
  address.sin_port = htons(port);
  if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
    logErrno("bind");
    ::close(descriptor);
    return false;
  }
  // Published only once bound, so other methods never see a half-prepared descriptor.
  socket_.store(descriptor);
  return true;
}

// Closes only if the socket is still this descriptor. When a newer one has replaced it, or it was
// closed already, nothing happens; a second close could hit an unrelated file that was given the
// same number.
void ZVLTPSocketDatagramReader::closeSocket(int descriptor) {
  int expected = descriptor;
  if (descriptor >= 0 && socket_.compare_exchange_strong(expected, -1)) ::close(descriptor);
}

uint64_t ZVLTPSocketDatagramReader::read(uint8_t* buffer, uint64_t length) {
  const int descriptor = socket_.load();
  if (descriptor < 0) return kReadFailed;
  sockaddr_in from{};
  socklen_t fromLength = sizeof(from);
  const ssize_t count =
      ::recvfrom(descriptor, buffer, length, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
  // Also the answer when nothing is waiting, as the call never blocks.
  if (count < 0) return kReadFailed;
  const uint64_t read = static_cast<uint64_t>(count);
  const uint64_t available = bytesAvailable_.load();
  // Stops at 0 instead of wrapping: 1400 available less 1000 read leaves 400, but 500 less 1000
  // leaves 0.
  bytesAvailable_.store(available > read ? available - read : 0);
  if (!filterSender_) return read;
  // Until the source port is known the address alone decides, afterwards address and port. Both
  // sides are in network byte order, so they compare without conversion.
  const bool fromSource = streamSource_ ? from.sin_addr.s_addr == streamSource_->sin_addr.s_addr &&
                                              from.sin_port == streamSource_->sin_port
                                        : from.sin_addr.s_addr == sender_.s_addr;
  // Refused here: anything before the camera's first datagram from elsewhere, and what was
  // already queued from another source when the socket was connected.
  if (!fromSource || fromLength < sizeof(from)) {
    foreignDatagrams_.fetch_add(1);
    // 0 makes the downloader leave its block's length unchanged, so the refused bytes in the
    // buffer are not passed on.
    return 0;
  }
  if (!streamSource_) {
    // The camera's first datagram names its stream's source port: from now on the kernel drops
    // every other sender before it reaches the socket's buffer.
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&from), sizeof(from)) == 0) {
      streamSource_ = from;
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "stream source port %u", static_cast<unsigned>(ntohs(from.sin_port)));
    } else {
      // The source stays unset, so the camera's next datagram tries again; until then the address
      // check above still filters.
      logErrno("connect");
    }
  }
  return read;
}
