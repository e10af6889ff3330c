#pragma once
// A sequential reader of one legacy protocol reply: result code, big-endian unsigned integers,
// length-prefixed UTF-8 strings and raw bytes as hex text, on platform::ByteReader: a read that
// does not fit in what is left answers none and moves nothing. It views the reply, which must
// outlive it. One thread at a time.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/ByteReader.h"
#include "platform/foundation/Bytes.h"

class ZVCameraResponseDataParser {
 public:
  explicit ZVCameraResponseDataParser(platform::ByteView data);

  uint64_t dataLength() const { return reader_.size(); }
  uint64_t position() const { return reader_.position(); }
  uint64_t remaining() const { return reader_.remaining(); }

  // The byte at the position as result code: 0 success, 2 busy (logged), other values failures.
  // 1 when there is no byte left, and then nothing is read.
  uint8_t extractResultCode();
  std::optional<uint8_t> extractByte();
  std::optional<uint16_t> extractShort();
  std::optional<uint32_t> extractInteger();
  // Whether a whole length-prefixed string lies at the position.
  bool hasString() const;
  // A length byte n and n bytes of UTF-8; "" for n = 0. None when it does not fit (nothing read)
  // or is not UTF-8 (read all the same).
  std::optional<std::string> extractString();
  // `count` bytes as upper-case hex text, two digits per byte.
  std::optional<std::string> extractFixedLengthString(uint64_t count);
  // The reply's last byte, wherever the position is; the position does not move.
  std::optional<uint8_t> extractLastByte() const;

  static std::string stringWithHexBytes(platform::ByteView bytes);

 private:
  platform::ByteReader reader_;
};
