#pragma once
// The bounds-checked sequential reader under every binary parser of outside input: integers of
// 8, 16, 32 and 64 bits in either byte order, raw bytes, text and sub-readers over a span it does
// not own (the bytes must outlive the reader). A read that does not fit in what is left answers
// none and consumes nothing, so a parser can stop at the first none without undoing anything.
// A plain value: one thread at a time; copying it forks the position.
// The reads are inline (parsers call them per field, often per byte): a fixed-width integer is one
// bounds check and one unaligned word load, byte-swapped where the order differs from the
// machine's.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/foundation/Bytes.h"

namespace platform {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(ByteView data) : data_(data) {}

  ByteView data() const { return data_; }
  size_t size() const { return data_.size(); }
  size_t position() const { return position_; }
  size_t remaining() const { return data_.size() - position_; }
  bool atEnd() const { return position_ == data_.size(); }
  bool canRead(size_t count) const { return count <= remaining(); }
  // The bytes not read yet.
  ByteView rest() const { return data_.subspan(position_); }

  std::optional<uint8_t> readU8() {
    if (position_ >= data_.size()) return std::nullopt;
    return data_[position_++];
  }
  std::optional<uint16_t> readU16BE() { return readWord<uint16_t, std::endian::big>(); }
  std::optional<uint16_t> readU16LE() { return readWord<uint16_t, std::endian::little>(); }
  std::optional<uint32_t> readU32BE() { return readWord<uint32_t, std::endian::big>(); }
  std::optional<uint32_t> readU32LE() { return readWord<uint32_t, std::endian::little>(); }
  std::optional<uint64_t> readU64BE() { return readWord<uint64_t, std::endian::big>(); }
  std::optional<uint64_t> readU64LE() { return readWord<uint64_t, std::endian::little>(); }

  // Two's complement of the same widths.
  std::optional<int8_t> readI8() { return narrow<int8_t>(readU8()); }
  std::optional<int16_t> readI16BE() { return narrow<int16_t>(readU16BE()); }
  std::optional<int16_t> readI16LE() { return narrow<int16_t>(readU16LE()); }
  std::optional<int32_t> readI32BE() { return narrow<int32_t>(readU32BE()); }
  std::optional<int32_t> readI32LE() { return narrow<int32_t>(readU32LE()); }
  std::optional<int64_t> readI64BE() { return narrow<int64_t>(readU64BE()); }
  std::optional<int64_t> readI64LE() { return narrow<int64_t>(readU64LE()); }

  // `count` bytes (0 to 8) as one unsigned integer, for fields of odd widths (24 or 40 bits, or
  // a width the input announces). A count above 8 answers none.
  std::optional<uint64_t> readUIntBE(size_t count) {
    if (count > 8 || !canRead(count)) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = 0; i < count; ++i) value = value << 8 | data_[position_ + i];
    position_ += count;
    return value;
  }
  std::optional<uint64_t> readUIntLE(size_t count) {
    if (count > 8 || !canRead(count)) return std::nullopt;
    uint64_t value = 0;
    for (size_t i = count; i > 0; --i) value = value << 8 | data_[position_ + i - 1];
    position_ += count;
    return value;
  }

  // The next byte, without consuming it.
  std::optional<uint8_t> peekU8() const {
    if (position_ >= data_.size()) return std::nullopt;
    return data_[position_];
  }

  // A view of the next `count` bytes, into the reader's span.
  std::optional<ByteView> readBytes(size_t count) {
    if (!canRead(count)) return std::nullopt;
    const ByteView bytes = data_.subspan(position_, count);
    position_ += count;
    return bytes;
  }
  // The next `count` bytes as they are (no check of their encoding: see isValidUTF8).
  std::optional<std::string> readString(size_t count);
  // A reader over the next `count` bytes alone: a length-delimited field parsed on its own cannot
  // run into what follows it.
  std::optional<ByteReader> readSubReader(size_t count);

  // Consumes `count` bytes; false, consuming nothing, when fewer are left.
  bool skip(size_t count) {
    if (!canRead(count)) return false;
    position_ += count;
    return true;
  }
  // Moves to an absolute position, at most size(); false, staying put, beyond it.
  bool seek(size_t position) {
    if (position > data_.size()) return false;
    position_ = position;
    return true;
  }

 private:
  template <class T, std::endian kOrder>
  std::optional<T> readWord() {
    if (!canRead(sizeof(T))) return std::nullopt;
    T value;
    std::memcpy(&value, data_.data() + position_, sizeof(T));
    position_ += sizeof(T);
    if constexpr (kOrder != std::endian::native && sizeof(T) > 1) {
      if constexpr (sizeof(T) == 2) value = __builtin_bswap16(value);
      if constexpr (sizeof(T) == 4) value = __builtin_bswap32(value);
      if constexpr (sizeof(T) == 8) value = __builtin_bswap64(value);
    }
    return value;
  }

  template <class T, class U>
  static std::optional<T> narrow(std::optional<U> value) {
    if (!value) return std::nullopt;
    return static_cast<T>(*value);
  }

  ByteView data_;
  size_t position_ = 0;
};

}  // namespace platform
