#pragma once
// A bounds-checked reader of big-endian fields over a span: the one reader under every parser of
// this library, with the members of platform's byte reader so that one can take its place. A read
// that does not fit in what is left answers none and consumes nothing, so a parser can stop at the
// first none. A plain value: one thread at a time; copying it forks the position.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace ZelvoMetadata {

class ByteSpanReader {
 public:
  ByteSpanReader() = default;
  explicit ByteSpanReader(std::span<const uint8_t> data) : data_(data) {}

  std::span<const uint8_t> data() const { return data_; }
  size_t size() const { return data_.size(); }
  size_t position() const { return position_; }
  size_t remaining() const { return data_.size() - position_; }
  bool atEnd() const { return position_ == data_.size(); }
  bool canRead(uint64_t count) const { return count <= remaining(); }
  // What is left, not consumed.
  std::span<const uint8_t> rest() const { return data_.subspan(position_); }

  std::optional<uint8_t> readU8() { return narrow<uint8_t>(readUIntBE(1)); }
  std::optional<uint16_t> readU16BE() { return narrow<uint16_t>(readUIntBE(2)); }
  std::optional<uint32_t> readU32BE() { return narrow<uint32_t>(readUIntBE(4)); }
  std::optional<uint64_t> readU64BE() { return readUIntBE(8); }
  std::optional<int32_t> readI32BE() { return narrow<int32_t>(readUIntBE(4)); }
  std::optional<int64_t> readI64BE() { return narrow<int64_t>(readUIntBE(8)); }
  // `count` bytes (0 to 8) as one unsigned integer; above 8, none.
  std::optional<uint64_t> readUIntBE(size_t count);

  // A view of the next `count` bytes, into the reader's span.
  std::optional<std::span<const uint8_t>> readBytes(uint64_t count);
  // A reader over the next `count` bytes alone, which are consumed here.
  std::optional<ByteSpanReader> readSubReader(uint64_t count);
  bool skip(uint64_t count);

 private:
  template <class T, class U>
  static std::optional<T> narrow(std::optional<U> value) {
    if (!value) return std::nullopt;
    return static_cast<T>(*value);
  }

  std::span<const uint8_t> data_;
  size_t position_ = 0;
};

}  // namespace ZelvoMetadata
