#pragma once
// Reads one 188-byte MPEG transport-stream packet: sync byte, error indicator, payload unit start,
// PID, adaptation field, and, in a packet that starts a PES packet, the PES header's length and
// PTS. Stateless; allocates nothing; any thread.
//
// Every offset the packet gives (the adaptation field length, the PES header data length) is
// checked against the packet's end: a packet whose payload would begin beyond it is rejected.

#include <cstdint>
#include <span>

// A PTS that is absent (all bits set; -1 read as signed).
inline constexpr uint64_t ZV_PTS_INVALID_VALUE = UINT64_MAX;

inline constexpr uint64_t kZVTSPacketSize = 188;
using ZVTSPacket = std::span<const uint8_t, kZVTSPacketSize>;

class ZVTSParser {
 public:
  static bool checkSyncByte(ZVTSPacket packet) { return packet[0] == 0x47; }
  static uint16_t packetIdentifier(ZVTSPacket packet) { return static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]); }

  // False for a packet without the sync byte, with the transport error indicator, with neither
  // adaptation field nor payload, or whose adaptation field or PES header reaches past the packet.
  // Otherwise true, also for a packet with only an adaptation field (payload size 0). Every out
  // argument may be null; the PTS is written only when the PES header carries one.
  static bool parseTSPacket(ZVTSPacket packet, const uint8_t** payload, uint64_t* payloadSize, bool* startIndicator,
                            uint64_t* pts);
  // The 33-bit PTS of five PES header bytes (marker bits ignored); always true.
  static bool parsePTS(std::span<const uint8_t, 5> bytes, uint64_t* output);
  // Prints the bytes as hex to standard output, 16 to a line; a diagnostic aid.
  static void debugBytes(const uint8_t* bytes, uint64_t length);
};
