/*
 * Tests the listener from outside, through clients that write and read frames directly on a
 * socket. The fixture's handler counts calls and echoes their arguments, so a reply also proves
 * that the calls sent before it on that link were dealt with. Whatever has no reply to wait for is
 * polled with eventually(). The tests cover who is admitted, the bounds on clients, waiting calls
 * and unread replies, ownership of the socket path, file modes and the logging of dropped calls.
 */
#include "platform/xpc/XPCListener.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <set>
#include <thread>
#include <vector>

#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/TestFolder.h"
#include "platform/xpc/XPCWireFormat.h"

using platform::UnixSocket;
using platform::Value;
using platform::XPCInterface;
using platform::XPCListener;
using platform::XPCMessage;
using platform::XPCWireFormat;

namespace {

const auto kInterface = std::make_shared<const XPCInterface>(
    "EchoProtocol", std::vector<XPCInterface::Method>{{"echo:", true}, {"note:", false}});

// Real time only guards against a hang.
bool eventually(const std::function<bool()>& condition) {
  // Uses the system's steady clock directly, so a manual clock installed by a test does not freeze
  // the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

// A client that speaks the wire format by hand, so that it can misbehave.
struct RawClient {
  UnixSocket socket;
  explicit RawClient(const std::string& path) {
    platform::ErrorPtr error;
    socket = UnixSocket::connectStream(path, &error);
  }
  // The message kind stays at its default, which the listener takes as a call. False means the
  // frame could not be written.
  bool call(const std::string& selector, uint64_t serial, Value::Array args = {}) {
    XPCMessage message;
    message.selector = selector;
    message.serial = serial;
    message.arguments = std::move(args);
    return XPCWireFormat::writeMessage(socket, message);
  }
  // Blocks until a whole message is there; the end of the stream or a malformed frame gives
  // nullopt.
  std::optional<XPCMessage> reply() {
    XPCMessage message;
    if (XPCWireFormat::readMessage(socket, message) != XPCWireFormat::ReadResult::Message) return std::nullopt;
    return message;
  }
  // Whether the listener closed the link (reads the end of stream).
  bool closed() {
    // Blocks until a byte or the end arrives. If a byte arrives it is consumed, so after a false
    // result the stream no longer starts at a frame.
    uint8_t byte;
    return socket.readExact(&byte, 1) != UnixSocket::ReadResult::Done;
  }
};

class XPCListenerTest : public ::testing::Test {
 protected:
  // The listener is stopped and its queue drained before the clock is reset, as it may still be
  // using the one a test installed.
  void TearDown() override {
    if (listener) {
      listener->invalidate();
      listener->queue()->sync([] {});
    }
    platform::Clock::setCurrent(nullptr);
  }
  std::string path() const { return (folder / "service.socket").string(); }
  void listen(XPCListener::Options options = {}) {
    platform::ErrorPtr error;
    listener = XPCListener::create(path(), kInterface, 0600, &error, options);
    ASSERT_TRUE(listener) << (error ? error->description() : "");
    // The count goes up before the reply, so a client that has its answer also sees its call
    // counted.
    listener->setHandler([this](uint64_t, const std::string& selector, const Value::Array& args, XPCListener::Reply reply) {
      ++handled;
      if (reply) reply(args);
    });
    listener->resume();
  }

  platform::testing::TestFolder folder;
  std::shared_ptr<XPCListener> listener;
  // Atomic because the handler adds to it on the listener's side while the test thread reads it.
  std::atomic<int> handled{0};
};

TEST_F(XPCListenerTest, OnlyTheAllowedUserIsServed) {
  XPCListener::Options others;
  others.allowedUID = ::geteuid() + 1;
  listen(others);
  RawClient client(path());
  ASSERT_TRUE(client.socket.valid());
  // The result is ignored: the listener may have closed the link already, and then the write
  // fails.
  client.call("echo:", 1);
  EXPECT_TRUE(client.closed());  // turned away before anything was read
  EXPECT_EQ(handled, 0);

  // The group may be allowed instead.
  listener->invalidate();
  // `allowedUID` still names another user, so it is the group alone that lets this client in.
  others.allowedGID = ::getegid();
  listen(others);
  RawClient member(path());
  ASSERT_TRUE(member.call("echo:", 1, {Value("hi")}));
  auto answer = member.reply();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->arguments, Value::Array{Value("hi")});
}

TEST_F(XPCListenerTest, AClientThatNeverReadsHoldsUpNobodyAndIsDroppedAfterTheSendTimeOut) {
  // Installed before the listener exists, so that the send time-out passes only when the test
  // advances the clock, however slow the machine.
  auto clock = platform::ManualClock::install();
  listen();
  RawClient stuck(path());
  // Large replies it never reads, until the socket's buffer is full and replies wait.
  const Value big(std::string(64 * 1024, 'x'));
  // 64 replies of 64 KiB make 4 MiB, far more than a Unix socket buffers by default.
  for (uint64_t serial = 1; serial <= 64; ++serial) ASSERT_TRUE(stuck.call("echo:", serial, {big}));
  ASSERT_TRUE(eventually([&] { return handled == 64; }));

  RawClient other(path());
  ASSERT_TRUE(other.call("echo:", 1, {Value(7)}));
  auto answer = other.reply();
  ASSERT_TRUE(answer);  // served while the first one is stuck
  EXPECT_EQ(answer->arguments, Value::Array{Value(7)});
  // Manual time has not moved yet, so the stuck client still counts.
  EXPECT_EQ(listener->clientCount(), 2u);

  // Six seconds take the stuck client past the send time-out. The other one has read its reply and
  // must stay.
  clock->advance(std::chrono::seconds(6));
  ASSERT_TRUE(eventually([&] { return listener->clientCount() == 1; }));
  ASSERT_TRUE(other.call("echo:", 2, {Value(8)}));
  EXPECT_TRUE(other.reply());
}

TEST_F(XPCListenerTest, CallsBeyondTheBoundWaitInTheSocket) {
  listen();
  std::mutex gate;
  std::unique_lock held(gate);
  std::atomic<int> started{0};
  listener->setHandler([&](uint64_t, const std::string&, const Value::Array&, XPCListener::Reply) {
    // Only the first call sees 0 and blocks on the gate. The guard lives for this one statement,
    // so the gate is free again as soon as it is passed.
    if (started++ == 0) std::lock_guard wait(gate);  // the handler is busy
  });
  RawClient client(path());
  // 50 calls more than the listener lets wait. Their writes must still succeed, and after the gate
  // opens each must reach the handler.
  const size_t sent = XPCListener::kMaxWaitingCalls + 50;
  for (size_t i = 0; i < sent; ++i) ASSERT_TRUE(client.call("note:", 0));
  ASSERT_TRUE(eventually([&] { return started == 1; }));
  held.unlock();
  ASSERT_TRUE(eventually([&] { return started == static_cast<int>(sent); }));
}

TEST_F(XPCListenerTest, ALiveListenerIsNeverTakenOverAndAStaleSocketIs) {
  listen();
  platform::ErrorPtr error;
  // The refusal must also leave the first listener's socket in place, which the client below
  // checks.
  EXPECT_FALSE(XPCListener::create(path(), kInterface, 0600, &error));
  ASSERT_TRUE(error);
  EXPECT_NE(error->localizedDescription().find("already running"), std::string::npos);
  RawClient client(path());
  ASSERT_TRUE(client.call("echo:", 1));
  EXPECT_TRUE(client.reply());  // the first one still answers

  // A socket whose listener is gone is replaced.
  { UnixSocket left = UnixSocket::listenStream((folder / "stale.socket").string(), 0600, &error); }
  // Destroying the UnixSocket closed its descriptor but left the file on disk, as a crashed
  // service would.
  ASSERT_TRUE(std::filesystem::exists(folder / "stale.socket"));
  EXPECT_TRUE(XPCListener::create((folder / "stale.socket").string(), kInterface, 0600, &error));
  // Anything that is not a socket stays.
  folder.write("file.socket", "data");
  EXPECT_FALSE(XPCListener::create((folder / "file.socket").string(), kInterface, 0600, &error));
  EXPECT_EQ(platform::testing::TestFolder::read(folder / "file.socket"), "data");
}

// Two services started at the same moment on one path: one listens, the other is told the path is
// in use, and the one listening is the one a client reaches. Once it goes, the path is free again.
TEST_F(XPCListenerTest, OfTwoStartedAtTheSameMomentExactlyOneListens) {
  // The outcome hangs on timing, so the race is run 100 times, each on a fresh path.
  for (int pair = 0; pair < 100; ++pair) {
    SCOPED_TRACE(pair);
    const std::string socketPath = (folder / ("pair" + std::to_string(pair) + ".socket")).string();
    std::shared_ptr<XPCListener> started[2];
    platform::ErrorPtr errors[2];
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&, i] {
        // Each thread checks in and spins until both have, which brings the two create() calls as
        // close together as possible. Each writes only its own slots, read after the join, so
        // these need no lock.
        ++ready;
        while (ready.load() < 2) std::this_thread::yield();
        started[i] = XPCListener::create(socketPath, kInterface, 0600, &errors[i]);
      });
    }
    for (auto& t : threads) t.join();
    ASSERT_EQ(static_cast<int>(static_cast<bool>(started[0])) + static_cast<int>(static_cast<bool>(started[1])), 1);
    // With exactly one non-null, the loser's index is 1 - winner.
    const int winner = started[0] ? 0 : 1;
    ASSERT_TRUE(errors[1 - winner]);
    EXPECT_EQ(errors[1 - winner]->code(), EADDRINUSE);
    started[winner]->setHandler([](uint64_t, const std::string&, const Value::Array& args, XPCListener::Reply reply) {
      if (reply) reply(args);
    });
    started[winner]->resume();
    RawClient client(socketPath);
    ASSERT_TRUE(client.call("echo:", 1));
    ASSERT_TRUE(client.reply());
    started[winner]->invalidate();
    platform::ErrorPtr error;
    EXPECT_TRUE(XPCListener::create(socketPath, kInterface, 0600, &error)) << (error ? error->description() : "");
  }
}

TEST_F(XPCListenerTest, BindingSetsTheModeWithoutTouchingTheUmask) {
  platform::testing::ScopedUmask mask(022);
  listen();
  // The mask drops the file type bits. A plain bind under umask 022 would have given 0755.
  EXPECT_EQ(platform::testing::modeOf(path()) & 0777, 0600);
  // The umask can only be read by setting it, so the expected value is written back.
  const mode_t now = ::umask(022);
  EXPECT_EQ(now, 022u);
  // Nothing of the private folder it was bound in is left: the socket and its lock file only.
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) entries.insert(entry.path().filename());
  EXPECT_EQ(entries, (std::set<std::string>{"service.socket", "service.socket.lock"}));
  EXPECT_EQ(platform::testing::modeOf(path() + ".lock") & 0777, 0600);
}

TEST_F(XPCListenerTest, ADroppedCallIsLoggedShortAndEscaped) {
  listen();
  RawClient client(path());
  ::testing::internal::CaptureStderr();
  // The interface lacks this selector, so the call is dropped. It carries a line break and 65,536
  // letters, to test both the escaping and the shortening.
  ASSERT_TRUE(client.call("evil\n[forged] line" + std::string(1 << 16, 'A'), 0));
  ASSERT_TRUE(client.call("echo:", 1));
  // Calls on a link are taken in order, so with this reply in hand the dropped call has been
  // logged.
  ASSERT_TRUE(client.reply());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("dropped call evil\\n[forged] line"), std::string::npos);
  EXPECT_EQ(log.find("\n[forged]"), std::string::npos);
  EXPECT_LT(log.size(), 512u);
}

TEST_F(XPCListenerTest, ClientsBeyondTheCapAreTurnedAway) {
  listen();
  std::vector<std::unique_ptr<RawClient>> clients;
  for (size_t i = 0; i < XPCListener::kMaxClients; ++i) {
    clients.push_back(std::make_unique<RawClient>(path()));
    ASSERT_TRUE(clients.back()->call("echo:", 1));
    // The reply shows that this client was admitted and holds its place before the next one
    // connects.
    ASSERT_TRUE(clients.back()->reply()) << i;
  }
  RawClient extra(path());
  extra.call("echo:", 1);
  EXPECT_TRUE(extra.closed());
  clients.pop_back();
  // The listener has to notice the closed link first, or the next client could still be turned
  // away.
  ASSERT_TRUE(eventually([&] { return listener->clientCount() == XPCListener::kMaxClients - 1; }));
  RawClient next(path());
  ASSERT_TRUE(next.call("echo:", 1));
  EXPECT_TRUE(next.reply());
}

}  // namespace
