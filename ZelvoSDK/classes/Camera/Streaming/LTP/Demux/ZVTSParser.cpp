#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVTSParser.h"

#include <cstdio>

#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

bool ZVTSParser::parseTSPacket(ZVTSPacket packet, const uint8_t** payload, uint64_t* payloadSize, bool* startIndicator,
                               uint64_t* pts) {
  if (!checkSyncByte(packet)) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "sync byte expected");
    return false;
  }
  if (packet[1] & 0x80) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "Transport Error, skipping TS packet");
    return false;
  }
  const bool pusi = (packet[1] & 0x40) != 0;
  const bool hasAdaptation = (packet[3] & 0x20) != 0;
  const bool hasPayload = (packet[3] & 0x10) != 0;
  if (!hasAdaptation && !hasPayload) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "Discarding packet with adaptation 0x00");
    return false;
  }
  const uint64_t s = hasAdaptation ? uint64_t{packet[4]} + 5 : 4;
  if (s > kZVTSPacketSize) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "adaptation field length %u past the packet", packet[4]);
    return false;
  }
  uint64_t o = s;
  uint64_t pesLength = 0;
  if (pusi && hasPayload) {
    // The PES header's fixed part (through the header data length) must lie in the packet, and
    // so must the whole header it announces.
    if (s + 9 > kZVTSPacketSize) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "PES header past the packet");
      return false;
    }
    pesLength = (uint64_t{packet[s + 4]} << 8) | packet[s + 5];
    const uint64_t headerLength = packet[s + 8];
    o = s + 9 + headerLength;
    if (o > kZVTSPacketSize) {
      ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "PES header length %u past the packet", static_cast<unsigned>(headerLength));
      return false;
    }
    // o <= 188 with H >= 5 puts the five PTS bytes inside the packet.
    if ((packet[s + 7] & 0x80) && headerLength >= 5) parsePTS(packet.subspan(s + 9).first<5>(), pts);
  }
  if (payload) *payload = packet.data() + o;
  uint64_t size = kZVTSPacketSize - o;
  if (pesLength != 0) {
    const uint64_t end = s + 6 + pesLength;
    if (o <= end && end <= kZVTSPacketSize) size = end - o;
  }
  if (payloadSize) *payloadSize = size;
  if (startIndicator) *startIndicator = pusi;
  return true;
}

bool ZVTSParser::parsePTS(std::span<const uint8_t, 5> b, uint64_t* output) {
  const auto at = [&](size_t i) { return static_cast<uint64_t>(b[i]); };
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
