/*
 * Runs the downloader over a real UDP loopback socket and a real parser, with the stream server
 * either left out or replaced by a scripted double. A datagram goes from the sender through the
 * reader's socket into a pool block, then to the parser's queue, and its payload ends in a locked
 * recorder. Start and stop are asynchronous and answer through the main queue, so each test that
 * starts or stops the downloader pumps that queue until a condition holds. The tests pin down
 * which completions run, what status remains, and that blocks and the port are given back.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDownloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPSocketDatagramReader.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/Downloader/DatagramTestSupport.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"

namespace {

using zelvo::streamtest::LoopbackSender;
using zelvo::streamtest::ltpSlot;
using zelvo::streamtest::portIsFree;
using zelvo::streamtest::ScriptedServerControl;

// Records the payloads the parser hands on, from the parser's queue.
class LockedPayloads final : public ZVLTPParserOutput {
 public:
  // Runs on the parser's queue while the test thread polls count(), hence the lock around every
  // use of the vector.
  void processPayload(const uint8_t* payload, uint64_t length) override {
    std::lock_guard lock(mutex_);
    // The bytes are copied because the pointer leads into a pool block, which is cleared and used
    // again for later datagrams.
    payloads_.emplace_back(payload, payload + length);
  }
  // Stream notices are ignored, so count() is a count of payloads alone.
  void streamWithProgramNumber(uint8_t, ZVLTPStreamChange) override {}
  size_t count() {
    std::lock_guard lock(mutex_);
    return payloads_.size();
  }
  // Returns a copy made under the lock, so a test can compare it while the parser is still
  // delivering.
  std::vector<platform::Bytes> payloads() {
    std::lock_guard lock(mutex_);
    return payloads_;
  }

 private:
  std::mutex mutex_;
  std::vector<platform::Bytes> payloads_;
};

// Logs completions in the order they run, as "name:ok" or "name:error". The vector has no lock, so
// the callbacks must come on the thread that reads it, here the main thread.
struct Completions {
  std::vector<std::string> calls;
  std::function<void(const platform::ErrorPtr&)> named(std::string name) {
    // The callback keeps a raw pointer to this object, which must therefore outlive each operation
    // it is given to. The name is copied into it.
    return [this, name](const platform::ErrorPtr& error) { calls.push_back(name + (error ? ":error" : ":ok")); };
  }
};

// Checks the whole capacity of each block, not just its used length, so bytes left behind by an
// earlier datagram are found. Call it once reception has stopped, since the bytes are read without
// a lock.
bool allBlocksFreeAndZero(ZVLTPDownloader& downloader) {
  const auto blocks = downloader.blockBufferPool()->outputBuffers();
  return std::all_of(blocks.begin(), blocks.end(), [](const ZVBlockBufferPtr& block) {
    return !block->isInFlight() && block->length() == 0 &&
           std::all_of(block->bytes(), block->bytes() + block->capacity(), [](uint8_t b) { return b == 0; });
  });
}

class ZVLTPDownloaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parser = ZVLTPParser::create();
    output = std::make_shared<LockedPayloads>();
    parser->attachOutput(output);
  }
  // The test body occupies the main thread, so completions sent there can only run while this
  // pumps the main queue. The result tells whether the predicate came true, and callers must
  // assert on it.
  bool runUntil(const std::function<bool()>& predicate) { return platform::DispatchQueue::runMainUntil(predicate); }
  // A client-only reader and its downloader over the fixture's parser, started.
  void startClientOnly() {
    clientReader = ZVLTPSocketDatagramReader::create();
    clientDownloader = ZVLTPDownloader::create(clientReader);
    clientDownloader->setParser(parser);
    clientDownloader->startWithCompletionBlock(nullptr);
    // Status 1 means started. A failed ASSERT leaves only this helper, not the test, so callers
    // wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(runUntil([&] { return clientDownloader->status() == 1; }));
  }

  std::shared_ptr<ZVLTPParser> parser;
  std::shared_ptr<LockedPayloads> output;
  Completions completions;
  // Both stay null unless the test calls startClientOnly().
  std::shared_ptr<ZVLTPSocketDatagramReader> clientReader;
  std::shared_ptr<ZVLTPDownloader> clientDownloader;
};

// A slot is 1328 bytes, the 12-byte header plus 1316 bytes of payload, and a block's capacity is
// that rounded up to one page of 4096.
TEST_F(ZVLTPDownloaderTest, MakesAPoolOfThreePageRoundedBlocksAndBecomesTheReadersDelegate) {
  auto reader = ZVLTPSocketDatagramReader::create();
  auto downloader = ZVLTPDownloader::create(reader);
  EXPECT_EQ(downloader->maxDatagramSize(), 1328);
  EXPECT_EQ(downloader->blockBufferPool()->bufferCount(), 3u);
  EXPECT_EQ(reader->delegate(), downloader);
  EXPECT_EQ(downloader->status(), 0u);
  auto block = downloader->takeBuffer();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->capacity(), 4096u);
  downloader->releaseBuffer(block);
  // Dropping the test's reference must destroy the downloader, and the reader's delegate then
  // reads as null. A strong reference from the reader would keep the pair alive.
  downloader.reset();
  EXPECT_EQ(reader->delegate(), nullptr);
}

// Twenty datagrams pass through a pool of three blocks, so reception depends on blocks being
// returned and reused along the way.
TEST_F(ZVLTPDownloaderTest, DatagramsReachTheParserOneSlotEachAndEveryBlockComesBack) {
  auto reader = ZVLTPSocketDatagramReader::create();
  auto downloader = ZVLTPDownloader::create(reader);
  downloader->setParser(parser);
  downloader->startWithCompletionBlock(completions.named("start"));
  ASSERT_TRUE(runUntil([&] { return !completions.calls.empty(); }));
  EXPECT_EQ(completions.calls, std::vector<std::string>{"start:ok"});
  EXPECT_EQ(downloader->status(), 1u);

  // Short datagrams: the rest of the slot reads as zero.
  LoopbackSender sender;
  for (uint16_t n = 0; n < 20; ++n) {
    auto slot = ltpSlot(2, 0, n, platform::Bytes(188, static_cast<uint8_t>(n)));
    // Cuts the slot to the 12-byte header and its 188 payload bytes, so 200 bytes go on the wire
    // instead of a full slot.
    slot.resize(12 + 188);
    ASSERT_TRUE(sender.send(reader->boundPort(), slot));
  }
  ASSERT_TRUE(runUntil([&] { return output->count() == 20; }));
  // Datagram n is filled with the byte n, so finding 19s at index 19 shows that order was kept as
  // well as content.
  EXPECT_EQ(output->payloads()[19], platform::Bytes(188, 19));

  // The port is noted before the stop, which closes the socket it is read from.
  const uint16_t port = reader->boundPort();
  downloader->stopWithCompletionBlock(completions.named("stop"));
  ASSERT_TRUE(runUntil([&] { return completions.calls.size() == 2; }));
  EXPECT_EQ(completions.calls[1], "stop:ok");
  EXPECT_EQ(downloader->status(), 0u);
  EXPECT_TRUE(allBlocksFreeAndZero(*downloader));
  // Binding the wildcard address fails if a socket still holds this port on any local address, so
  // this covers whichever one the reader used.
  EXPECT_TRUE(portIsFree(port, "0.0.0.0"));
}

TEST_F(ZVLTPDownloaderTest, ADatagramClaimingMoreThanArrivedIsDroppedAndCounted) {
  ASSERT_NO_FATAL_FAILURE(startClientOnly());
  const auto& reader = clientReader;
  const auto& downloader = clientDownloader;
  LoopbackSender sender;
  // 100 bytes on the wire whose header claims 1,200 payload bytes: the slot's zero padding
  // must not pass for the rest of it.
  auto liar = ltpSlot(2, 0, 0, platform::Bytes(88, 0x47), false, false, 1, 0, uint16_t{1200});
  // Leaves 12 header bytes and 88 payload bytes, far short of the 1,200 claimed.
  liar.resize(100);
  ASSERT_TRUE(sender.send(reader->boundPort(), liar));
  // Exactly as long as it claims: taken whole.
  auto exact = ltpSlot(2, 1, 0, platform::Bytes(88, 0x11));
  exact.resize(100);
  ASSERT_TRUE(sender.send(reader->boundPort(), exact));
  ASSERT_TRUE(runUntil([&] { return output->count() == 1; }));
  // The payload is recorded in the middle of the parser's work on that buffer. Waiting behind it
  // on the same queue lets the work finish before the drop count is read.
  parser->processingQueue()->sync([] {});
  EXPECT_EQ(output->payloads(), std::vector<platform::Bytes>{platform::Bytes(88, 0x11)});
  EXPECT_EQ(parser->droppedDatagramCount(), 1u);
  downloader->stopWithCompletionBlock(nullptr);
  // The stop is asynchronous, so the test waits for the task queue to empty before the fixture
  // goes away.
  ASSERT_TRUE(runUntil([&] { return downloader->asyncTaskQueue()->operationCount() == 0; }));
}

TEST_F(ZVLTPDownloaderTest, EmptyDatagramIsHandedNowhereAndItsBlockIsFreeAtOnce) {
  ASSERT_NO_FATAL_FAILURE(startClientOnly());
  const auto& reader = clientReader;
  const auto& downloader = clientDownloader;
  LoopbackSender sender;
  ASSERT_TRUE(sender.send(reader->boundPort(), {}));
  // An empty datagram leaves no trace to wait for, so a good one sent after it serves as the
  // marker that both have been handled.
  ASSERT_TRUE(sender.send(reader->boundPort(), ltpSlot(2, 0, 0, platform::Bytes(188, 1))));
  ASSERT_TRUE(runUntil([&] { return output->count() == 1; }));
  // The queues are drained in the order a datagram crosses them, reader first and then parser, so
  // no block is still on its way when the flags are checked.
  reader->queue()->sync([] {});
  parser->processingQueue()->sync([] {});
  const auto blocks = downloader->blockBufferPool()->outputBuffers();
  EXPECT_TRUE(std::none_of(blocks.begin(), blocks.end(), [](const ZVBlockBufferPtr& b) { return b->isInFlight(); }));
  downloader->stopWithCompletionBlock(nullptr);
  ASSERT_TRUE(runUntil([&] { return downloader->asyncTaskQueue()->operationCount() == 0; }));
}

TEST_F(ZVLTPDownloaderTest, FailedStartGivesTheServersErrorAndStatusZero) {
  auto server = std::make_shared<ScriptedServerControl>();
  server->startError = ZVSDKError::errorWithCode(ZVSDKErrorCodeDeviceNotReady, std::string("not ready"));
  auto reader = ZVLTPSocketDatagramReader::create(server);
  auto downloader = ZVLTPDownloader::create(reader);
  platform::ErrorPtr result;
  bool called = false;
  downloader->startWithCompletionBlock([&](const platform::ErrorPtr& error) {
    EXPECT_TRUE(platform::DispatchQueue::isMainThread());
    result = error;
    called = true;
  });
  ASSERT_TRUE(runUntil([&] { return called; }));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->code(), ZVSDKErrorCodeDeviceNotReady);
  EXPECT_EQ(downloader->status(), 0u);
  EXPECT_FALSE(reader->isArmed());
}

// The stop must reach the server even though this downloader never started anything, and the
// server's refusal must come back to the caller.
TEST_F(ZVLTPDownloaderTest, StopWithoutStartStillStopsTheServer) {
  auto server = std::make_shared<ScriptedServerControl>();
  server->stopError = ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestFailed, std::string("refused"));
  auto downloader = ZVLTPDownloader::create(ZVLTPSocketDatagramReader::create(server));
  downloader->stopWithCompletionBlock(completions.named("stop"));
  ASSERT_TRUE(runUntil([&] { return !completions.calls.empty(); }));
  EXPECT_EQ(completions.calls, std::vector<std::string>{"stop:error"});
  EXPECT_EQ(server->stops(), 1);
}

TEST_F(ZVLTPDownloaderTest, StopBeforeTheStartIsAnsweredGivesOnlyTheStopsCompletion) {
  auto server = std::make_shared<ScriptedServerControl>();
  server->holdStart = true;
  auto reader = ZVLTPSocketDatagramReader::create(server);
  auto downloader = ZVLTPDownloader::create(reader);
  downloader->startWithCompletionBlock(completions.named("start"));
  // Waits until the server holds the start, so that the stop arrives while the start is truly in
  // progress and not merely queued.
  ASSERT_TRUE(runUntil([&] { return server->starts() == 1; }));
  downloader->stopWithCompletionBlock(completions.named("stop"));
  ASSERT_TRUE(runUntil([&] { return !completions.calls.empty(); }));
  server->answerHeldStarts(nullptr);
  // Gives a late start completion the chance to run, since otherwise its absence from the log
  // would prove nothing.
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(completions.calls, std::vector<std::string>{"stop:ok"});
  EXPECT_EQ(downloader->status(), 0u);
  EXPECT_FALSE(reader->isArmed());
}

TEST_F(ZVLTPDownloaderTest, TwoStartsInARowLeaveOneSocket) {
  auto server = std::make_shared<ScriptedServerControl>();
  auto reader = ZVLTPSocketDatagramReader::create(server);
  auto downloader = ZVLTPDownloader::create(reader);
  downloader->startWithCompletionBlock(completions.named("first"));
  downloader->startWithCompletionBlock(completions.named("second"));
  ASSERT_TRUE(runUntil([&] { return !completions.calls.empty(); }));
  platform::DispatchQueue::drainMain();
  // The first was cancelled by the second, whether it had begun or not.
  EXPECT_EQ(completions.calls, std::vector<std::string>{"second:ok"});
  // The first start may be cancelled before or after it reaches the server, so the count can be 1
  // or 2.
  EXPECT_GE(server->starts(), 1);
  EXPECT_TRUE(reader->isArmed());
  EXPECT_GE(reader->socketDescriptor(), 0);
  downloader->stopWithCompletionBlock(nullptr);
  ASSERT_TRUE(runUntil([&] { return !reader->isArmed() && downloader->asyncTaskQueue()->operationCount() == 0; }));
}

// The only outside reference to the downloader goes at the end of the inner block, while both
// operations may still be queued. The stop must reach the server all the same, or the camera would
// go on streaming.
TEST_F(ZVLTPDownloaderTest, ReleasedDownloaderStillRunsItsQueuedStop) {
  auto server = std::make_shared<ScriptedServerControl>();
  auto reader = ZVLTPSocketDatagramReader::create(server);
  {
    auto downloader = ZVLTPDownloader::create(reader);
    downloader->startWithCompletionBlock(nullptr);
    downloader->stopWithCompletionBlock(nullptr);
  }
  ASSERT_TRUE(runUntil([&] { return server->stops() == 1; }));
}

}  // namespace
