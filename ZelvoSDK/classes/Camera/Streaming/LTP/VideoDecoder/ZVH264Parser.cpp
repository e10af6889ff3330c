#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVH264Parser.h"

#include <cstring>

namespace {

// A start code at i: 1 for three bytes (00 00 01), 2 for four (00 00 00 01), 0 for none. The
// caller keeps i + 3 inside the bytes.
inline int startCodeAt(const uint8_t* b, uint64_t i) {
  if (b[i] != 0 || b[i + 1] != 0) return 0;
  if (b[i + 2] == 1) return 1;
  if (b[i + 2] == 0 && b[i + 3] == 1) return 2;
  return 0;
}

}  // namespace

bool ZVH264Parser::findNextNalUnit(const uint8_t* b, uint64_t n, uint64_t* location, uint64_t* length, uint8_t* type) {
  auto answer = [&](uint64_t loc, uint64_t len, uint8_t t) {
    if (location) *location = loc;
    if (length) *length = len;
    if (type) *type = t;
    return len != 0;
  };
  if (b == nullptr || n <= 4) return answer(0, 0, 0);

  uint64_t loc = 0;
  bool found = false;
  for (uint64_t i = 0; i + 4 < n;) {
    // No start code can begin at i, i + 1 or i + 2 when the third byte is above 1.
    if (b[i + 2] > 1) {
      i += 3;
      continue;
    }
    const int code = startCodeAt(b, i);
    if (code != 0) {
      loc = i + (code == 2 ? 4 : 3);
      found = true;
      break;
    }
    ++i;
  }
  if (!found) return answer(0, 0, 0);

  uint64_t end = n;
  for (uint64_t p = loc; p + 4 <= n;) {
    if (b[p + 2] > 1) {
      p += 3;
      continue;
    }
    if (startCodeAt(b, p) != 0) {
      end = p;
      break;
    }
    ++p;
  }
  const uint64_t len = end - loc;
  if (len == 0) return answer(0, 0, 0);
  return answer(loc, len, b[loc] & 0x1F);
}

bool ZVH264Parser::writeLengthPrefixed(platform::ByteView annexB, ZVBlockBuffer& output, ParameterSets* parameterSets) {
  output.setLength(0);
  ParameterSets sets;
  // Each unit gains at most one byte (a three-byte start code becomes a four-byte length), so
  // this bounds the output; one growth at most per access unit.
  const uint64_t bound = annexB.size() + annexB.size() / 3 + kLengthFieldSize;
  if (!output.ensureWriteSpace(bound)) return false;

  const uint8_t* p = annexB.data();
  uint64_t r = annexB.size();
  uint64_t location = 0;
  uint64_t length = 0;
  uint8_t type = 0;
  while (findNextNalUnit(p, r, &location, &length, &type)) {
    const uint8_t prefix[kLengthFieldSize] = {static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                              static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
    output.write(prefix, kLengthFieldSize);
    const uint64_t at = output.length();
    output.write(p + location, length);
    const platform::ByteView unit(output.bytes() + at, length);
    if (type == kNalUnitTypeSPS) sets.sps = unit;
    if (type == kNalUnitTypePPS) sets.pps = unit;
    p += location + length;
    r -= location + length;
  }
  if (parameterSets) *parameterSets = sets;
  return true;
}
