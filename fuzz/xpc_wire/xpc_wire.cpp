// What reaches the daemon's socket: the payload of one frame through the wire format, and the
// whole input as a client's byte stream through a listening XPC endpoint, which decodes its
// frames and dispatches the calls of its interface. Promises: a decoded message encodes into a
// frame that decodes to the same message, and no stream, however broken, stops the listener.

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "fuzz/support/FuzzCheck.h"
#include "platform/foundation/ByteReader.h"
#include "platform/xpc/XPCListener.h"
#include "platform/xpc/XPCWireFormat.h"

namespace {

using platform::XPCMessage;
using platform::XPCWireFormat;

bool sameMessage(const XPCMessage& a, const XPCMessage& b) {
  return a.kind == b.kind && a.selector == b.selector && a.serial == b.serial && a.arguments == b.arguments;
}

void checkPayload(platform::ByteView payload) {
  const auto message = XPCWireFormat::decode(payload);
  if (!message) return;
  const auto frame = XPCWireFormat::encode(*message);
  FUZZ_CHECK(frame);
  platform::ByteReader reader(*frame);
  const auto length = reader.readU32BE();
  FUZZ_CHECK(length && *length == reader.remaining());
  const auto again = XPCWireFormat::decode(reader.rest());
  FUZZ_CHECK(again && sameMessage(*message, *again));
}

// One listener for the whole run, on a socket in a private folder.
struct Endpoint {
  std::string path;
  std::shared_ptr<platform::XPCListener> listener;
  std::atomic<size_t> calls{0};

  Endpoint() {
    char folder[] = "/tmp/zelvo-fuzz-xpc-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    path = std::string(folder) + "/daemon.socket";
    auto interface = std::make_shared<platform::XPCInterface>(
        "ZelvoWebcamDaemonProtocol", std::vector<platform::XPCInterface::Method>{{"ping", false}, {"status", true}});
    platform::ErrorPtr error;
    listener = platform::XPCListener::create(path, interface, 0600, &error);
    FUZZ_CHECK(listener);
    listener->setHandler([this](uint64_t, const std::string&, const platform::Value::Array& arguments,
                                platform::XPCListener::Reply reply) {
      ++calls;
      if (reply) reply(arguments);
    });
    listener->resume();
  }
};

Endpoint& endpoint() {
  static Endpoint* shared = new Endpoint();  // lives to the end of the process
  return *shared;
}

void sendStream(platform::ByteView stream) {
  platform::ErrorPtr error;
  platform::UnixSocket client = platform::UnixSocket::connectStream(endpoint().path, &error);
  FUZZ_CHECK(client.valid());
  client.setSendTimeout(2.0);
  (void)client.writeAll(stream);
  // The listener ends the link at the end of the stream (or at the first broken frame), after
  // the replies to what it took.
  ::shutdown(client.fd(), SHUT_WR);
  uint8_t buffer[4096];
  while (::read(client.fd(), buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::ByteView input(data, size);
  checkPayload(input);
  sendStream(input);
  return 0;
}
