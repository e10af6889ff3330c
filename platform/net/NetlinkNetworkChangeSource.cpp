/*
 * Turns messages of the kernel's route socket into NetworkChange values and passes them to
 * observers. The first observer makes start() open the socket and launch the watcher thread, which
 * waits, drains the socket, and calls notify() for each change that parseMessages() finds. The
 * watcher reads socket_ without the lock, so the descriptor is set before the thread starts and
 * closed only after it is joined.
 */
#include "platform/net/NetlinkNetworkChangeSource.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>

#include "platform/foundation/ByteReader.h"

namespace platform {

namespace {

// Netlink speaks the host's byte order.
std::optional<uint16_t> readU16(ByteReader& reader) {
  return std::endian::native == std::endian::little ? reader.readU16LE() : reader.readU16BE();
}
std::optional<uint32_t> readU32(ByteReader& reader) {
  return std::endian::native == std::endian::little ? reader.readU32LE() : reader.readU32BE();
}

// Rounds up to netlink's 4-byte boundary: 20 stays 20, 21 becomes 24.
size_t aligned(size_t length) { return (length + 3) & ~size_t(3); }

// The interface name among a message's attributes (`nameType`), when one is there.
std::string nameAttribute(ByteReader attributes, uint16_t nameType) {
  while (attributes.remaining() >= 4) {
    const size_t start = attributes.position();
    auto length = readU16(attributes);
    auto type = readU16(attributes);
    // An attribute's length counts its own 4-byte header, so a smaller one is malformed; refusing
    // it also keeps the subtraction from wrapping and the loop moving.
    if (!length || !type || *length < 4 || !attributes.canRead(*length - 4)) break;
    auto value = attributes.readString(*length - 4);
    if (*type == nameType && value) {
      const auto end = value->find('\0');
      return end == std::string::npos ? *value : value->substr(0, end);
    }
    // The length leaves out the padding, and the last attribute may lack it, so the step is capped
    // at the end.
    if (!attributes.seek(std::min(start + aligned(*length), attributes.size()))) break;
  }
  return {};
}

}  // namespace

std::vector<NetworkChange> NetlinkNetworkChangeSource::parseMessages(ByteView datagram) {
  std::vector<NetworkChange> changes;
  ByteReader reader(datagram);
  while (reader.remaining() >= 16) {
    const size_t start = reader.position();
    auto length = readU32(reader);
    auto type = readU16(reader);
    // Like an attribute's, the length includes the header, here 16 bytes; it must also fit in what
    // is left of the datagram.
    if (!length || !type || *length < 16 || *length > reader.size() - start) break;
    reader.skip(10);  // flags, sequence, port
    // The sub-reader keeps the attribute scan inside this message.
    auto body = reader.readSubReader(*length - 16);
    if (!body) break;
    if (*type == RTM_NEWADDR || *type == RTM_DELADDR) {
      auto family = body->readU8();
      body->skip(3);  // prefix length, flags, scope
      auto index = readU32(*body);
      if (family && index && *family == AF_INET) {
        changes.push_back(NetworkChange{NetworkChange::Kind::Address, *index, nameAttribute(*body, IFA_LABEL)});
      }
    } else if (*type == RTM_NEWLINK || *type == RTM_DELLINK) {
      body->skip(4);  // family, padding, device type
      auto index = readU32(*body);
      if (index && body->skip(8)) {  // flags, change mask
        changes.push_back(NetworkChange{NetworkChange::Kind::Link, *index, nameAttribute(*body, IFLA_IFNAME)});
      }
    }
    if (!reader.seek(std::min(start + aligned(*length), reader.size()))) break;
  }
  return changes;
}

std::shared_ptr<NetlinkNetworkChangeSource> NetlinkNetworkChangeSource::shared() {
  static const auto source = std::make_shared<NetlinkNetworkChangeSource>();
  return source;
}

NetlinkNetworkChangeSource::~NetlinkNetworkChangeSource() {
  std::lock_guard lock(mutex_);
  if (thread_.joinable()) {
    // Ends the watcher's wait; without it the join would block until the watcher stopped by
    // itself.
    wake_.signal();
    thread_.join();
  }
  if (socket_ >= 0) ::close(socket_);
}

void NetlinkNetworkChangeSource::observersChanged(size_t count) {
  // A drop to zero is ignored: the watcher keeps running until the source is destroyed.
  if (count > 0) start();
}

void NetlinkNetworkChangeSource::start() {
  std::lock_guard lock(mutex_);
  if (socket_ >= 0) return;
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  // A failure leaves socket_ at -1, so a later start() tries again.
  if (fd < 0) return;
  sockaddr_nl local{};
  local.nl_family = AF_NETLINK;
  local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
  if (wake_.fd() < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return;
  }
  socket_ = fd;
  // Set before the thread exists, so it can't overwrite the false that watch() stores on its way
  // out.
  watching_ = true;
  thread_ = std::thread([this] { watch(); });
}

void NetlinkNetworkChangeSource::watch() {
  Bytes buffer(64 * 1024);
  for (;;) {
    if (!wake_.waitFor(socket_)) break;
    // Reads until the non-blocking socket has no more, then goes back to waiting.
    for (;;) {
      const ssize_t n = ::recv(socket_, buffer.data(), buffer.size(), 0);
      if (n < 0 && errno == ENOBUFS) {
        // The kernel dropped messages: all an observer can do is look again.
        notify(NetworkChange{NetworkChange::Kind::Address, 0, {}});
        continue;
      }
      if (n <= 0) break;
      for (const auto& change : parseMessages(ByteView(buffer.data(), static_cast<size_t>(n)))) notify(change);
    }
  }
  watching_ = false;
}

}  // namespace platform
