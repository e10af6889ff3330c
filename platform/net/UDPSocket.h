#pragma once
// One IPv4 datagram socket: sends datagrams to an address, and (for receivers and tests) binds to
// a local port and waits for a datagram. Sending never raises SIGPIPE. The socket closes when the
// object goes or close() is called. Not thread-safe: one owner uses it at a time.

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

namespace platform {

class UDPSocket {
 public:
  // None, with the POSIX error, when the system gives no socket.
  static std::unique_ptr<UDPSocket> open(ErrorPtr* error = nullptr);
  // The address of dotted IPv4 text and a port; none for text that is not one.
  static std::optional<sockaddr_in> ipv4Address(std::string_view dottedAddress, uint16_t port);

  ~UDPSocket();
  UDPSocket(const UDPSocket&) = delete;
  UDPSocket& operator=(const UDPSocket&) = delete;

  // -1 once closed.
  int descriptor() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }
  void close();

  // Port 0 lets the system pick; localPort() tells which.
  bool bind(std::string_view dottedAddress, uint16_t port, ErrorPtr* error = nullptr);
  std::optional<uint16_t> localPort() const;

  // One datagram, whole or not at all.
  bool sendTo(ByteView datagram, const sockaddr_in& destination, ErrorPtr* error = nullptr);
  // The next datagram, up to `maximumLength` bytes; none when nothing came within `timeout` (or on
  // an error, then given).
  std::optional<Bytes> receive(std::chrono::milliseconds timeout, size_t maximumLength = 65536,
                               ErrorPtr* error = nullptr);

 private:
  explicit UDPSocket(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
