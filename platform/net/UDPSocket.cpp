/*
 * Wraps one datagram descriptor whose ownership runs from open() to close() or the destructor.
 * Dotted text is turned into a socket address by a helper that bind() uses too, and callers can
 * build the destination for sendTo() with it. Failures pass through one function that turns errno
 * into the caller's error object.
 */
#include "platform/net/UDPSocket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

bool failWithErrno(ErrorPtr* error, std::string_view context) {
  // Read before anything else, since building the error could itself change errno.
  const int errnum = errno;
  if (error) *error = Error::fromErrno(errnum, context);
  return false;
}

}  // namespace

std::unique_ptr<UDPSocket> UDPSocket::open(ErrorPtr* error) {
  // SOCK_CLOEXEC keeps the descriptor from leaking into programs this process starts.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    failWithErrno(error, "socket");
    return nullptr;
  }
  if (error) *error = nullptr;
  return std::unique_ptr<UDPSocket>(new UDPSocket(fd));
}

std::optional<sockaddr_in> UDPSocket::ipv4Address(std::string_view dottedAddress, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // inet_pton reads a C string: text with a zero byte inside would be cut short there.
  if (dottedAddress.find('\0') != std::string_view::npos) return std::nullopt;
  // A string_view need not end in a zero byte, which inet_pton relies on.
  const std::string text(dottedAddress);
  if (::inet_pton(AF_INET, text.c_str(), &address.sin_addr) != 1) {
    return std::nullopt;
  }
  return address;
}

UDPSocket::~UDPSocket() { close(); }

void UDPSocket::close() {
  if (fd_ < 0) return;
  ::close(fd_);
  // The system may give the same number to another file at once, so a second close() must not
  // reach it.
  fd_ = -1;
}

bool UDPSocket::bind(std::string_view dottedAddress, uint16_t port, ErrorPtr* error) {
  const auto address = ipv4Address(dottedAddress, port);
  if (!address) {
    // failWithErrno() reads errno, and text that is no address leaves no meaningful value there.
    errno = EINVAL;
    return failWithErrno(error, "bind");
  }
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return failWithErrno(error, "bind");
  }
  return true;
}

std::optional<uint16_t> UDPSocket::localPort() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::nullopt;
  return ntohs(address.sin_port);
}

bool UDPSocket::sendTo(ByteView datagram, const sockaddr_in& destination, ErrorPtr* error) {
  const ssize_t sent = ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&destination), sizeof destination);
  if (sent < 0) return failWithErrno(error, "sendto");
  if (static_cast<size_t>(sent) != datagram.size()) {
    errno = EMSGSIZE;
    return failWithErrno(error, "sendto");
  }
  return true;
}

std::optional<Bytes> UDPSocket::receive(std::chrono::milliseconds timeout, size_t maximumLength, ErrorPtr* error) {
  pollfd descriptor{fd_, POLLIN, 0};
  const int ready = ::poll(&descriptor, 1, static_cast<int>(timeout.count()));
  if (ready < 0) {
    failWithErrno(error, "poll");
    return std::nullopt;
  }
  // A timeout leaves `error` untouched; a caller who wants to tell it from a failure must clear
  // the error beforehand.
  if (ready == 0) return std::nullopt;
  Bytes buffer(maximumLength);
  const ssize_t received = ::recv(fd_, buffer.data(), buffer.size(), 0);
  if (received < 0) {
    failWithErrno(error, "recv");
    return std::nullopt;
  }
  // An empty datagram is valid and gives empty bytes, not none.
  buffer.resize(static_cast<size_t>(received));
  return buffer;
}

}  // namespace platform
