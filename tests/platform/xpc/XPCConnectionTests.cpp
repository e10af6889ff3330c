/*
 * Runs the client end of a connection against a real listener on a Unix socket in a temporary
 * folder. Calls are recorded in `received` as the listener handles them, while connection handlers
 * and reply blocks record in `events`. Both sides work on their own queues, so a test first waits
 * for a number of events and then compares the whole list. The malformed-reply test puts a
 * hand-driven server thread in the listener's place.
 */
#include "platform/xpc/XPCConnection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "platform/foundation/TestFolder.h"
#include "platform/xpc/XPCListener.h"
#include "platform/xpc/XPCWireFormat.h"

using platform::Value;
using platform::XPCConnection;
using platform::XPCInterface;
using platform::XPCListener;

namespace {

// Records what happens on the connection's side, and waits (real time only as a guard).
class Events {
 public:
  // Appending and notifying happen under the lock that waitFor checks its count with, so a waiter
  // can't miss an event that lands between its check and its sleep.
  void add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }
  // Returns a copy, so a test compares a fixed list even if another queue is still adding.
  std::vector<std::string> all() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // True means at least `count` events, false that five seconds passed without them. Tests compare
  // all() afterwards to catch an event too many.
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return events_.size() >= count; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
};

// The flag says whether a method takes a reply: the proxy refuses echo: without a reply block and
// note: with one.
const auto kInterface = std::make_shared<const XPCInterface>(
    "EchoProtocol", std::vector<XPCInterface::Method>{{"echo:", true}, {"note:", false}});

class XPCConnectionTest : public ::testing::Test {
 protected:
  // Connections outlive a test on their own queues: they are silenced and drained first.
  void TearDown() override {
    // The handlers are cleared before invalidate(), since they capture the fixture and closing
    // would otherwise report to it. The empty sync holds this thread until the queue has got that
    // far.
    for (auto& connection : connections) {
      connection->setInvalidationHandler(nullptr);
      connection->setInterruptionHandler(nullptr);
      connection->invalidate();
      connection->scheduleSendBarrierBlock([] {});
      connection->queue()->sync([] {});
    }
    // Null in tests that never call listen(), such as the one for a missing service.
    if (listener) {
      listener->invalidate();
      listener->queue()->sync([] {});
    }
  }

  std::string socketPath() const { return (folder / "service.socket").string(); }

  void listen() {
    platform::ErrorPtr error;
    listener = XPCListener::create(socketPath(), kInterface, 0600, &error);
    ASSERT_TRUE(listener) << (error ? error->description() : "");
    // The client number goes into the record so that a reconnect shows: the first link gives "1
    // echo:", the next "2 echo:". The call is recorded before it is answered, so a client holding
    // a reply can count on the record being there. For note: the reply is empty and must not be
    // called.
    listener->setHandler([this](uint64_t client, const std::string& selector, const Value::Array& args,
                                XPCListener::Reply reply) {
      received.add(std::to_string(client) + " " + selector);
      if (reply) reply(args);
    });
    listener->resume();
  }

  // `uid` is the user the service must run as. Both handlers are set before resume(), so that a
  // link which fails at once is still reported.
  std::shared_ptr<XPCConnection> connect(std::optional<uid_t> uid = ::getuid()) {
    auto connection = XPCConnection::create({socketPath(), uid});
    connection->setRemoteObjectInterface(kInterface);
    connection->setInvalidationHandler([this] { events.add("invalidated"); });
    connection->setInterruptionHandler([this] { events.add("interrupted"); });
    connection->resume();
    connections.push_back(connection);
    return connection;
  }

  platform::testing::TestFolder folder;
  // Members are destroyed in reverse order, so both Events go before the connections and the
  // listener. TearDown must have stopped all callbacks by then.
  std::vector<std::shared_ptr<XPCConnection>> connections;
  std::shared_ptr<XPCListener> listener;
  Events events;    // the client's side
  Events received;  // the listener's side
};

TEST_F(XPCConnectionTest, CallsReachTheServiceAndRepliesComeOnTheConnectionsQueue) {
  listen();
  auto connection = connect();
  auto proxy = connection->remoteObjectProxy();
  EXPECT_TRUE(proxy.invoke("note:", {Value("hello")}));
  // The number is 2^64 - 1, which fits neither a signed 64-bit integer nor, exactly, a double, so
  // a detour through either would show. The `true` must come back as a boolean and not as the
  // number 1.
  EXPECT_TRUE(proxy.invoke("echo:", {Value(uint64_t{18446744073709551615ull}), Value(true)}, [&](const Value::Array& args) {
    EXPECT_TRUE(connection->queue()->isCurrent());
    EXPECT_EQ(args, (Value::Array{Value(uint64_t{18446744073709551615ull}), Value(true)}));
    EXPECT_TRUE(args[1].isBool());
    events.add("reply");
  }));
  ASSERT_TRUE(events.waitFor(1));
  // Waiting for the reply alone is enough: note: went ahead of echo: on the same link.
  EXPECT_EQ(received.all(), (std::vector<std::string>{"1 note:", "1 echo:"}));
  EXPECT_EQ(events.all(), std::vector<std::string>{"reply"});
}

TEST_F(XPCConnectionTest, TheProxyRefusesCallsOutsideTheInterface) {
  listen();
  auto connection = connect();
  auto proxy = connection->remoteObjectProxy();
  EXPECT_FALSE(proxy.invoke("unknown"));
  EXPECT_FALSE(proxy.invoke("note:", {}, [](const Value::Array&) {}));  // takes no reply
  EXPECT_FALSE(proxy.invoke("echo:"));                                  // needs one
  // A call sent around the proxy is dropped by the listener, and the link stays up.
  connection->sendMessage("unknown", {});
  // This call follows the unknown one on the same link, so its reply shows that the listener got
  // past that one without closing.
  proxy.invoke("echo:", {}, [&](const Value::Array&) { events.add("reply"); });
  ASSERT_TRUE(events.waitFor(1));
  EXPECT_EQ(received.all(), std::vector<std::string>{"1 echo:"});
}

TEST_F(XPCConnectionTest, AMissingServiceInvalidatesOnceAndDropsLaterCalls) {
  auto connection = connect();
  std::atomic<int> replies{0};
  connection->remoteObjectProxy().invoke("echo:", {}, [&](const Value::Array&) { ++replies; });
  // The second call must meet a connection that is already invalidated, hence the wait between the
  // two.
  ASSERT_TRUE(events.waitFor(1));
  connection->remoteObjectProxy().invoke("echo:", {}, [&](const Value::Array&) { ++replies; });
  // The barrier is queued behind the second call and runs even after invalidation. Once it has
  // run, that call has been dealt with and the counts below are final.
  std::atomic<bool> barrier{false};
  connection->scheduleSendBarrierBlock([&] { barrier = true; });
  while (!barrier) std::this_thread::yield();
  EXPECT_TRUE(connection->isInvalidated());
  EXPECT_EQ(events.all(), std::vector<std::string>{"invalidated"});
  EXPECT_EQ(replies, 0);
}

TEST_F(XPCConnectionTest, AServiceRunningAsAnotherUserIsNotTrusted) {
  listen();
  // The listener lives in this process and so runs as getuid(); asking for the next user ID can't
  // match.
  auto connection = connect(::getuid() + 1);
  std::atomic<int> replies{0};
  connection->remoteObjectProxy().invoke("echo:", {}, [&](const Value::Array&) { ++replies; });
  ASSERT_TRUE(events.waitFor(1));
  EXPECT_EQ(events.all(), std::vector<std::string>{"invalidated"});
  EXPECT_TRUE(received.all().empty());  // nothing was sent to it
  EXPECT_EQ(replies, 0);
}

TEST_F(XPCConnectionTest, ADroppedLinkInterruptsLosesPendingRepliesAndReconnects) {
  listen();
  // The service takes the call but goes away before answering.
  listener->setHandler([this](uint64_t client, const std::string& selector, const Value::Array& args,
                              XPCListener::Reply reply) {
    received.add(std::to_string(client) + " " + selector);
    // Client 1 is the first link, cut before its reply. The reconnected link arrives as client 2
    // and is answered.
    if (client == 1) {
      listener->dropConnections();
    } else if (reply) {
      reply(args);
    }
  });
  auto connection = connect();
  std::atomic<int> lost{0};
  connection->remoteObjectProxy().invoke("echo:", {}, [&](const Value::Array&) { ++lost; });
  // The next call has to wait for the interruption, or it could be lost along with the first link.
  ASSERT_TRUE(events.waitFor(1));
  EXPECT_EQ(events.all(), std::vector<std::string>{"interrupted"});
  EXPECT_FALSE(connection->isInvalidated());

  connection->remoteObjectProxy().invoke("echo:", {Value("again")}, [&](const Value::Array& args) {
    events.add("reply " + args[0].string());
  });
  ASSERT_TRUE(events.waitFor(2));
  EXPECT_EQ(events.all(), (std::vector<std::string>{"interrupted", "reply again"}));
  EXPECT_EQ(received.all(), (std::vector<std::string>{"1 echo:", "2 echo:"}));
  // A pending reply block is discarded with its link, not run with empty arguments.
  EXPECT_EQ(lost, 0);
}

TEST_F(XPCConnectionTest, ABarrierRunsOnceEarlierCallsAreWritten) {
  listen();
  auto connection = connect();
  for (int i = 0; i < 3; ++i) connection->remoteObjectProxy().invoke("note:", {Value(i)});
  // Closing the link from the barrier does not lose the calls before it.
  connection->scheduleSendBarrierBlock([connection] { connection->invalidate(); });
  // Counted on the listener's side, because note: gives the client nothing to wait for.
  ASSERT_TRUE(received.waitFor(3));
  EXPECT_EQ(received.all(), (std::vector<std::string>{"1 note:", "1 note:", "1 note:"}));
}

TEST_F(XPCConnectionTest, CallsSentBeforeResumeWaitForIt) {
  listen();
  // Built by hand because connect() resumes at once. It still joins `connections` so that TearDown
  // closes it.
  auto connection = XPCConnection::create({socketPath(), std::nullopt});
  connections.push_back(connection);
  connection->setRemoteObjectInterface(kInterface);
  connection->remoteObjectProxy().invoke("note:");
  connection->resume();
  ASSERT_TRUE(received.waitFor(1));
}

TEST_F(XPCConnectionTest, PathsThatCantBeSocketAddressesMakeNoConnection) {
  // Neither an empty path nor 200 characters will do: a Unix socket address holds 108 bytes on
  // Linux.
  EXPECT_FALSE(XPCConnection::create({"", std::nullopt}));
  EXPECT_FALSE(XPCConnection::create({std::string(200, 'x'), std::nullopt}));
}

// A service that answers with broken frames: the client drops the link, runs no reply handler,
// and reads nothing out of bounds.
TEST_F(XPCConnectionTest, MalformedRepliesEndTheLink) {
  // Prefixes the payload with its length as four bytes, highest first: "not json" has 8 characters
  // and gets 00 00 00 08.
  auto framed = [](std::string_view payload) {
    const auto n = static_cast<uint32_t>(payload.size());
    std::string frame{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
    return frame + std::string(payload);
  };
  struct Frame {
    std::string bytes;
    bool hangUp;  // the service closes the link after writing (else it waits for the client)
  };
  // The cut frame announces 21 bytes but keeps only 12 - 4 = 8 of them. Its reader would go on
  // waiting for the other 13, so there the service has to hang up.
  const std::vector<Frame> frames = {
      {std::string("\xFF\xFF\xFF\xFF", 4), false},                 // longer than any frame may be
      {framed(R"({"reply":1,"args":[]})").substr(0, 12), true},  // cut short
      {framed("not json"), false},
      {framed(R"({"reply":1})"), false},                  // no arguments
      {framed(R"({"reply":0,"args":[]})"), false},        // no such serial
      {framed(R"({"reply":true,"args":[]})"), false},     // not a serial
      {framed(R"({"call":"echo:","serial":0,"args":[]})"), false},  // a service never calls its client
  };
  for (const auto& frame : frames) {
    // Leaves the length prefix out of the trace. The first frame is just four bytes long, for
    // which substr(4) is valid and empty.
    SCOPED_TRACE(frame.bytes.substr(4));
    platform::ErrorPtr error;
    // Each round binds the same path, and a closed server leaves its socket file behind.
    std::filesystem::remove(socketPath());
    platform::UnixSocket server = platform::UnixSocket::listenStream(socketPath(), 0600, &error);
    ASSERT_TRUE(server.valid());
    std::thread service([&] {
      platform::UnixSocket client(::accept(server.fd(), nullptr, nullptr));
      platform::XPCMessage call;
      // The call is read first, so the client has a reply pending when the broken frame arrives.
      if (platform::XPCWireFormat::readMessage(client, call) != platform::XPCWireFormat::ReadResult::Message) return;
      client.writeAll(platform::bytesFromString(frame.bytes));
      if (frame.hangUp) return;
      uint8_t rest;
      // Keeps the service's end open, so that the interruption comes from the client's verdict on
      // the frame and not from a hang-up.
      client.readExact(&rest, 1);  // until the client hangs up
    });
    Events local;
    auto connection = XPCConnection::create({socketPath(), ::getuid()});
    connection->setRemoteObjectInterface(kInterface);
    connection->setInterruptionHandler([&] { local.add("interrupted"); });
    connection->resume();
    connection->remoteObjectProxy().invoke("echo:", {}, [&](const Value::Array&) { local.add("reply"); });
    ASSERT_TRUE(local.waitFor(1));
    EXPECT_EQ(local.all(), std::vector<std::string>{"interrupted"});
    // The link has to be closed before join(), because the service thread may sit in readExact
    // until it is.
    connection->invalidate();
    connection.reset();
    service.join();
  }
}

}  // namespace
