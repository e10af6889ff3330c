/*
 * Checks the parser at three levels: the header processor that turns a sequence of headers into
 * stream changes, the decoding of the 12-byte header, and the delivery of notices and payloads to
 * an attached output. The processor compares each header with the one before it, so the order of
 * headers in a case matters as much as their values. Delivery tests run the parser on its own
 * processing queue and wait, after which the recorded events can be compared directly. An event
 * "C1:4" is change 4 on program 1, and "P188" is a payload of 188 bytes.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParser.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPHeaderProcessor.h"

namespace {

using zelvo::streamtest::ltpSlot;
using zelvo::streamtest::RecordingParserOutput;

// Starts from the empty header, so fields without a parameter keep its values. The default payload
// of 1316 bytes is the largest a slot can carry.
zv_datagram_header_s header(uint8_t version, uint8_t segment, uint16_t datagram, uint16_t payloadSize = 1316,
                            bool endOfFrame = false, bool endOfGOP = false, uint32_t segmentSize = 0) {
  zv_datagram_header_s h = ZV_DATAGRAM_EMPTY_HEADER;
  h.version = version;
  h.segment_number = segment;
  h.datagram_number = datagram;
  h.datagram_payload_size = payloadSize;
  h.end_of_frame_flag = endOfFrame;
  h.end_of_gop_flag = endOfGOP;
  h.segment_size = segmentSize;
  return h;
}

// Each case feeds its headers in order to one processor and lists one expected change per header.
TEST(ZVLTPHeaderProcessorTest, SequenceChecks) {
  struct Case {
    const char* name;
    std::vector<zv_datagram_header_s> headers;
    std::vector<ZVLTPStreamChange> changes;
  };
  // The changes combine as bits: 1 starts a segment, 2 ends a GOP, 4 ends a frame and 8 reports a
  // break in the sequence. So 6 is 4 + 2, and 9 is 8 + 1, a new segment begun before the last one
  // was ended. A frame held in one datagram in mid-stream is the exception and gives 4 without the
  // 1. Version 0 has no flags and works from the segment size: 2632 is 2 × 1316, so datagram 1
  // completes the segment and gives 6.
  const std::vector<Case> cases = {
      {"first datagram numbered above 0 passes on", {header(1, 4, 3), header(1, 4, 4)}, {0, 0}},
      {"first datagram 0 starts a segment", {header(1, 4, 0), header(1, 4, 1)}, {1, 0}},
      {"a gap drops, continuations pass until the next 0", {header(1, 7, 0), header(1, 7, 1), header(1, 7, 3), header(1, 7, 4), header(1, 8, 0)},
       {1, 0, 8, 0, 1}},
      {"version 1 segment change without a flag is a discontinuity", {header(1, 7, 0), header(1, 7, 1), header(1, 8, 0)}, {1, 0, 9}},
      {"version 1 end of frame then a new segment", {header(1, 7, 0), header(1, 7, 1, 100, true), header(1, 8, 0)}, {1, 4, 1}},
      {"end of frame and GOP together", {header(1, 7, 0), header(1, 7, 1, 100, true, true), header(1, 8, 0)}, {1, 6, 1}},
      {"end of GOP on a segment start", {header(1, 7, 0), header(1, 7, 1, 100, true), header(1, 8, 0, 100, false, true), header(1, 9, 0)},
       {1, 4, 3, 1}},
      {"the first datagram's flags are not evaluated", {header(1, 7, 0, 100, true, true), header(1, 8, 0)}, {1, 1}},
      {"single-datagram frame mid-stream yields 4, not 5",
       {header(1, 7, 0), header(1, 7, 1, 100, true), header(1, 8, 0, 100, true), header(1, 9, 0, 100, true)}, {1, 4, 4, 4}},
      {"version 0 with segment size: complete then new", {header(0, 1, 0, 1316, false, false, 2632), header(0, 1, 1, 1316, false, false, 2632), header(0, 2, 0, 1316, false, false, 2632)},
       {1, 6, 1}},
      {"version 0 without segment size: later segments are discontinuities",
       {header(0, 1, 0, 1316), header(0, 1, 1, 1316), header(0, 2, 0, 1316), header(0, 3, 0, 1316)}, {1, 0, 9, 9}},
      {"version 0 ignores the flag bits", {header(0, 1, 0, 1316, true, true), header(0, 1, 1, 1316, true, true)}, {1, 0}},
      {"a repeated datagram above 0 is a drop", {header(1, 7, 0), header(1, 7, 1), header(1, 7, 1)}, {1, 0, 8}},
      {"a repeated datagram 0 restarts the segment", {header(1, 7, 0), header(1, 7, 1), header(1, 7, 0)}, {1, 0, 1}},
      {"a new segment number on a datagram above 0 is a drop", {header(1, 7, 0), header(1, 8, 1)}, {1, 8}},
      {"segment numbers wrap from 255 to 0", {header(1, 255, 0), header(1, 255, 1, 100, true), header(1, 0, 0, 100, true)}, {1, 4, 4}},
  };
  for (const Case& c : cases) {
    // A new processor for each case, because the previous header would otherwise carry over into
    // the next one.
    ZVLTPHeaderProcessor processor;
    std::vector<ZVLTPStreamChange> changes;
    for (const auto& h : c.headers) {
      // 99 is not among the expected changes, so a call that fails to write its result shows up as
      // a mismatch.
      ZVLTPStreamChange change = 99;
      processor.processLTPHeader(h, &change);
      changes.push_back(change);
    }
    EXPECT_EQ(changes, c.changes) << c.name;
  }
}

TEST(ZVLTPHeaderProcessorTest, ResetForgetsThePreviousDatagram) {
  ZVLTPHeaderProcessor processor;
  ZVLTPStreamChange change = 0;
  processor.processLTPHeader(header(1, 7, 0), &change);
  processor.reset();
  // Without the reset, segment 9 starting at datagram 5 after segment 7 would be a drop, change 8.
  // As the first datagram it passes with 0.
  processor.processLTPHeader(header(1, 9, 5), &change);
  EXPECT_EQ(change, 0u);
  // Change 0 also leaves this datagram unrecorded: the processor still reports that it has no
  // previous one.
  EXPECT_EQ(processor.lastDatagramHeader().datagram_number, kZVLTPNoPreviousDatagram);
}

// The version is the top two bits of byte 0, the payload type the next four, then end of frame and
// end of GOP. For 0x82, binary 10 0000 10, that gives version 2, type 0, end of frame set and end
// of GOP clear.
TEST(ZVLTPParserTest, HeaderDecoding) {
  struct Case {
    uint8_t byte0;
    uint8_t byte1;
    uint8_t version;
    uint8_t endOfFrame;
    uint8_t endOfGOP;
    uint8_t program;
  };
  const Case cases[] = {
      {0x03, 0x20, 0, 0, 0, 0},  // version 0: flags read as 0
      {0x43, 0x20, 1, 1, 1, 0},  // version 1: no program number
      {0x82, 0x20, 2, 1, 0, 2},  // version 2: program from byte 1
      {0xFD, 0x10, 3, 0, 1, 1},
  };
  for (const Case& c : cases) {
    // Numbers are big-endian: 0x0A48 is 2632, 0x0102 is 258 and 0x0524 is 1316.
    platform::Bytes bytes{c.byte0, c.byte1, 0xAA, 9, 0, 0, 0x0A, 0x48, 0x01, 0x02, 0x05, 0x24};
    zv_datagram_header_s h;
    ASSERT_TRUE(ZVLTPParser::parseLTPHeader(bytes, &h));
    EXPECT_EQ(h.version, c.version);
    EXPECT_EQ(h.end_of_frame_flag, c.endOfFrame);
    EXPECT_EQ(h.end_of_gop_flag, c.endOfGOP);
    EXPECT_EQ(h.program_number, c.program);
    EXPECT_EQ(h.payload_type, (c.byte0 >> 2) & 0x0F);
    EXPECT_EQ(h.reserved2, 0);
    EXPECT_EQ(h.segment_number, 9);
    EXPECT_EQ(h.segment_size, 2632u);
    EXPECT_EQ(h.datagram_number, 258);
    EXPECT_EQ(h.datagram_payload_size, 1316);
  }
  zv_datagram_header_s h;
  // Eleven bytes are one short of a header, so decoding must refuse them.
  EXPECT_FALSE(ZVLTPParser::parseLTPHeader(platform::Bytes(11, 0), &h));
}

class ZVLTPParserDeliveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parser_ = ZVLTPParser::create();
    output_ = std::make_shared<RecordingParserOutput>();
    parser_->attachOutput(output_);
  }
  // Parses on the parser's processing queue, as processBuffer does, but waits for it.
  void parseBytes(platform::ByteView bytes) {
    // Because sync waits, the view and the bytes behind it need only live until this call returns,
    // and the events can be read straight afterwards.
    parser_->processingQueue()->sync([&] { parser_->parseBuffer(bytes); });
  }
  void parse(const std::vector<platform::Bytes>& slots) {
    platform::Bytes all;
    // Joins the slots into one buffer, so a single parse has to walk through all of them.
    for (const auto& s : slots) all.insert(all.end(), s.begin(), s.end());
    parseBytes(all);
  }
  std::shared_ptr<ZVLTPParser> parser_;
  std::shared_ptr<RecordingParserOutput> output_;
};

// A segment start is announced before its payload and an end of frame after it. The unflagged move
// to segment 8 gives change 9, announced twice ahead of the payload. Datagram 3 after datagram 1
// is a gap, so only its notice comes and its payload is withheld.
TEST_F(ZVLTPParserDeliveryTest, NoticesAndPayloadsComeInTheOrderOfTheChange) {
  const platform::Bytes p(188, 0x47);
  parse({ltpSlot(1, 7, 0, p), ltpSlot(1, 7, 1, p), ltpSlot(1, 8, 0, p), ltpSlot(1, 8, 1, p, true), ltpSlot(1, 8, 3, p)});
  const std::vector<std::string> expected = {"C0:1", "P188", "P188", "C0:9", "C0:9", "P188", "P188", "C0:4", "C0:8"};
  EXPECT_EQ(output_->events, expected);
}

TEST_F(ZVLTPParserDeliveryTest, ProgramsAreCheckedApartAndRouted) {
  const platform::Bytes p(188, 0x47);
  // Program 2's datagram 0 does not disturb program 1's segment; program 0 shares program 1's check.
  parse({ltpSlot(2, 7, 0, p, false, false, 1), ltpSlot(2, 3, 0, p, false, false, 2), ltpSlot(2, 7, 1, p, true, false, 1),
         ltpSlot(1, 8, 0, p)});
  // The last datagram has version 1 and therefore program 0. It gives 1 and not 9 because program
  // 1's end of frame, just before it, counts for the shared check.
  const std::vector<std::string> expected = {"C1:1", "P188", "C2:1", "P188", "P188", "C1:4", "C0:1", "P188"};
  EXPECT_EQ(output_->events, expected);
}

TEST_F(ZVLTPParserDeliveryTest, BuffersAreWalkedInWholeSlots) {
  const platform::Bytes p(188, 0x47);
  const platform::Bytes slot = ltpSlot(1, 7, 0, p);
  // One byte short of the 1328-byte slot, so nothing is delivered although the 188-byte payload
  // itself is complete.
  parseBytes(platform::ByteView(slot).first(1327));
  EXPECT_TRUE(output_->events.empty());
  parseBytes(slot);
  // One notice and one payload. The two continuations that follow add only their payloads, which
  // makes 4.
  EXPECT_EQ(output_->events.size(), 2u);
  parse({ltpSlot(1, 7, 1, p), ltpSlot(1, 7, 2, p)});
  EXPECT_EQ(output_->events.size(), 4u);
  parseBytes({});
  EXPECT_EQ(output_->events.size(), 4u);
}

TEST_F(ZVLTPParserDeliveryTest, HostileDatagramsAreDroppedAndCounted) {
  const platform::Bytes p(188, 0x47);
  // A payload size past the slot, a program without a processor, and a trailing part of a slot
  // whose payload would run past the bytes received.
  platform::Bytes all = ltpSlot(1, 7, 0, p, false, false, 1, 0, 1317);
  const platform::Bytes program3 = ltpSlot(2, 7, 0, p, false, false, 3);
  all.insert(all.end(), program3.begin(), program3.end());
  const platform::Bytes partial = ltpSlot(1, 7, 0, p, false, false, 1, 0, 200);
  // Keeps the header and 100 of the 200 payload bytes claimed.
  all.insert(all.end(), partial.begin(), partial.begin() + 12 + 100);
  parseBytes(all);
  EXPECT_TRUE(output_->events.empty());
  EXPECT_EQ(parser_->droppedDatagramCount(), 3u);
  // The next good datagram is judged as the first of the stream.
  parse({ltpSlot(1, 7, 0, p)});
  EXPECT_EQ(output_->events, (std::vector<std::string>{"C0:1", "P188"}));
  // A tail too short for a header is dropped too.
  platform::Bytes tail = ltpSlot(1, 7, 1, p);
  tail.insert(tail.end(), 5, 0x40);
  parseBytes(tail);
  EXPECT_EQ(parser_->droppedDatagramCount(), 4u);
  // The whole slot ahead of the 5-byte tail is still delivered and adds one payload to the earlier
  // two events.
  EXPECT_EQ(output_->events.size(), 3u);
}

TEST_F(ZVLTPParserDeliveryTest, PayloadsPointIntoTheBlockAndCompletionAlwaysRuns) {
  const platform::Bytes p(188, 0x47);
  const platform::Bytes slot = ltpSlot(1, 7, 0, p);
  auto block = ZVBlockBuffer::blockBufferWithIdentifier(0, 1328);
  block->write(slot.data(), slot.size());
  std::promise<void> done;
  // This entry point is asynchronous, so the promise keeps the block and the test's locals in
  // place until the parser is done.
  parser_->processBuffer(block, [&] { done.set_value(); });
  done.get_future().wait();
  ASSERT_EQ(output_->payloads.size(), 1u);
  EXPECT_EQ(output_->payloads[0], p);

  std::promise<void> empty;
  // A null buffer must still run its completion, or a caller waiting for it would hang here.
  parser_->processBuffer(nullptr, [&] { empty.set_value(); });
  empty.get_future().wait();
}

TEST_F(ZVLTPParserDeliveryTest, AttachIsIdempotentAndDetachStopsDelivery) {
  parser_->attachOutput(output_);
  parser_->attachOutput(nullptr);
  const platform::Bytes p(188, 0x47);
  parse({ltpSlot(1, 7, 0, p)});
  // Two events, not four, show that the second attach added no second delivery, and that attaching
  // null neither added nor removed an output.
  EXPECT_EQ(output_->events.size(), 2u);
  parser_->detachOutput(output_);
  parse({ltpSlot(1, 7, 1, p)});
  EXPECT_EQ(output_->events.size(), 2u);
}

TEST_F(ZVLTPParserDeliveryTest, ResetStartsTheSequenceAfresh) {
  const platform::Bytes p(188, 0x47);
  parse({ltpSlot(1, 7, 0, p)});
  parser_->reset();
  parse({ltpSlot(1, 9, 4, p)});
  // Segment 9 at datagram 4 would be a drop after segment 7. Following the reset it counts as the
  // first datagram, so the payload passes with no notice.
  EXPECT_EQ(output_->events.back(), "P188");
  EXPECT_EQ(output_->events.size(), 3u);
}

}  // namespace
