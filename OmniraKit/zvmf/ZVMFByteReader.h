// The one bounds-checked reader under the telemetry library's parsers (KLV payloads, compressed
// items, MP4 atoms). Sequential reads and reads at an offset; integers in either byte order. A
// read that does not fit answers none and consumes nothing. A value type over a borrowed span:
// one thread at a time per reader, any number of readers over one buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

class ZVMFByteReader {
 public:
  ZVMFByteReader() = default;
  explicit ZVMFByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  ZVMFByteReader(const void* data, size_t size)
      : bytes_(static_cast<const uint8_t*>(data), data ? size : 0) {}

  size_t size() const { return bytes_.size(); }
  size_t position() const { return pos_; }
  size_t remaining() const { return bytes_.size() - pos_; }
  std::span<const uint8_t> bytes() const { return bytes_; }

  // Whether `count` bytes from `offset` lie inside the span.
  bool fits(uint64_t offset, uint64_t count) const {
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
  }

  bool seek(uint64_t offset) {
    if (offset > bytes_.size()) return false;
    pos_ = static_cast<size_t>(offset);
    return true;
  }
  bool skip(uint64_t count) {
    if (!fits(pos_, count)) return false;
    pos_ += static_cast<size_t>(count);
    return true;
  }

  std::optional<uint8_t> u8At(uint64_t offset) const {
    if (!fits(offset, 1)) return std::nullopt;
    return bytes_[offset];
  }
  std::optional<uint16_t> u16BEAt(uint64_t offset) const { return at<uint16_t>(offset, true); }
  std::optional<uint32_t> u32BEAt(uint64_t offset) const { return at<uint32_t>(offset, true); }
  std::optional<uint32_t> u32LEAt(uint64_t offset) const { return at<uint32_t>(offset, false); }
  std::optional<uint64_t> u64BEAt(uint64_t offset) const { return at<uint64_t>(offset, true); }
  std::optional<std::span<const uint8_t>> bytesAt(uint64_t offset, uint64_t count) const {
    if (!fits(offset, count)) return std::nullopt;
    return bytes_.subspan(static_cast<size_t>(offset), static_cast<size_t>(count));
  }

  std::optional<uint8_t> readU8() { return advance(u8At(pos_), 1); }
  std::optional<uint16_t> readU16BE() { return advance(u16BEAt(pos_), 2); }
  std::optional<uint32_t> readU32BE() { return advance(u32BEAt(pos_), 4); }
  std::optional<uint32_t> readU32LE() { return advance(u32LEAt(pos_), 4); }
  std::optional<uint64_t> readU64BE() { return advance(u64BEAt(pos_), 8); }
  std::optional<std::span<const uint8_t>> readBytes(uint64_t count) {
    auto out = bytesAt(pos_, count);
    if (out) pos_ += out->size();
    return out;
  }
  // A reader over the next `count` bytes, which this one consumes.
  std::optional<ZVMFByteReader> subReader(uint64_t count) {
    auto span = readBytes(count);
    if (!span) return std::nullopt;
    return ZVMFByteReader(*span);
  }

 private:
  template <typename T>
  std::optional<T> at(uint64_t offset, bool bigEndian) const {
    if (!fits(offset, sizeof(T))) return std::nullopt;
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
      const size_t from = bigEndian ? i : sizeof(T) - 1 - i;
      value = static_cast<T>((value << 8) | bytes_[static_cast<size_t>(offset) + from]);
    }
    return value;
  }
  template <typename T>
  std::optional<T> advance(std::optional<T> value, size_t count) {
    if (value) pos_ += count;
    return value;
  }

  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};
