#pragma once
// Finds the NAL units of an H.264 access unit in Annex B form (units behind three- or four-byte
// start codes), and writes an access unit out in the form the decompression session reads:
// every unit behind a four-byte big-endian length. Stateless; any thread.

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBuffer.h"
#include "platform/foundation/Bytes.h"

class ZVH264Parser {
 public:
  static constexpr uint8_t kNalUnitTypeSPS = 7;
  static constexpr uint8_t kNalUnitTypePPS = 8;
  static constexpr uint64_t kLengthFieldSize = 4;

  // The first unit of bytes[0..size): `location` is the offset of its header byte, `length` runs
  // from there to the next start code (or the end), `type` is the header's low five bits. False,
  // with all three 0, when there is none (or its length is 0). Null outputs are allowed.
  static bool findNextNalUnit(const uint8_t* bytes, uint64_t size, uint64_t* location, uint64_t* length, uint8_t* type);

  // The last SPS and PPS met, as views into the converted bytes (empty when absent).
  struct ParameterSets {
    platform::ByteView sps;
    platform::ByteView pps;
  };

  // Writes every unit of `annexB` to `output` (cleared first) behind a four-byte length, whatever
  // the length of its start code; bytes ahead of the first start code are left out. The source is
  // never written. False when `output` cannot grow; true otherwise, also when no unit was found
  // (output empty).
  static bool writeLengthPrefixed(platform::ByteView annexB, ZVBlockBuffer& output, ParameterSets* parameterSets);
};
