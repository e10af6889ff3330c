/*
 * Wraps the Unix-domain socket calls so that each descriptor has one owner and failures come back
 * as an ErrorPtr or a result value. Listening and datagram sockets both go through bindAt(), which
 * asks mayReplace() about the path, prepares the socket out of sight and renames it into place.
 * Blocking transfers repeat until the whole buffer has moved, retrying when a signal interrupts
 * them. After a failed transfer the stream may have stopped in the middle of a message, so its
 * position is no longer known.
 */
#include "platform/xpc/UnixSocket.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace platform {

namespace {

// The cleared address leaves a NUL after the path, for which fitsAddress() keeps one byte of
// sun_path free.
bool makeAddress(const std::string& path, sockaddr_un& address) {
  if (!UnixSocket::fitsAddress(path)) return false;
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return true;
}

ErrorPtr invalidPath(const std::string& path) {
  return Error::make(std::string(kPOSIXErrorDomain), ENAMETOOLONG,
                     Value::dictionary({{kLocalizedDescriptionKey, "not a usable socket path: \"" + path + "\""}}));
}

void fail(ErrorPtr* error, ErrorPtr value) {
  if (error) *error = std::move(value);
}

// Whether the socket file at `path` may be replaced: it must be a socket, and nobody may answer on
// it (a live listener stays where it is). Anything other than a socket stays too: a wrong setting
// must not delete a user's file.
bool mayReplace(int type, const std::string& path, const sockaddr_un& address, ErrorPtr* error) {
  struct stat st{};
  // Nothing at the path means nothing to protect. If lstat failed for another reason, the later
  // steps of bindAt() meet it and report it.
  if (::lstat(path.c_str(), &st) != 0) return true;
  if (!S_ISSOCK(st.st_mode)) {
    fail(error, Error::make(std::string(kPOSIXErrorDomain), EEXIST,
                            Value::dictionary({{kLocalizedDescriptionKey, "\"" + path + "\" exists and is not a socket"}})));
    return false;
  }
  // The probe must have the type of the socket to be bound: connecting to a live socket of another
  // type fails with EPROTOTYPE, which ends below as an error, so that socket is kept. A live
  // stream listener sees the probe as a client that connects and leaves at once.
  UnixSocket probe(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
  if (!probe.valid()) {
    fail(error, Error::fromErrno(errno, "socket"));
    return false;
  }
  int result;
  do {
    result = ::connect(probe.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    fail(error, Error::make(std::string(kPOSIXErrorDomain), EADDRINUSE,
                            Value::dictionary({{kLocalizedDescriptionKey, "\"" + path + "\" is in use: already running"}})));
    return false;
  }
  if (errno == ECONNREFUSED) return true;  // left behind by a process that is gone
  fail(error, Error::fromErrno(errno, "connect " + path));
  return false;
}

// Binds a socket at `path` with `mode` without touching the process's umask: it is bound inside
// a fresh private folder beside `path`, given its mode there, where nobody else can reach it,
// and then moved into place (replacing a stale socket in one step).
UnixSocket bindAt(int type, const std::string& path, unsigned mode, ErrorPtr* error) {
  sockaddr_un address{};
  if (!makeAddress(path, address)) {
    fail(error, invalidPath(path));
    return {};
  }
  if (!mayReplace(type, path, address, error)) return {};
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  std::string privateFolder = folder + "/.zelvo-bind-XXXXXX";
  const std::string temporary = privateFolder + "/s";
  sockaddr_un temporaryAddress{};
  // Checked with the unfilled template, which has the final length, so a path that is too long
  // fails before a folder is created. The temporary name adds 21 characters to the folder's, so
  // with Linux's 108-byte sun_path the folder may have at most 86, even if `path` itself would
  // fit.
  if (!makeAddress(temporary, temporaryAddress)) {
    fail(error, invalidPath(path));
    return {};
  }
  if (!::mkdtemp(privateFolder.data())) {  // 0700 whatever the umask
    fail(error, Error::fromErrno(errno, "mkdtemp " + folder));
    return {};
  }
  // mkdtemp has replaced the X's in privateFolder, while `temporary` still holds them, so the
  // address is built again. It has the same length and fits.
  const std::string bound = privateFolder + "/s";
  makeAddress(bound, temporaryAddress);
  UnixSocket socket(::socket(AF_UNIX, type | SOCK_CLOEXEC, 0));
  // The first errno is saved at once, because the clean-up calls below can overwrite it. Each
  // later step is skipped after a failure, but the clean-up runs either way.
  int failure = socket.valid() ? 0 : errno;
  std::string failed = "socket";
  if (!failure && ::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&temporaryAddress), sizeof temporaryAddress) != 0) {
    failure = errno;
    failed = "bind " + path;
  }
  // chmod ignores the umask, which would have cut the mode given by bind: under umask 077 a wanted
  // 0666 would become 0600. It comes before the rename so that the final name never shows another
  // mode.
  if (!failure && ::chmod(bound.c_str(), static_cast<mode_t>(mode & 0777)) != 0) {
    failure = errno;
    failed = "chmod " + path;
  }
  // A bound socket stays reachable under its new name, since connecting looks up the file and not
  // the name used in bind. After a successful rename the unlink below finds nothing, and the
  // folder is empty for rmdir.
  if (!failure && ::rename(bound.c_str(), path.c_str()) != 0) {
    failure = errno;
    failed = "rename to " + path;
  }
  ::unlink(bound.c_str());
  ::rmdir(privateFolder.c_str());
  if (failure) {
    fail(error, Error::fromErrno(failure, failed));
    return {};
  }
  return socket;
}

}  // namespace

// Closes the descriptor held so far before taking the other's. Without the self test, assigning a
// socket to itself would close it.
UnixSocket& UnixSocket::operator=(UnixSocket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.release();
  }
  return *this;
}

int UnixSocket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

// Resetting fd_ makes a second close harmless; the system may already have given the same number
// to another file.
void UnixSocket::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The descriptor stays open, so its number can't be reused while another thread is still reading
// from it. Closing is left to the owner.
void UnixSocket::shutdown() const {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

bool UnixSocket::fitsAddress(const std::string& path) {
  return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path) && path.find('\0') == std::string::npos;
}

UnixSocket UnixSocket::connectStream(const std::string& path, ErrorPtr* error) {
  sockaddr_un address{};
  if (!makeAddress(path, address)) {
    fail(error, invalidPath(path));
    return {};
  }
  UnixSocket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) {
    fail(error, Error::fromErrno(errno, "socket"));
    return {};
  }
  int result;
  do {
    result = ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    fail(error, Error::fromErrno(errno, "connect " + path));
    return {};
  }
  return socket;
}

UnixSocket UnixSocket::listenStream(const std::string& path, unsigned mode, ErrorPtr* error) {
  UnixSocket socket = bindAt(SOCK_STREAM, path, mode, error);
  if (socket.valid() && ::listen(socket.fd(), 16) != 0) {
    fail(error, Error::fromErrno(errno, "listen " + path));
    return {};
  }
  return socket;
}

UnixSocket UnixSocket::bindDatagram(const std::string& path, unsigned mode, ErrorPtr* error) {
  return bindAt(SOCK_DGRAM, path, mode, error);
}

UnixSocket UnixSocket::unboundDatagram(ErrorPtr* error) {
  UnixSocket socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) fail(error, Error::fromErrno(errno, "socket"));
  return socket;
}

// For a client, these are the credentials the listening process had when it called listen(). An
// unconnected or failed query gives nullopt, which callers must not take for a match.
std::optional<uid_t> UnixSocket::peerUID() const {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials) {
    return std::nullopt;
  }
  return credentials.uid;
}

// Splits the seconds into whole and millionths: 2.5 becomes 2 s and 500000 µs. Zero would mean no
// limit. An expired send fails with EAGAIN, which writeAll() reports as false.
void UnixSocket::setSendTimeout(double seconds) const {
  timeval timeout{};
  timeout.tv_sec = static_cast<time_t>(seconds);
  timeout.tv_usec = static_cast<suseconds_t>((seconds - static_cast<double>(timeout.tv_sec)) * 1e6);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// False may come after part of the bytes has gone out, so the caller should drop the stream rather
// than send again. MSG_NOSIGNAL turns a vanished peer into an error instead of a SIGPIPE that
// would end the process.
bool UnixSocket::writeAll(ByteView bytes) const {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Closed means the peer ended before the first byte, a clean end between messages. With size 8, an
// end after 3 bytes gives Failed. A size of 0 gives Done without reading.
UnixSocket::ReadResult UnixSocket::readExact(uint8_t* buffer, size_t size) const {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::recv(fd_, buffer + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return done == 0 ? ReadResult::Closed : ReadResult::Failed;
    if (n < 0) return ReadResult::Failed;
    done += static_cast<size_t>(n);
  }
  return ReadResult::Done;
}

}  // namespace platform
