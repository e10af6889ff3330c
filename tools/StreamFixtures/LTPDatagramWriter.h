#pragma once
// Cuts a transport stream into LTP datagrams as the camera sends them: one segment per video
// access unit (a new segment at each PES start on the video PID), at most seven 188-byte packets
// per datagram, a 12-byte header (version 2, the program, segment number and size, datagram
// number, payload size, end of frame on a segment's last datagram), each datagram in a slot of
// the maximum datagram size with the rest zero, as the downloader hands them to the parser.

#include <cstdint>
#include <vector>

namespace zelvo::fixtures {

struct LTPDatagramSettings {
  uint16_t slotSize = 1328;
  uint8_t version = 2;
  uint8_t programNumber = 1;
  uint16_t videoPid = 4113;
  uint8_t firstSegmentNumber = 0;
};

class LTPDatagramWriter {
 public:
  static void writeHeader(uint8_t* slot, uint8_t version, bool endOfFrame, bool endOfGOP, uint8_t programNumber,
                          uint8_t segmentNumber, uint32_t segmentSize, uint16_t datagramNumber, uint16_t payloadSize);

  // One slot per datagram. Trailing bytes short of a packet are left out.
  static std::vector<std::vector<uint8_t>> datagrams(const std::vector<uint8_t>& transportStream,
                                                     const LTPDatagramSettings& settings = {});
};

}  // namespace zelvo::fixtures
