// The 20-byte packet format: encoding, cutting into values, and reassembly with the identifier
// filter.

#include <gtest/gtest.h>

#include <random>

#include "ZelvoSDK/classes/Camera/BLE/BLEPacket.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraLegacyResponseReceiver.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraResponseReceiver.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRequestSerializer.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Camera/BLE/BLETestHelpers.h"

using platform::Bytes;
using platform::ByteView;

namespace {

// Bytes count up from `first` and wrap after 0xFF, so with 0x10 as the start, index 240 holds 0x00
// again. Neighbouring bytes differ, which makes a lost or swapped packet visible.
Bytes patternPayload(size_t length, uint8_t first = 0) {
  Bytes payload(length);
  for (size_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>(first + i);
  return payload;
}

// Copies each slice, because blePackets() returns views into the stream and callers may pass a
// temporary one.
std::vector<Bytes> packetsOf(const Bytes& stream) {
  std::vector<Bytes> packets;
  for (ByteView slice : blePackets(stream)) packets.emplace_back(slice.begin(), slice.end());
  return packets;
}

// One row of the framing table. `firstPacketPayload` leaves the header out, whereas
// `lastPacketLength` is the whole packet, including its header or continuation byte.
struct FramingCase {
  size_t length;
  Bytes header;
  size_t firstPacketPayload;
  size_t packetCount;
  size_t lastPacketLength;
};

class FramingTable : public ::testing::TestWithParam<FramingCase> {};

TEST_P(FramingTable, HeaderPacketSizesAndRoundTrip) {
  const FramingCase& c = GetParam();
  const Bytes payload = patternPayload(c.length, 0x10);
  ZVBLECameraRequestSerializer serializer;
  const Bytes stream = serializer.encodeData(payload);
  const auto packets = packetsOf(stream);

  ASSERT_EQ(packets.size(), c.packetCount);
  ASSERT_GE(packets.front().size(), c.header.size());
  EXPECT_EQ(Bytes(packets.front().begin(), packets.front().begin() + c.header.size()), c.header);
  EXPECT_EQ(packets.front().size() - c.header.size(), c.firstPacketPayload);
  for (size_t i = 0; i + 1 < packets.size(); ++i) EXPECT_EQ(packets[i].size(), kBLEPacketSize) << "packet " << i;
  // Every continuation starts with the same 0x80 and carries no sequence number, so reassembly
  // relies on packets arriving in order.
  for (size_t i = 1; i < packets.size(); ++i) EXPECT_EQ(packets[i].front(), 0x80) << "packet " << i;
  EXPECT_EQ(packets.back().size(), c.lastPacketLength);

  // Reassembled by a receiver for the reply id the payload starts with.
  auto recorder = std::make_shared<bletest::ReceiverRecorder>();
  auto receiver = ZVBLECameraResponseReceiver::create(0, 0x10);
  receiver->setDelegate(recorder);
  bletest::feed(*receiver, packets);
  ASSERT_EQ(recorder->answers.size(), 1u);
  EXPECT_EQ(recorder->answers[0], payload);
  EXPECT_TRUE(recorder->failures.empty());
}

// The header grows with the length: 19 fits in one byte, 20 to 8191 take 13 bits after the 0x20
// marker, and longer ones take 16 bits after 0x40. For 8191, the first packet holds 18 bytes and
// leaves 8173; at 19 per continuation that makes 431 more, 432 in all, and the last holds 3 bytes
// plus its 0x80. The remainder formula needs a nonzero remainder: a length that fills its last
// packet would have to state 20.
INSTANTIATE_TEST_SUITE_P(
    Lengths, FramingTable,
    ::testing::Values(FramingCase{19, {0x13}, 19, 1, 20},
                      FramingCase{20, {0x20, 0x14}, 18, 2, 3},
                      FramingCase{8191, {0x3F, 0xFF}, 18, 1 + (8191 - 18 + 18) / 19, 1 + (8191 - 18) % 19},
                      FramingCase{8192, {0x40, 0x20, 0x00}, 17, 1 + (8192 - 17 + 18) / 19, 1 + (8192 - 17) % 19},
                      FramingCase{65535, {0x40, 0xFF, 0xFF}, 17, 1 + (65535 - 17 + 18) / 19, 1 + (65535 - 17) % 19}),
    [](const auto& info) { return "Bytes" + std::to_string(info.param.length); });

TEST(BLEPacketFraming, PayloadWithoutFirstPacketFormGivesEmptyStreamWrittenAsOneEmptyValue) {
  ZVBLECameraRequestSerializer serializer;
  // 65535 is the largest length that the 16-bit header can state, so one byte more has no valid
  // first packet.
  const Bytes stream = serializer.encodeData(patternPayload(65536));
  EXPECT_TRUE(stream.empty());
  const auto packets = blePackets(stream);
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_TRUE(packets[0].empty());
}

TEST(BLEPacketFraming, PacketsAreSlicesOfTheStream) {
  // Cutting looks only at length and adds nothing, so a plain pattern without a header will do: 43
  // bytes become 20, 20 and 3.
  const Bytes stream = patternPayload(43);
  const auto packets = blePackets(stream);
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(packets[0].size(), 20u);
  EXPECT_EQ(packets[1].size(), 20u);
  EXPECT_EQ(packets[2].size(), 3u);
  EXPECT_EQ(packets[2].data(), stream.data() + 40);  // shares the stream's bytes
}

TEST(BLEPacketFraming, RandomPayloadsSurviveFramingAndReassembly) {
  // The fixed seed repeats the same lengths and bytes on every run with the same standard library,
  // so a failure can be reproduced.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  // Lengths around every form boundary, then random ones.
  std::vector<size_t> lengths = {2, 3, 18, 19, 20, 21, 37, 38, 39, 8190, 8191, 8192, 8193, 65534, 65535};
  // Lengths start at 2 because a one-byte payload would travel as a two-byte value, which the
  // receiver drops. In the fixed list, 18 + 19 = 37 bytes fill two packets exactly and 38 needs a
  // third.
  std::uniform_int_distribution<size_t> anyLength(2, 65535);
  for (int i = 0; i < 40; ++i) lengths.push_back(anyLength(random));

  for (size_t length : lengths) {
    Bytes payload(length);
    for (auto& b : payload) b = static_cast<uint8_t>(byte(random));
    // The remainder keeps the id within 0x00 to 0xEF, because the receiver takes a first byte such
    // as 0xF3 for a protobuf feature and would filter it out. An id of 0 turns the receiver into
    // one for any command reply, which still accepts the payload.
    payload[0] = static_cast<uint8_t>(byte(random) % 0xF0);  // a command reply id

    ZVBLECameraRequestSerializer serializer;
    auto recorder = std::make_shared<bletest::ReceiverRecorder>();
    auto receiver = ZVBLECameraResponseReceiver::create(0, payload[0]);
    receiver->setDelegate(recorder);
    bletest::feed(*receiver, packetsOf(serializer.encodeData(payload)));

    ASSERT_EQ(recorder->answers.size(), 1u) << "length " << length;
    EXPECT_EQ(recorder->answers[0], payload) << "length " << length;
    EXPECT_TRUE(recorder->failures.empty()) << "length " << length;
    EXPECT_FALSE(receiver->isCollecting());
  }
}

// Which one-packet answers a receiver keeps, by its feature and response identifiers.
struct FilterCase {
  const char* name;
  // With 0 the receiver wants command replies, whose id is the payload's first byte. Otherwise the
  // first byte must equal this feature and the second the response id.
  uint64_t featureId;
  // When the feature is 0 as well, 0 stands for any command reply id.
  uint64_t responseId;
  Bytes value;
  bool kept;
};

// Printed by name: GoogleTest would otherwise dump the struct's bytes, padding included.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class ReceiverFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(ReceiverFilter, KeepsOnlyItsOwnAnswers) {
  const FilterCase& c = GetParam();
  auto recorder = std::make_shared<bletest::ReceiverRecorder>();
  auto receiver = ZVBLECameraResponseReceiver::create(c.featureId, c.responseId);
  receiver->setDelegate(recorder);
  receiver->appendData(ByteView(c.value));
  EXPECT_EQ(recorder->answers.size(), c.kept ? 1u : 0u);
  // An answer meant for another receiver is dropped silently; it must not count as a format
  // failure.
  EXPECT_TRUE(recorder->failures.empty());
  EXPECT_FALSE(receiver->isCollecting());
}

// The first byte of each value is the payload length and the filter looks at what follows. In the
// last row 0xF7 is the wanted response id, but it stands where the feature belongs, so the value
// is dropped.
INSTANTIATE_TEST_SUITE_P(
    Matrix, ReceiverFilter,
    ::testing::Values(
        FilterCase{"AnyCommandReply", 0, 0, {0x03, 0x10, 0x00, 0x42}, true},
        FilterCase{"AnyCommandReplyNotAProtobufFeature", 0, 0, {0x03, 0xF3, 0x00, 0x01}, false},
        FilterCase{"AnyCommandReplyHighestId", 0, 0, {0x02, 0xEF, 0x00}, true},
        FilterCase{"CommandReplyOwnId", 0, 0x3C, {0x02, 0x3C, 0x00}, true},
        FilterCase{"CommandReplyOtherId", 0, 0x3C, {0x02, 0x3D, 0x00}, false},
        FilterCase{"ProtobufOwnFeatureAndResponse", 0xF5, 0xF7, {0x03, 0xF5, 0xF7, 0x08}, true},
        FilterCase{"ProtobufOtherResponse", 0xF5, 0xF7, {0x03, 0xF5, 0xF3, 0x08}, false},
        FilterCase{"ProtobufOtherFeature", 0xF5, 0xF7, {0x03, 0xF3, 0xF7, 0x08}, false},
        FilterCase{"ProtobufReceiverIgnoresCommandReply", 0xF5, 0xF7, {0x02, 0xF7, 0x00}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// How a receiver treats packets that break the format.
struct BreakCase {
  const char* name;
  std::vector<Bytes> values;
  size_t answers;
  size_t failures;
  // True only when a first packet was accepted and its remaining bytes are still awaited.
  bool collectingAfter;
};

class ReceiverFraming : public ::testing::TestWithParam<BreakCase> {};

TEST_P(ReceiverFraming, Verdict) {
  const BreakCase& c = GetParam();
  auto recorder = std::make_shared<bletest::ReceiverRecorder>();
  // The receiver wants command id 0x10, so rows whose payload starts with another id test
  // filtering rather than framing.
  auto receiver = ZVBLECameraResponseReceiver::create(0, 0x10);
  receiver->setDelegate(recorder);
  bletest::feed(*receiver, c.values);
  EXPECT_EQ(recorder->answers.size(), c.answers);
  ASSERT_EQ(recorder->failures.size(), c.failures);
  for (const auto& failure : recorder->failures) EXPECT_TRUE(bletest::isSdkError(failure, ZVSDKErrorCodeInvalidData));
  EXPECT_EQ(receiver->isCollecting(), c.collectingAfter);
}

// A 13-bit first packet announcing 30 bytes: its first 18, then continuations.
const Bytes k30First = [] {
  // The two header bytes announce 30, and 0x10 is the payload's first byte and its command id.
  // With the 17 bytes added below, the packet carries 18 payload bytes and is exactly 20 long.
  Bytes v{0x20, 30, 0x10};
  for (int i = 1; i < 18; ++i) v.push_back(static_cast<uint8_t>(i));
  return v;
}();
const Bytes k30Rest = [] {
  // Twelve bytes, 18 to 29, follow the continuation mark and bring the total to the announced 30.
  Bytes v{0x80};
  for (int i = 18; i < 30; ++i) v.push_back(static_cast<uint8_t>(i));
  return v;
}();

// Damage counts as a failure only when it hits an accepted answer; stray or filtered packets
// vanish silently. So {0x05} is dropped while idle but fails a collection under way. A new start
// during collecting is used up by that failure, although it would be complete by itself. Twenty
// bytes of 0x80 add 19 to the 18 collected, and 37 exceeds 30. Surplus bytes are cut off in the
// one-byte header form, but fail a first packet with a two-byte header: it announces 4 and carries
// 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReceiverFraming,
    ::testing::Values(
        BreakCase{"FirstAndContinuationComplete", {k30First, k30Rest}, 1, 0, false},
        BreakCase{"WaitsForContinuation", {k30First}, 0, 0, true},
        BreakCase{"NewStartWhileCollecting", {k30First, {0x05, 0x10, 0x00, 1, 2, 3}}, 0, 1, false},
        BreakCase{"EmptyValueWhileCollecting", {k30First, {}}, 0, 1, false},
        BreakCase{"MoreThanAnnouncedFailsAtOnce", {k30First, Bytes(20, 0x80)}, 0, 1, false},
        BreakCase{"ContinuationWhileIdleDropped", {{0x80, 0x10, 0x00, 0x01}}, 0, 0, false},
        BreakCase{"OneByteValueDropped", {{0x01}}, 0, 0, false},
        BreakCase{"TwoByteValueDropped", {{0x01, 0x10}}, 0, 0, false},
        BreakCase{"OnePacketShorterThanAnnounced", {{0x05, 0x10, 0x00, 0x01}}, 0, 1, false},
        BreakCase{"OnePacketTakesExactlyTheAnnouncedLength", {{0x03, 0x10, 0x00, 0x01, 0xEE, 0xEE}}, 1, 0, false},
        BreakCase{"FirstPacketAnnouncingLessThanItCarries", {{0x20, 0x04, 0x10, 0x00, 0x01, 0x02, 0x03}}, 0, 1, false},
        BreakCase{"FirstPacketCarryingExactlyTheAnnouncedLength", {{0x20, 0x04, 0x10, 0x00, 0x01, 0x02}}, 1, 0, false},
        BreakCase{"FilteredFirstPacketAndItsContinuationsDropped",
                  {{0x20, 30, 0x11, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, k30Rest}, 0, 0, false},
        BreakCase{"AnswerAfterBrokenOneStillArrives", {k30First, {0x05}, {0x03, 0x10, 0x00, 0x07}}, 1, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BLEResponseReceiver, OneShortAnswerIsCompleteAndExact) {
  auto recorder = std::make_shared<bletest::ReceiverRecorder>();
  auto receiver = ZVBLECameraResponseReceiver::create(0, 0x10);
  receiver->setDelegate(recorder);
  // The leading 0x03 announces three bytes, so the trailing 0x99 lies outside the answer and must
  // not appear in it.
  receiver->appendData(ByteView(Bytes{0x03, 0x10, 0x00, 0x42, 0x99}));
  ASSERT_EQ(recorder->answers.size(), 1u);
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(recorder->answers[0], (Bytes{0x10, 0x00, 0x42}));
}

TEST(BLEResponseReceiver, MissingValueReachesNoDelegate) {
  auto recorder = std::make_shared<bletest::ReceiverRecorder>();
  auto receiver = ZVBLECameraResponseReceiver::create();
  receiver->setDelegate(recorder);
  // An absent value is not the same as an empty one: it carries no packet at all, so it gives
  // neither an answer nor a failure.
  receiver->appendData(std::optional<ByteView>());
  EXPECT_TRUE(recorder->answers.empty());
  EXPECT_TRUE(recorder->failures.empty());
}

TEST(BLEResponseReceiver, FlushDropsHalfCollectedAnswer) {
  auto recorder = std::make_shared<bletest::ReceiverRecorder>();
  auto receiver = ZVBLECameraResponseReceiver::create(0, 0x10);
  receiver->setDelegate(recorder);
  receiver->appendData(ByteView(k30First));
  // Flushing returns the receiver to idle without reporting anything. The rest of the answer then
  // counts as a stray continuation and is dropped, where without the flush it would have completed
  // the 30 bytes.
  receiver->flush();
  receiver->appendData(ByteView(k30Rest));
  EXPECT_TRUE(recorder->answers.empty());
  EXPECT_TRUE(recorder->failures.empty());
  EXPECT_FALSE(receiver->isCollecting());
}

TEST(BLELegacyResponseReceiver, EveryValueIsOneAnswer) {
  auto recorder = std::make_shared<bletest::ReceiverRecorder>();
  auto receiver = ZVBLECameraLegacyResponseReceiver::create();
  receiver->setDelegate(recorder);
  // These values would be dropped by the framing receiver when idle: a continuation, an empty
  // value and a single byte. The legacy receiver has no framing, so each comes out unchanged and
  // in order.
  bletest::feed(*receiver, {{0x80, 0x01}, {}, {0xF5}});
  EXPECT_EQ(recorder->answers, (std::vector<Bytes>{{0x80, 0x01}, {}, {0xF5}}));
}

}  // namespace
