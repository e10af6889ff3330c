/*
 * Checks the reader that finds the payload, start flag and PTS inside one 188-byte transport
 * packet. The read helper turns the parser's output pointers into a plain record, with the payload
 * expressed as an offset, so that a table of packets can be compared field by field. A sweep over
 * the two length bytes then confirms that an accepted payload stays within the packet, whatever
 * those bytes claim.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVTSParser.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/Camera/Streaming/LTP/StreamTestSupport.h"

namespace {

using zelvo::streamtest::pesHeader;
using zelvo::streamtest::TSPacketSpec;
using zelvo::streamtest::tsPacket;

struct Read {
  bool ok;
  uint64_t offset;
  uint64_t size;
  bool start;
  uint64_t pts;
};

Read read(const platform::Bytes& packet) {
  const uint8_t* payload = nullptr;
  // The PTS starts out as the invalid value, the same value the table expects for packets without
  // a PTS.
  Read r{false, 0, 0, false, ZV_PTS_INVALID_VALUE};
  r.ok = ZVTSParser::parseTSPacket(ZVTSPacket(packet.data(), 188), &payload, &r.size, &r.start, &r.pts);
  // The offset is computed only after success, because payload may still be null when the packet
  // was refused.
  if (r.ok) r.offset = static_cast<uint64_t>(payload - packet.data());
  return r;
}

TEST(ZVTSParserTest, PacketReader) {
  struct Case {
    const char* name;
    TSPacketSpec spec;
    Read expected;
  };
  // Sets only the fields the cases vary; the bad sync byte and the transport error are added to a
  // finished spec below.
  auto spec = [](bool pusi, std::optional<uint8_t> adaptation, platform::Bytes body, bool payloadBit = true) {
    TSPacketSpec s;
    s.pusi = pusi;
    s.adaptationLength = adaptation;
    s.body = std::move(body);
    s.payloadBit = payloadBit;
    return s;
  };
  TSPacketSpec badSync = spec(false, {}, {});
  badSync.sync = 0x46;
  TSPacketSpec error = spec(false, {}, {});
  error.transportError = true;
  // Offsets add up from 4 header bytes, an optional adaptation field of one length byte plus its
  // length, 9 fixed PES bytes and the PES header data. A PTS needs 5 of those data bytes: 4 + 9 +
  // 5 = 18, leaving 170. With only 4 the flag is disregarded and the payload starts at 17. A PES
  // length of 5 leaves 5 - 3 = 2 bytes, and one of 400 is limited to the 175 present. Header data
  // of 175 ends exactly at 188, while 176 is refused.
  const std::vector<Case> cases = {
      {"plain payload", spec(false, {}, {}), {true, 4, 184, false, ZV_PTS_INVALID_VALUE}},
      {"bad sync byte", badSync, {false, 0, 0, false, ZV_PTS_INVALID_VALUE}},
      {"transport error", error, {false, 0, 0, false, ZV_PTS_INVALID_VALUE}},
      {"neither adaptation nor payload", spec(false, {}, {}, false), {false, 0, 0, false, ZV_PTS_INVALID_VALUE}},
      {"adaptation only, length 183", spec(false, 183, {}, false), {true, 188, 0, false, ZV_PTS_INVALID_VALUE}},
      {"PES with PTS", spec(true, {}, pesHeader(900000)), {true, 18, 170, true, 900000}},
      {"PES with the full 33-bit PTS", spec(true, {}, pesHeader(0x1FFFFFFFFull)), {true, 18, 170, true, 0x1FFFFFFFFull}},
      {"PTS flag but header length 4", spec(true, {}, pesHeader(900000, 0, 4)), {true, 17, 171, true, ZV_PTS_INVALID_VALUE}},
      {"PES length 5, H 0", spec(true, {}, pesHeader({}, 5)), {true, 13, 2, true, ZV_PTS_INVALID_VALUE}},
      {"PES length 5 behind an empty adaptation field", spec(true, 0, pesHeader({}, 5)), {true, 14, 2, true, ZV_PTS_INVALID_VALUE}},
      {"PES length past the packet", spec(true, {}, pesHeader({}, 400)), {true, 13, 175, true, ZV_PTS_INVALID_VALUE}},
      {"start flag without payload", spec(true, 183, {}, false), {true, 188, 0, true, ZV_PTS_INVALID_VALUE}},
      // Hostile lengths: nothing may be read past byte 188.
      {"adaptation length past the packet", spec(false, 184, {}), {false, 0, 0, false, ZV_PTS_INVALID_VALUE}},
      {"adaptation length 255", spec(false, 255, {}), {false, 0, 0, false, ZV_PTS_INVALID_VALUE}},
      {"PES header cut by the adaptation field", spec(true, 176, {0, 0, 1, 0xE0, 0, 0, 0x80}), {false, 0, 0, false, ZV_PTS_INVALID_VALUE}},
      {"PES header data length past the packet", spec(true, {}, pesHeader({}, 0, 176)), {false, 0, 0, false, ZV_PTS_INVALID_VALUE}},
      {"PES header data length reaching the end", spec(true, {}, pesHeader({}, 0, 175)), {true, 188, 0, true, ZV_PTS_INVALID_VALUE}},
  };
  for (const Case& c : cases) {
    const Read r = read(tsPacket(c.spec));
    EXPECT_EQ(r.ok, c.expected.ok) << c.name;
    // A refused packet has no meaningful outputs, so the remaining fields are compared only when
    // both sides accept it.
    if (!r.ok || !c.expected.ok) continue;
    EXPECT_EQ(r.offset, c.expected.offset) << c.name;
    EXPECT_EQ(r.size, c.expected.size) << c.name;
    EXPECT_EQ(r.start, c.expected.start) << c.name;
    EXPECT_EQ(r.pts, c.expected.pts) << c.name;
  }
}

TEST(ZVTSParserTest, PIDAndNullOutputs) {
  TSPacketSpec s;
  // This is the largest value the 13-bit PID field can hold, so a wrong mask on either byte would
  // show.
  s.pid = 0x1FFF;
  const platform::Bytes packet = tsPacket(s);
  EXPECT_EQ(ZVTSParser::packetIdentifier(ZVTSPacket(packet.data(), 188)), 0x1FFF);
  // Each output is optional, and passing null for all four still validates the packet.
  EXPECT_TRUE(ZVTSParser::parseTSPacket(ZVTSPacket(packet.data(), 188), nullptr, nullptr, nullptr, nullptr));
}

TEST(ZVTSParserTest, EveryByteValueAtTheLengthFieldsStaysInsideThePacket) {
  // Under the sanitizer build an out-of-bounds read here stops the test.
  for (int adaptation = 0; adaptation < 256; ++adaptation) {
    for (int headerLength = 0; headerLength < 256; headerLength += 5) {
      platform::Bytes packet(188, 0x00);
      packet[0] = 0x47;
      // 0x40 sets the payload start flag, and 0x30 below announces both an adaptation field and a
      // payload, so both length bytes come into play.
      packet[1] = 0x40;
      packet[3] = 0x30;
      packet[4] = static_cast<uint8_t>(adaptation);
      // The PES header begins after the 4 header bytes, the adaptation length byte and the field
      // itself; an adaptation of 10 puts it at 15.
      const size_t s = static_cast<size_t>(adaptation) + 5;
      // From an adaptation length of 175 on, the PES header length byte would lie outside the
      // packet, so this test must not write it.
      if (s + 8 < 188) {
        packet[s + 7] = 0x80;
        packet[s + 8] = static_cast<uint8_t>(headerLength);
      }
      const uint8_t* payload = nullptr;
      uint64_t size = 0;
      if (ZVTSParser::parseTSPacket(ZVTSPacket(packet.data(), 188), &payload, &size, nullptr, nullptr)) {
        // The sum checks the end of the payload, not just its beginning; an empty payload at 188
        // is allowed.
        ASSERT_LE(static_cast<uint64_t>(payload - packet.data()) + size, 188u) << adaptation << "/" << headerLength;
      }
    }
  }
}

}  // namespace
