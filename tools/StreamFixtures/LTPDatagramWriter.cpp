/*
 * Splits a transport stream into segments at the video PES starts, and each segment into
 * zero-filled slots holding a 12-byte header and whole packets. The segments are all found before
 * a slot is written, because each header carries the size of its whole segment. Datagram numbers
 * restart at 0 in each segment, while segment numbers run on and wrap from 255 to 0.
 */
#include "tools/StreamFixtures/LTPDatagramWriter.h"

#include <algorithm>
#include <cstring>

namespace zelvo::fixtures {

namespace {
constexpr size_t kPacket = 188;
constexpr size_t kHeader = 12;
}  // namespace

void LTPDatagramWriter::writeHeader(uint8_t* s, uint8_t version, bool endOfFrame, bool endOfGOP, uint8_t programNumber,
                                    uint8_t segmentNumber, uint32_t segmentSize, uint16_t datagramNumber, uint16_t payloadSize) {
  // Version 2 with the end of frame set gives 0x82.
  s[0] = static_cast<uint8_t>((version << 6) | (endOfFrame ? 2 : 0) | (endOfGOP ? 1 : 0));
  s[1] = static_cast<uint8_t>(programNumber << 4);
  s[2] = 0;
  s[3] = segmentNumber;
  // Numbers wider than a byte go most significant byte first.
  s[4] = static_cast<uint8_t>(segmentSize >> 24);
  s[5] = static_cast<uint8_t>(segmentSize >> 16);
  s[6] = static_cast<uint8_t>(segmentSize >> 8);
  s[7] = static_cast<uint8_t>(segmentSize);
  s[8] = static_cast<uint8_t>(datagramNumber >> 8);
  s[9] = static_cast<uint8_t>(datagramNumber);
  s[10] = static_cast<uint8_t>(payloadSize >> 8);
  s[11] = static_cast<uint8_t>(payloadSize);
}

std::vector<std::vector<uint8_t>> LTPDatagramWriter::datagrams(const std::vector<uint8_t>& ts, const LTPDatagramSettings& settings) {
  // The default slot holds (1328 - 12) / 188 = 7 packets.
  const size_t packetsPerDatagram = (settings.slotSize - kHeader) / kPacket;
  // Segments: runs of packets, a new one at each PES start of the video PID.
  std::vector<std::pair<size_t, size_t>> segments;  // first packet, packet count
  const size_t packets = ts.size() / kPacket;
  for (size_t i = 0; i < packets; ++i) {
    const uint8_t* p = ts.data() + i * kPacket;
    const uint16_t pid = static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]);
    const bool start = (p[1] & 0x40) != 0 && pid == settings.videoPid;
    // Packets ahead of the first video start, such as the tables, form a segment of their own;
    // later packets of other PIDs join the running one.
    if (segments.empty() || start) {
      segments.emplace_back(i, 0);
    }
    ++segments.back().second;
  }
  std::vector<std::vector<uint8_t>> out;
  uint8_t segmentNumber = settings.firstSegmentNumber;
  for (const auto& [first, count] : segments) {
    const uint32_t segmentSize = static_cast<uint32_t>(count * kPacket);
    uint16_t datagramNumber = 0;
    // A segment of 16 packets becomes datagrams of 7, 7 and 2, and just the third is marked as the
    // last.
    for (size_t done = 0; done < count; done += packetsPerDatagram) {
      const size_t n = std::min(packetsPerDatagram, count - done);
      std::vector<uint8_t> slot(settings.slotSize, 0);
      const bool last = done + n == count;
      writeHeader(slot.data(), settings.version, last, false, settings.programNumber, segmentNumber, segmentSize,
                  datagramNumber, static_cast<uint16_t>(n * kPacket));
      std::memcpy(slot.data() + kHeader, ts.data() + (first + done) * kPacket, n * kPacket);
      out.push_back(std::move(slot));
      ++datagramNumber;
    }
    ++segmentNumber;
  }
  return out;
}

}  // namespace zelvo::fixtures
