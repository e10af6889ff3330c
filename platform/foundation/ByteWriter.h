#pragma once
// Builds a byte buffer field by field, the counterpart of ByteReader: integers of 8, 16, 32 and
// 64 bits in either byte order, odd widths, raw bytes and text. A plain value; one thread at a
// time.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace platform {

class ByteWriter {
 public:
  ByteWriter() = default;
  // Appends to `bytes`, which the writer then holds.
  explicit ByteWriter(Bytes bytes) : bytes_(std::move(bytes)) {}

  const Bytes& bytes() const& { return bytes_; }
  Bytes take() { return std::move(bytes_); }
  size_t size() const { return bytes_.size(); }
  void reserve(size_t capacity) { bytes_.reserve(capacity); }

  ByteWriter& writeU8(uint8_t value);
  ByteWriter& writeU16BE(uint16_t value) { return writeUIntBE(value, 2); }
  ByteWriter& writeU16LE(uint16_t value) { return writeUIntLE(value, 2); }
  ByteWriter& writeU32BE(uint32_t value) { return writeUIntBE(value, 4); }
  ByteWriter& writeU32LE(uint32_t value) { return writeUIntLE(value, 4); }
  ByteWriter& writeU64BE(uint64_t value) { return writeUIntBE(value, 8); }
  ByteWriter& writeU64LE(uint64_t value) { return writeUIntLE(value, 8); }

  // `value` in `count` bytes: the low ones when it is wider, zeros ahead of it when it is narrower.
  ByteWriter& writeUIntBE(uint64_t value, size_t count);
  ByteWriter& writeUIntLE(uint64_t value, size_t count);

  ByteWriter& writeBytes(ByteView bytes);
  ByteWriter& writeString(std::string_view text);

 private:
  Bytes bytes_;
};

}  // namespace platform
