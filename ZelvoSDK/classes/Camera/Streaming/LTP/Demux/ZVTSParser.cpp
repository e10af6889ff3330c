/*
 * Walks a packet front to back with a bounds-checked reader: flags and PID, adaptation field, then
 * the PES header when a unit starts. What remains is the payload, returned as a pointer into the
 * caller's packet, so it is valid only as long as those bytes are. A rejected packet leaves the
 * out arguments unwritten, as they are filled only after the checks have passed.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVTSParser.h"

#include <cstdio>
#include <optional>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/ByteReader.h"

bool ZVTSParser::parseTSPacket(ZVTSPacket packet, const uint8_t** payload, uint64_t* payloadSize, bool* startIndicator,
                               uint64_t* pts) {
  if (!checkSyncByte(packet)) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "sync byte expected");
    return false;
  }
  platform::ByteReader reader(packet);
  reader.skip(1);
  // The fixed packet size guarantees these reads. Bytes 50 11 give 0x5011: no error bit, unit
  // start set, and PID 0x1011, which is 4113.
  const uint16_t flagsAndPid = *reader.readU16BE();
  const uint8_t control = *reader.readU8();
  if (flagsAndPid & 0x8000) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "Transport Error, skipping TS packet");
    return false;
  }
  const bool pusi = (flagsAndPid & 0x4000) != 0;
  const bool hasAdaptation = (control & 0x20) != 0;
  const bool hasPayload = (control & 0x10) != 0;
  if (!hasAdaptation && !hasPayload) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "Discarding packet with adaptation 0x00");
    return false;
  }
  if (hasAdaptation) {
    const uint8_t adaptationLength = *reader.readU8();
    // Five bytes are read by now, so a length up to 183 fits, and 183 leaves an empty payload.
    if (!reader.skip(adaptationLength)) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "adaptation field length %u past the packet", adaptationLength);
      return false;
    }
  }
  // s: where the payload (and a PES header) begins.
  const uint64_t s = reader.position();
  uint64_t pesLength = 0;
  if (pusi && hasPayload) {
    // The PES header's fixed part must lie in the packet, and so must the whole header it
    // announces: start code and stream id, packet length, two flag bytes, header data length.
    platform::ByteReader pes = reader;
    const bool fixedPart = pes.skip(4);
    const std::optional<uint16_t> length = fixedPart ? pes.readU16BE() : std::nullopt;
    const bool flagsRead = length && pes.skip(1);
    const std::optional<uint8_t> flags = flagsRead ? pes.readU8() : std::nullopt;
    const std::optional<uint8_t> headerLength = flags ? pes.readU8() : std::nullopt;
    if (!headerLength) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "PES header past the packet");
      return false;
    }
    const std::optional<platform::ByteView> headerData = pes.readBytes(*headerLength);
    if (!headerData) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "PES header length %u past the packet", static_cast<unsigned>(*headerLength));
      return false;
    }
    pesLength = *length;
    // The top flag bit announces a PTS, which takes five bytes. Without both, *pts keeps the
    // caller's value, so callers preset it.
    if ((*flags & 0x80) && *headerLength >= 5) parsePTS(headerData->first<5>(), pts);
    // Moves past the PES header, so the payload begins with the elementary stream data.
    reader = pes;
  }
  const uint64_t o = reader.position();
  if (payload) *payload = reader.rest().data();
  uint64_t size = reader.remaining();
  if (pesLength != 0) {
    // The PES length counts from after its own field, six bytes into the header. With s = 4, five
    // header data bytes and a length of 20, o is 18 and end is 30, so 12 bytes are payload. A
    // length of 0, or one reaching beyond this packet, leaves the size at the rest of the packet.
    const uint64_t end = s + 6 + pesLength;
    if (o <= end && end <= kZVTSPacketSize) size = end - o;
  }
  if (payloadSize) *payloadSize = size;
  if (startIndicator) *startIndicator = pusi;
  return true;
}

bool ZVTSParser::parsePTS(std::span<const uint8_t, 5> b, uint64_t* output) {
  const auto at = [&](size_t i) { return static_cast<uint64_t>(b[i]); };
  // The value is spread over the bytes as 3, 8, 7, 8 and 7 bits. Bytes 21 00 05 BF 21 give 65536 +
  // 24448 + 16 = 90000, one second of the 90 kHz clock.
  const uint64_t value = (((at(0) >> 1) & 0x07) << 30) | (at(1) << 22) | (((at(2) >> 1) & 0x7F) << 15) | (at(3) << 7) |
                         ((at(4) >> 1) & 0x7F);
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "pts %lld", static_cast<long long>(value));
  if (output) *output = value;
  return true;
}

void ZVTSParser::debugBytes(const uint8_t* bytes, uint64_t length) {
  for (uint64_t i = 0; i < length; ++i) {
    std::printf("%02X ", bytes[i]);
    if ((i + 1) % 16 == 0) std::printf("\n");
  }
  std::printf("\n");
}
