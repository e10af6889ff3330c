/*
 * Exercises the socket reader alone, with real loopback datagrams and a scripted server in place
 * of the camera. A start asks the server first, if there is one, and only then opens and arms a
 * socket; a stop closes it and stops the server. Each arriving datagram raises an event on the
 * delegate, which must read it, and the reader decides during that read whether the sender is
 * accepted. Because the server double answers at once unless told to hold, starts and stops
 * complete inside the call and need no main queue.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPSocketDatagramReader.h"

#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/Downloader/DatagramTestSupport.h"

namespace {

using zelvo::streamtest::LoopbackSender;
using zelvo::streamtest::portIsFree;
using zelvo::streamtest::ScriptedServerControl;

// Reads every datagram it is told about and keeps what was read.
class ReadingDelegate final : public ZVLTPDatagramReaderDelegate {
 public:
  void datagramReaderHasBytes(ZVLTPDatagramReader& reader) override {
    uint8_t bytes[4096];
    // Read outside the lock, so a test thread that is waiting or copying results does not hold up
    // the socket.
    const uint64_t count = reader.read(bytes, sizeof(bytes));
    std::lock_guard lock(mutex_);
    // A refused datagram stores nothing, and the failure value must be ruled out before count is
    // used as a length. The event is counted either way, so tests can wait for refused datagrams
    // too.
    if (count != ZVLTPDatagramReader::kReadFailed && count > 0) received_.emplace_back(bytes, bytes + count);
    ++events_;
    changed_.notify_all();
  }
  // Waits (real time, a safety net only) for `count` read events.
  bool waitForEvents(size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate compares with the running total since the delegate was made, so an event that
    // came before the wait is not lost, and later waits in a test must ask for higher numbers.
    return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return events_ >= count; });
  }
  std::vector<platform::Bytes> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<platform::Bytes> received_;
  size_t events_ = 0;
};

// Works only when the completion runs before the start call returns, since it writes to a local by
// reference. Don't use it with a server that holds its starts.
platform::ErrorPtr startSync(ZVLTPSocketDatagramReader& reader) {
  // Success is a null error, so the result begins as a real error. A completion that never ran
  // then can't pass for success.
  platform::ErrorPtr result = ZVSDKError::errorWithCode(1, std::string("not called"));
  reader.startWithCompletionBlock([&](const platform::ErrorPtr& error) { result = error; });
  return result;
}

// Has the same limit as startSync: the completion must run within the call.
platform::ErrorPtr stopSync(ZVLTPSocketDatagramReader& reader) {
  platform::ErrorPtr result = ZVSDKError::errorWithCode(1, std::string("not called"));
  reader.stopWithCompletionBlock([&](const platform::ErrorPtr& error) { result = error; });
  return result;
}

TEST(ZVLTPSocketDatagramReaderTest, ClientOnlyReaderBindsASystemPortAndTakesAnySender) {
  auto reader = ZVLTPSocketDatagramReader::create();
  auto delegate = std::make_shared<ReadingDelegate>();
  reader->setDelegate(delegate);
  EXPECT_EQ(startSync(*reader), nullptr);
  ASSERT_TRUE(reader->isArmed());
  const uint16_t port = reader->boundPort();
  EXPECT_NE(port, 0);

  LoopbackSender("127.0.0.3").send(port, {1, 2, 3});
  ASSERT_TRUE(delegate->waitForEvents(1));
  EXPECT_EQ(delegate->received(), (std::vector<platform::Bytes>{{1, 2, 3}}));
  EXPECT_EQ(reader->foreignDatagramCount(), 0u);

  EXPECT_EQ(stopSync(*reader), nullptr);
  EXPECT_FALSE(reader->isArmed());
  EXPECT_EQ(reader->socketDescriptor(), -1);
  // The stop has completed by now, so the port must be free at once, without waiting.
  EXPECT_TRUE(portIsFree(port));
}

TEST(ZVLTPSocketDatagramReaderTest, ServerReaderTakesOnlyTheCamerasDatagramsAndCountsTheRest) {
  auto server = std::make_shared<ScriptedServerControl>();
  server->camera = "127.0.0.2";
  auto reader = ZVLTPSocketDatagramReader::create(server);
  auto delegate = std::make_shared<ReadingDelegate>();
  reader->setDelegate(delegate);
  EXPECT_EQ(startSync(*reader), nullptr);
  EXPECT_EQ(server->starts(), 1);
  const uint16_t port = reader->boundPort();
  ASSERT_NE(port, 0);
  // Bound on the interface that reaches the camera, not on every address.
  sockaddr_in bound{};
  socklen_t boundLength = sizeof(bound);
  ASSERT_EQ(::getsockname(reader->socketDescriptor(), reinterpret_cast<sockaddr*>(&bound), &boundLength), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), 0x7F000001u);

  LoopbackSender("127.0.0.1").send(port, {9, 9});
  LoopbackSender("127.0.0.5").send(port, {8});
  // The camera sends last on purpose. Its first datagram connects the socket to its source, after
  // which the kernel would discard the other two before they could be counted.
  LoopbackSender("127.0.0.2").send(port, {7, 7, 7});
  ASSERT_TRUE(delegate->waitForEvents(3));
  EXPECT_EQ(delegate->received(), (std::vector<platform::Bytes>{{7, 7, 7}}));
  EXPECT_EQ(reader->foreignDatagramCount(), 2u);
  EXPECT_EQ(stopSync(*reader), nullptr);
  EXPECT_EQ(server->stops(), 1);
}

// Follows the source check through its two stages. Until the camera has been heard, the reader
// itself reads and refuses strangers, and each one costs an event. Afterwards the kernel filters
// by address and port, so other senders cause no events at all.
TEST(ZVLTPSocketDatagramReaderTest, TheCamerasFirstDatagramConnectsTheSocketToItsSource) {
  auto server = std::make_shared<ScriptedServerControl>();
  server->camera = "127.0.0.2";
  auto reader = ZVLTPSocketDatagramReader::create(server);
  auto delegate = std::make_shared<ReadingDelegate>();
  reader->setDelegate(delegate);
  ASSERT_EQ(startSync(*reader), nullptr);
  const uint16_t port = reader->boundPort();
  ASSERT_NE(port, 0);

  LoopbackSender camera("127.0.0.2");
  LoopbackSender spoofer("127.0.0.2");  // the camera's address, another port
  LoopbackSender stranger("127.0.0.5");
  ASSERT_TRUE(stranger.send(port, {1}));  // before the source is known: read and refused
  ASSERT_TRUE(delegate->waitForEvents(1));
  ASSERT_TRUE(camera.send(port, {2, 2}));
  // The next sends must wait for this event, because the socket is not connected before the
  // camera's datagram has been read.
  ASSERT_TRUE(delegate->waitForEvents(2));
  // Connected now: the kernel drops these before they reach the socket.
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(spoofer.send(port, {3}));
    ASSERT_TRUE(stranger.send(port, {4}));
  }
  ASSERT_TRUE(camera.send(port, {5}));
  // Event 3 is the camera's second datagram. Had any of the 100 others got through, they would
  // have used up this event and shown in the lists below.
  ASSERT_TRUE(delegate->waitForEvents(3));
  // Waits behind work already on the reader's queue, so that the counters are settled before they
  // are compared.
  reader->queue()->sync([] {});
  EXPECT_EQ(delegate->received(), (std::vector<platform::Bytes>{{2, 2}, {5}}));
  EXPECT_EQ(reader->foreignDatagramCount(), 1u);
  std::optional<sockaddr_in> source;
  // Read on the reader's queue, where the source is kept, and copied out for the checks.
  reader->queue()->sync([&] { source = reader->streamSource(); });
  ASSERT_TRUE(source);
  EXPECT_EQ(ntohl(source->sin_addr.s_addr), 0x7F000002u);

  // A new start learns the source afresh.
  ASSERT_EQ(stopSync(*reader), nullptr);
  ASSERT_EQ(startSync(*reader), nullptr);
  LoopbackSender restarted("127.0.0.2");
  // This sender has a new port of its own. It would be filtered out if the reader still held to
  // the source from before the stop.
  ASSERT_TRUE(restarted.send(reader->boundPort(), {6}));
  // The delegate's total goes on across the restart: three events before it and one after.
  ASSERT_TRUE(delegate->waitForEvents(4));
  EXPECT_EQ(delegate->received().back(), platform::Bytes{6});
  EXPECT_EQ(stopSync(*reader), nullptr);
}

// A burst of video datagrams needs more room than a default socket gives, so the reader's buffer
// is compared with that of an untouched socket instead of a fixed number, which would depend on
// the system.
TEST(ZVLTPSocketDatagramReaderTest, ReceiveBufferIsRaisedAndThePortIsNotShared) {
  auto server = std::make_shared<ScriptedServerControl>();
  auto reader = ZVLTPSocketDatagramReader::create(server);
  ASSERT_EQ(startSync(*reader), nullptr);
  auto plain = platform::UDPSocket::open();
  int plainSize = 0;
  socklen_t length = sizeof(plainSize);
  ASSERT_EQ(::getsockopt(plain->descriptor(), SOL_SOCKET, SO_RCVBUF, &plainSize, &length), 0);
  EXPECT_GT(reader->receiveBufferSize(), plainSize);

  // A second socket can't take the port, even one that asks to share it.
  const int other = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int on = 1;
  ::setsockopt(other, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on));
  auto address = platform::UDPSocket::ipv4Address("127.0.0.1", reader->boundPort());
  // Sharing a port takes the option on both sockets, so this bind fails as long as the reader's
  // socket does not set it too.
  EXPECT_NE(::bind(other, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)), 0);
  ::close(other);
  stopSync(*reader);
}

// The server is asked before any socket is opened, so its error ends the start with nothing to
// clean up.
TEST(ZVLTPSocketDatagramReaderTest, FailedServerStartOpensNoSocket) {
  auto server = std::make_shared<ScriptedServerControl>();
  server->startError = ZVSDKError::errorWithCode(ZVSDKErrorCodeDeviceNotReady, std::string("not ready"));
  auto reader = ZVLTPSocketDatagramReader::create(server);
  auto error = startSync(*reader);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), ZVSDKErrorCodeDeviceNotReady);
  EXPECT_FALSE(reader->isArmed());
  EXPECT_EQ(reader->socketDescriptor(), -1);
}

// A repeated start must not replace the socket, or a camera already sending to the first port
// would lose its receiver.
TEST(ZVLTPSocketDatagramReaderTest, SecondStartKeepsTheOneSocketButStartsTheServerAgain) {
  auto server = std::make_shared<ScriptedServerControl>();
  auto reader = ZVLTPSocketDatagramReader::create(server);
  ASSERT_EQ(startSync(*reader), nullptr);
  const int descriptor = reader->socketDescriptor();
  const uint16_t port = reader->boundPort();
  ASSERT_EQ(startSync(*reader), nullptr);
  EXPECT_EQ(server->starts(), 2);
  EXPECT_EQ(reader->socketDescriptor(), descriptor);
  EXPECT_EQ(reader->boundPort(), port);
  stopSync(*reader);
  EXPECT_TRUE(portIsFree(port));
}

TEST(ZVLTPSocketDatagramReaderTest, StartAnsweredAfterALaterStopArmsNothing) {
  auto server = std::make_shared<ScriptedServerControl>();
  server->holdStart = true;
  auto reader = ZVLTPSocketDatagramReader::create(server);
  platform::ErrorPtr startResult = ZVSDKError::errorWithCode(1, std::string("not called"));
  reader->startWithCompletionBlock([&](const platform::ErrorPtr& error) { startResult = error; });
  // Only starts are held by the double, so this stop is answered inside the call while the start
  // is still open.
  EXPECT_EQ(stopSync(*reader), nullptr);
  // The late answer reports success, yet the reader must notice the stop in between and leave the
  // socket unopened.
  server->answerHeldStarts(nullptr);
  EXPECT_EQ(startResult, nullptr);  // the server's answer is passed on; the downloader discards it
  EXPECT_FALSE(reader->isArmed());
  EXPECT_EQ(reader->socketDescriptor(), -1);
}

// Without a usable address the reader can't tell the camera from other senders, so it opens no
// reception. The caller sees success all the same and has to check isArmed() to know the
// difference.
TEST(ZVLTPSocketDatagramReaderTest, NoCameraAddressArmsNothingButTheStartSucceeds) {
  auto server = std::make_shared<ScriptedServerControl>();
  server->camera = "not an address";
  auto reader = ZVLTPSocketDatagramReader::create(server);
  EXPECT_EQ(startSync(*reader), nullptr);
  EXPECT_FALSE(reader->isArmed());
}

// With neither a server to ask nor a socket to close, the stop still has to run its completion,
// without an error.
TEST(ZVLTPSocketDatagramReaderTest, ClientOnlyStopWithoutStartCompletesAtOnce) {
  auto reader = ZVLTPSocketDatagramReader::create();
  EXPECT_EQ(stopSync(*reader), nullptr);
  EXPECT_FALSE(reader->isArmed());
}

}  // namespace
