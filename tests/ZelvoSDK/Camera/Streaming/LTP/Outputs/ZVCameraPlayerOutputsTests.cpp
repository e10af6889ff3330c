/*
 * Checks the outputs a client can attach to a player: paired frames of two streams, single frames,
 * metadata records and raw payloads. Attaching hooks an output into the decoder, demultiplexer or
 * parser that the player's pipeline offers, and detaching takes it out again. Tests often skip the
 * stages before the output and call its entry point with ready-made frames or packets, then read
 * what a recording delegate collected. Video outputs deliver on their own processing queue and
 * metadata on the main queue, so a test has to drain the right queue before it looks at the
 * recorder.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <type_traits>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParser.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerDualStreamVideoDataOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerMetadataObject.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerMetadataOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerRawDataOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerVideoDataOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"
#include "tests/ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"

namespace {

using platform::media::SampleBuffer;
using platform::media::SampleBufferPtr;
using platform::media::Time;

SampleBufferPtr frame(int64_t pts) { return zelvo::streamtest::decodedFrame(pts); }

int64_t ticks(const SampleBufferPtr& buffer) { return buffer->presentationTimeStamp().value(); }

// A player that owns a pipeline: what a client's own player would offer the outputs.
class PipelinePlayer final : public ZVCameraPlayerPipeline {
 public:
  std::shared_ptr<ZVVideoDecoder> primary = ZVVideoDecoder::create();
  std::shared_ptr<ZVVideoDecoder> secondary = ZVVideoDecoder::create();
  std::shared_ptr<ZVDemux> demuxer = std::make_shared<ZVDemux>();
  std::shared_ptr<ZVLTPParser> ltpParser = ZVLTPParser::create();

  std::shared_ptr<ZVVideoDecoder> defaultVideoDecoder() override { return primary; }
  std::shared_ptr<ZVVideoDecoder> videoDecoderWithProgramNumber(uint8_t program) override {
    return program == 1 ? primary : program == 2 ? secondary : nullptr;
  }
  std::shared_ptr<ZVDemux> demux() override { return demuxer; }
  std::shared_ptr<ZVLTPParser> parser() override { return ltpParser; }
};

class PairRecorder final : public ZVCameraPlayerDualStreamVideoDataOutputDelegate {
 public:
  void output(ZVCameraPlayerDualStreamVideoDataOutput&, const std::array<SampleBufferPtr, 2>& buffers) override {
    pairs.emplace_back(ticks(buffers[0]), ticks(buffers[1]));
  }
  std::vector<std::pair<int64_t, int64_t>> pairs;
};

static_assert(std::is_abstract_v<ZVCameraPlayerOutput>, "only the four outputs are made");

class DualStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output = ZVCameraPlayerDualStreamVideoDataOutput::create();
    output->setDelegate(recorder);
    output->attachToPlayer(player);
  }
  // AttachHooksIntoBothDecodersAndDetachDropsTheQueues has already detached when this runs, so a
  // second detach has to be harmless.
  void TearDown() override { output->detachFromPlayer(player); }
  // Calls the output as the decoder would, with no decoding involved; the decoder passed in is
  // what tells the output which stream the frame belongs to.
  void primary(int64_t pts) { output->videoDecoder(*player.primary, frame(pts)); }
  void secondary(int64_t pts) { output->videoDecoder(*player.secondary, frame(pts)); }
  // An empty block run synchronously returns after the work queued before it, so the counts and
  // pairs read next are settled.
  void settle() { output->processingQueue()->sync([] {}); }

  PipelinePlayer player;
  std::shared_ptr<ZVCameraPlayerDualStreamVideoDataOutput> output;
  std::shared_ptr<PairRecorder> recorder = std::make_shared<PairRecorder>();
};

TEST_F(DualStreamTest, PairsEqualTimesAndDropsTheFrameWithoutAPartner) {
  // All three primaries wait in the queue first. The secondary at 3103 then matches the second of
  // them, which shows that 100 can get no partner any more, so it is dropped and both queues end
  // empty.
  for (int64_t pts : {100, 3103, 6106}) primary(pts);
  for (int64_t pts : {3103, 6106}) secondary(pts);
  settle();
  EXPECT_EQ(recorder->pairs, (std::vector<std::pair<int64_t, int64_t>>{{3103, 3103}, {6106, 6106}}));
  EXPECT_EQ(output->sampleCountWithStream(0), 0u);
  EXPECT_EQ(output->sampleCountWithStream(1), 0u);
}

TEST_F(DualStreamTest, SecondaryThatArrivesFirstWaitsForItsPrimary) {
  secondary(3003);
  settle();
  EXPECT_EQ(output->sampleCountWithStream(1), 1u);
  EXPECT_TRUE(recorder->pairs.empty());
  primary(3003);
  settle();
  EXPECT_EQ(recorder->pairs, (std::vector<std::pair<int64_t, int64_t>>{{3003, 3003}}));
}

TEST_F(DualStreamTest, BackwardJumpFlushesThatStreamsQueue) {
  primary(894000);
  primary(900000);
  settle();
  EXPECT_EQ(output->sampleCountWithStream(0), 2u);
  // 3003 lies before the queued 900000, so both older entries go and the count is 1, not 3. The
  // new frame is kept, and a secondary at 3003 still finds it.
  primary(3003);
  settle();
  EXPECT_EQ(output->sampleCountWithStream(0), 1u);
  secondary(3003);
  settle();
  EXPECT_EQ(recorder->pairs, (std::vector<std::pair<int64_t, int64_t>>{{3003, 3003}}));
}

TEST_F(DualStreamTest, EachQueueIsTrimmedToTheLimit) {
  // Forty frames against a limit the test has not set itself, so the 30 that stay are the default.
  for (int64_t n = 0; n < 40; ++n) primary(n * 3003);
  settle();
  EXPECT_EQ(output->sampleCountWithStream(0), 30u);
  EXPECT_TRUE(recorder->pairs.empty());

  // Changing the limit also empties the queue, and does so by the time the call returns: the count
  // is read with no settle() between.
  output->setSampleBufferLimit(5);
  EXPECT_EQ(output->sampleCountWithStream(0), 0u);
  // Of the times 0 to 7 * 3003 the last five stay, 3 to 7, so the primary at 5 * 3003 finds its
  // partner among them.
  for (int64_t n = 0; n < 8; ++n) secondary(n * 3003);
  settle();
  EXPECT_EQ(output->sampleCountWithStream(1), 5u);
  // The oldest were trimmed: the first primary can only pair with what is left.
  primary(5 * 3003);
  settle();
  EXPECT_EQ(recorder->pairs, (std::vector<std::pair<int64_t, int64_t>>{{5 * 3003, 5 * 3003}}));
}

TEST_F(DualStreamTest, AttachHooksIntoBothDecodersAndDetachDropsTheQueues) {
  EXPECT_EQ(player.primary->numberOfOutputs(), 1u);
  EXPECT_EQ(player.secondary->numberOfOutputs(), 1u);
  EXPECT_EQ(output->primaryVideoDecoder(), player.primary);
  output->videoDecoder(*player.primary, nullptr);  // ignored
  primary(3003);
  settle();
  output->detachFromPlayer(player);
  EXPECT_EQ(player.primary->numberOfOutputs(), 0u);
  EXPECT_EQ(player.secondary->numberOfOutputs(), 0u);
  // After the detach the queue itself is gone, and asking for its count still has to give 0.
  EXPECT_EQ(output->queues()[0], nullptr);
  EXPECT_EQ(output->sampleCountWithStream(0), 0u);
}

class FrameRecorder final : public ZVCameraPlayerVideoDataOutputDelegate {
 public:
  void output(ZVCameraPlayerVideoDataOutput& output, const SampleBufferPtr& buffer) override {
    // Stays false once a frame has come on another queue, so a later correct delivery cannot hide
    // it.
    onQueue = onQueue && output.processingQueue()->isCurrent();
    frames.push_back(ticks(buffer));
  }
  std::vector<int64_t> frames;
  bool onQueue = true;
};

TEST(ZVCameraPlayerVideoDataOutputTest, HandsEachFrameToItsDelegateOnItsQueue) {
  PipelinePlayer player;
  auto output = ZVCameraPlayerVideoDataOutput::create();
  auto recorder = std::make_shared<FrameRecorder>();
  output->setDelegate(recorder);
  output->attachToPlayer(player);
  EXPECT_EQ(player.primary->numberOfOutputs(), 1u);
  EXPECT_EQ(output->defaultVideoDecoder(), player.primary);
  output->videoDecoder(*player.primary, frame(3003));
  output->videoDecoder(*player.primary, nullptr);
  output->videoDecoder(*player.primary, frame(6006));
  output->processingQueue()->sync([] {});
  EXPECT_EQ(recorder->frames, (std::vector<int64_t>{3003, 6006}));
  EXPECT_TRUE(recorder->onQueue);
  output->detachFromPlayer(player);
  EXPECT_EQ(player.primary->numberOfOutputs(), 0u);
  EXPECT_EQ(output->defaultVideoDecoder(), nullptr);
}

TEST(ZVCameraPlayerVideoDataOutputTest, PlayerWithoutAPipelineHooksIntoNothing) {
  ZVCameraPlayerPipeline bare;
  auto output = ZVCameraPlayerVideoDataOutput::create();
  output->attachToPlayer(bare);
  EXPECT_EQ(output->defaultVideoDecoder(), nullptr);
  output->detachFromPlayer(bare);
}

class MetadataRecorder final : public ZVCameraPlayerMetadataOutputDelegate {
 public:
  void output(ZVCameraPlayerMetadataOutput&, const std::shared_ptr<const ZVCameraPlayerMetadataObject>& object) override {
    objects.push_back(object);
  }
  std::vector<std::shared_ptr<const ZVCameraPlayerMetadataObject>> objects;
};

// A record: five unread bytes, the element size, the big-endian count, then `body`.
platform::Bytes record(uint8_t elementSize, uint16_t count, size_t bodySize) {
  // The count goes high byte first: 3 becomes 0, 3 and 300 would become 1, 44. A valid record is 8
  // + elementSize * count bytes long, but bodySize is free, so that tests can build a wrong
  // length.
  platform::Bytes bytes{1, 2, 3, 4, 5, elementSize, static_cast<uint8_t>(count >> 8), static_cast<uint8_t>(count)};
  for (size_t i = 0; i < bodySize; ++i) bytes.push_back(static_cast<uint8_t>(0xA0 + i));
  return bytes;
}

class MetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    output = ZVCameraPlayerMetadataOutput::create();
    output->setDelegate(recorder);
  }
  void packet(const platform::Bytes& payload, std::optional<uint64_t> pts) {
    // The time also decides the third argument: a packet with a PTS is marked as a start, one
    // without as a continuation.
    const auto bytes = zelvo::streamtest::videoPacket(payload, pts, pts.has_value(), kZVMetadataPID);
    output->processTSPacket(ZVTSPacket(bytes.data(), kZVTSPacketSize));
  }
  void settle() { platform::DispatchQueue::drainMain(); }

  std::shared_ptr<ZVCameraPlayerMetadataOutput> output;
  std::shared_ptr<MetadataRecorder> recorder = std::make_shared<MetadataRecorder>();
};

// The output finds out that a record is complete when a start with a different PTS arrives, so the
// last record sent stays undelivered.
TEST_F(MetadataTest, ValidRecordIsDeliveredWhenTheNextRecordBegins) {
  EXPECT_EQ(output->pid(), 512);
  EXPECT_EQ(output->pts(), ZV_PTS_INVALID_VALUE);
  EXPECT_EQ(output->outputBuffer()->capacity(), 2 * ZVBlockBuffer::pageSize());
  const auto first = record(4, 3, 12);
  // Splits the 20 bytes (8 + 4 * 3) into 10 and 10, so that one record crosses two packets.
  packet(platform::Bytes(first.begin(), first.begin() + 10), 9000);
  packet(platform::Bytes(first.begin() + 10, first.end()), std::nullopt);  // continues the record
  settle();
  EXPECT_TRUE(recorder->objects.empty());
  packet(record(4, 3, 12), 9000);  // same PTS: still the same record
  settle();
  EXPECT_TRUE(recorder->objects.empty());
  packet(record(2, 1, 2), 12003);
  settle();
  // The repeated start made it 40 bytes: invalid, so nothing yet.
  EXPECT_TRUE(recorder->objects.empty());
  packet(record(1, 1, 1), 15006);
  settle();
  ASSERT_EQ(recorder->objects.size(), 1u);
  EXPECT_EQ(recorder->objects[0]->time(), Time::make(12003, 90000));
  EXPECT_EQ(recorder->objects[0]->data(), record(2, 1, 2));
}

TEST_F(MetadataTest, RecordOfTheRightSizeIsDeliveredAndAnyOtherSizeIsNot) {
  EXPECT_TRUE(ZVCameraPlayerMetadataOutput::validateData(record(4, 3, 12).data(), 20));
  const auto longer = record(4, 3, 13);
  EXPECT_FALSE(ZVCameraPlayerMetadataOutput::validateData(longer.data(), 21));
  EXPECT_FALSE(ZVCameraPlayerMetadataOutput::validateData(longer.data(), 7));
  // Nine elements of size 0 add nothing, so the bare 8-byte header is a valid record.
  EXPECT_TRUE(ZVCameraPlayerMetadataOutput::validateData(record(0, 9, 0).data(), 8));

  packet(record(4, 3, 12), 3000);
  packet(longer, 6000);
  packet(record(1, 0, 0), 9000);
  settle();
  ASSERT_EQ(recorder->objects.size(), 1u);
  EXPECT_EQ(recorder->objects[0]->time(), Time::make(3000, 90000));
  EXPECT_EQ(recorder->objects[0]->data().size(), 20u);
}

TEST_F(MetadataTest, BytesBeforeAnyStartFormARecordTimedMinusOne) {
  // No start has given a time yet, but 8 + 2 * 2 = 12 bytes are a valid record and are delivered
  // all the same when the one at 3000 begins.
  packet(record(2, 2, 4), std::nullopt);
  packet(record(1, 0, 0), 3000);
  settle();
  ASSERT_EQ(recorder->objects.size(), 1u);
  EXPECT_EQ(recorder->objects[0]->time(), Time::make(-1, 90000));
}

TEST_F(MetadataTest, ARecordPastTheLargestSizeIsDroppedAndTheNextRecordIsDeliveredIntact) {
  packet(record(4, 3, 12), 3000);
  const auto filler = zelvo::streamtest::videoPacket(platform::Bytes(184, 0xEE), std::nullopt, false, kZVMetadataPID);
  // The first record already holds 20 bytes, and the division gives the number of fillers that
  // still fit; one more goes past the limit. With a limit of 1000 that would be 980 / 184 = 5
  // fillers, 940 bytes, and the sixth would make 1124.
  for (uint64_t i = 0; i < (kZVDemuxMaximumUnitSize - 20) / 184 + 1; ++i) {
    output->processTSPacket(ZVTSPacket(filler.data(), kZVTSPacketSize));
  }
  // The fillers that fitted are not counted: the counter goes up once, for the packet that
  // overflowed, and the bytes gathered so far are discarded.
  EXPECT_EQ(output->droppedPacketCount(), 1u);
  EXPECT_EQ(output->outputBuffer()->length(), 0u);
  // The rest of the dropped record is skipped, so it cannot pass for a record of its own.
  packet(record(1, 2, 2), std::nullopt);
  packet(record(2, 1, 2), 6000);
  packet(record(1, 0, 0), 9000);
  settle();
  ASSERT_EQ(recorder->objects.size(), 1u);
  EXPECT_EQ(recorder->objects[0]->time(), Time::make(6000, 90000));
  EXPECT_EQ(recorder->objects[0]->data(), record(2, 1, 2));
}

TEST_F(MetadataTest, AttachesToThePlayersDemultiplexerUnderItsPID) {
  PipelinePlayer player;
  output->attachToPlayer(player);
  EXPECT_EQ(player.demuxer->filterForPID(512), output);
  output->detachFromPlayer(player);
  EXPECT_EQ(player.demuxer->filterForPID(512), nullptr);
}

class RawRecorder final : public ZVCameraPlayerRawDataOutputDelegate {
 public:
  void output(ZVCameraPlayerRawDataOutput&, const uint8_t* buffer, uint64_t length) override {
    payloads.emplace_back(buffer, buffer + length);
  }
  void outputDidDropData(ZVCameraPlayerRawDataOutput&) override { ++drops; }
  std::vector<platform::Bytes> payloads;
  int drops = 0;
};

TEST(ZVCameraPlayerRawDataOutputTest, HandsOnEveryPayloadAndEachDropNotice) {
  PipelinePlayer player;
  auto output = ZVCameraPlayerRawDataOutput::create();
  auto recorder = std::make_shared<RawRecorder>();
  output->setDelegate(recorder);
  output->attachToPlayer(player);
  EXPECT_EQ(output->parser(), player.ltpParser);

  const platform::Bytes payload(188, 7);
  auto slot = zelvo::streamtest::ltpSlot(2, 0, 0, payload);
  auto parse = [&] {
    // sync keeps the call on the parser's own queue while the lambda's references stay valid, and
    // the payload has been handed on by the time it returns.
    player.ltpParser->processingQueue()->sync([&] { player.ltpParser->parseBuffer(platform::ByteView(slot.data(), slot.size())); });
  };
  parse();
  // The flags are a bit set: Dropped counts as a drop with NewSegment beside it, EndOfFrame alone
  // does not, and the program number makes no difference. Two of the three calls are drops.
  output->streamWithProgramNumber(1, ZVLTPStreamChangeDropped | ZVLTPStreamChangeNewSegment);
  output->streamWithProgramNumber(1, ZVLTPStreamChangeEndOfFrame);
  output->streamWithProgramNumber(2, ZVLTPStreamChangeDropped);
  EXPECT_EQ(recorder->payloads, std::vector<platform::Bytes>{payload});
  EXPECT_EQ(recorder->drops, 2);

  output->detachFromPlayer(player);
  EXPECT_EQ(output->parser(), nullptr);
  // The same slot again; after the detach the parser has no way to the output, so the recorder
  // keeps its one payload.
  parse();
  EXPECT_EQ(recorder->payloads.size(), 1u);
}

}  // namespace
