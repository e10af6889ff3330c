#pragma once
// An owned Unix-domain socket descriptor with the few operations the XPC stand-in needs: connect
// and listen on a path, bind a datagram socket, the peer's credentials, and blocking whole-buffer
// reads and writes. Move-only; one thread uses a socket at a time, except shutdown(), which any
// thread may call to wake a reader blocked on it.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

namespace platform {

class UnixSocket {
 public:
  UnixSocket() = default;
  explicit UnixSocket(int fd) : fd_(fd) {}
  ~UnixSocket() { close(); }
  UnixSocket(UnixSocket&& other) noexcept : fd_(other.release()) {}
  UnixSocket& operator=(UnixSocket&& other) noexcept;
  UnixSocket(const UnixSocket&) = delete;
  UnixSocket& operator=(const UnixSocket&) = delete;

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void close();
  // Ends both directions; a thread blocked reading the socket returns at once.
  void shutdown() const;

  // Whether `path` fits a socket address (non-empty, shorter than sun_path, no NUL).
  static bool fitsAddress(const std::string& path);
  static UnixSocket connectStream(const std::string& path, ErrorPtr* error);
  // Binds and listens at `path` with the file mode given, replacing a socket file there that
  // nobody answers on (but nothing that is not a socket, and no live listener: that fails with
  // EADDRINUSE, "already running"). The process's umask is never changed.
  static UnixSocket listenStream(const std::string& path, unsigned mode, ErrorPtr* error);
  static UnixSocket bindDatagram(const std::string& path, unsigned mode, ErrorPtr* error);
  static UnixSocket unboundDatagram(ErrorPtr* error);

  // The user id of the process at the other end of a connected stream socket.
  std::optional<uid_t> peerUID() const;
  // Gives up on a send that the peer has not drained after `seconds` (a stuck peer must not hang
  // the sender forever).
  void setSendTimeout(double seconds) const;

  bool writeAll(ByteView bytes) const;
  enum class ReadResult { Done, Closed, Failed };
  ReadResult readExact(uint8_t* buffer, size_t size) const;

 private:
  int fd_ = -1;
};

}  // namespace platform
