#pragma once
// The LTP datagram as the parser sees it: a 12-byte header (multi-byte fields big-endian on the
// wire) followed by transport-stream bytes, and the stream changes the sequence check reports.

#include <cstdint>

// Header wire size.
inline constexpr uint64_t kZVLTPHeaderSize = 12;

// The decoded header, in host byte order.
struct zv_datagram_header_s {
  uint8_t version : 2;
  uint8_t payload_type : 4;
  uint8_t end_of_frame_flag : 1;
  uint8_t end_of_gop_flag : 1;
  uint8_t program_number : 4;
  uint8_t reserved1 : 4;
  uint8_t reserved2;
  uint8_t segment_number;
  uint32_t segment_size;
  uint16_t datagram_number;
  uint16_t datagram_payload_size;
};

// One datagram: its header and its payload, which points into the block being parsed.
struct zv_datagram_s {
  zv_datagram_header_s header;
  const uint8_t* payload;
};

// Every field 0 but the segment number 255 and the datagram number 65535, which means "no previous
// datagram".
inline constexpr zv_datagram_header_s ZV_DATAGRAM_EMPTY_HEADER = {0, 0, 0, 0, 0, 0, 0, 255, 0, 65535, 0};
inline constexpr uint16_t kZVLTPNoPreviousDatagram = 65535;

// What a datagram changes in its program's stream (a bit set).
using ZVLTPStreamChange = uint64_t;
inline constexpr ZVLTPStreamChange ZVLTPStreamChangeNone = 0;
inline constexpr ZVLTPStreamChange ZVLTPStreamChangeNewSegment = 1;
inline constexpr ZVLTPStreamChange ZVLTPStreamChangeEndOfGOP = 2;
inline constexpr ZVLTPStreamChange ZVLTPStreamChangeEndOfFrame = 4;
inline constexpr ZVLTPStreamChange ZVLTPStreamChangeDropped = 8;
