#pragma once
// A bounds-checked reader of big-endian fields over a span: the one reader under every parser of
// this library. A read that does not fit in what is left answers none and consumes nothing, so a
// parser can stop at the first none. One thread at a time.

#include <cstdint>
#include <optional>
#include <span>

namespace ZelvoMetadata {

class ByteSpanReader {
 public:
  ByteSpanReader() = default;
  explicit ByteSpanReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint64_t position() const { return pos_; }
  uint64_t remaining() const { return bytes_.size() - pos_; }
  uint64_t size() const { return bytes_.size(); }
  bool empty() const { return remaining() == 0; }
  std::span<const uint8_t> bytes() const { return bytes_; }
  // What is left, not consumed.
  std::span<const uint8_t> rest() const { return bytes_.subspan(pos_); }

  std::optional<uint8_t> readU8();
  std::optional<uint16_t> readU16();
  std::optional<uint32_t> readU24();
  std::optional<uint32_t> readU32();
  std::optional<uint64_t> readU64();
  std::optional<int32_t> readI32() {
    auto v = readU32();
    return v ? std::optional<int32_t>(static_cast<int32_t>(*v)) : std::nullopt;
  }
  std::optional<int64_t> readI64() {
    auto v = readU64();
    return v ? std::optional<int64_t>(static_cast<int64_t>(*v)) : std::nullopt;
  }
  // `count` bytes as a view into the span.
  std::optional<std::span<const uint8_t>> readBytes(uint64_t count);
  // A reader over the next `count` bytes, which are consumed here.
  std::optional<ByteSpanReader> subReader(uint64_t count);
  bool skip(uint64_t count);
  bool fits(uint64_t count) const { return count <= remaining(); }

 private:
  std::optional<uint64_t> readBigEndian(unsigned count);

  std::span<const uint8_t> bytes_;
  uint64_t pos_ = 0;
};

}  // namespace ZelvoMetadata
