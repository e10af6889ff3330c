// Bytes of a payload, an item or an atom, read at byte offsets: the telemetry formats address
// their fields by position (words of a payload, bits of a compressed channel, fields of an atom).
// Every read goes through a platform::ByteReader positioned at the offset, so that one
// bounds-checked reader stands under all of them; a read that does not fit answers none. A view
// over bytes it does not own: any number of views over one buffer, on any threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/foundation/ByteReader.h"
#include "platform/foundation/Bytes.h"

class ZVMFBytes {
 public:
  ZVMFBytes() = default;
  explicit ZVMFBytes(platform::ByteView bytes) : bytes_(bytes) {}
  ZVMFBytes(const void* data, size_t size)
      : bytes_(static_cast<const uint8_t*>(data), data ? size : 0) {}

  size_t size() const { return bytes_.size(); }
  platform::ByteView bytes() const { return bytes_; }

  // Whether `count` bytes from `offset` lie inside.
  bool fits(uint64_t offset, uint64_t count) const { return readerAt(offset, count).has_value(); }

  std::optional<uint8_t> u8At(uint64_t offset) const { return read(offset, 1, &platform::ByteReader::readU8); }
  std::optional<uint16_t> u16BEAt(uint64_t offset) const {
    return read(offset, 2, &platform::ByteReader::readU16BE);
  }
  std::optional<uint32_t> u32BEAt(uint64_t offset) const {
    return read(offset, 4, &platform::ByteReader::readU32BE);
  }
  std::optional<uint32_t> u32LEAt(uint64_t offset) const {
    return read(offset, 4, &platform::ByteReader::readU32LE);
  }
  std::optional<uint64_t> u64BEAt(uint64_t offset) const {
    return read(offset, 8, &platform::ByteReader::readU64BE);
  }
  std::optional<platform::ByteView> bytesAt(uint64_t offset, uint64_t count) const {
    auto reader = readerAt(offset, count);
    if (!reader) return std::nullopt;
    return reader->readBytes(static_cast<size_t>(count));
  }

 private:
  // A reader at `offset` with `count` bytes left to read, or none.
  std::optional<platform::ByteReader> readerAt(uint64_t offset, uint64_t count) const {
    platform::ByteReader reader(bytes_);
    if (offset > bytes_.size() || !reader.seek(static_cast<size_t>(offset)) || !reader.canRead(count))
      return std::nullopt;
    return reader;
  }
  template <typename T>
  std::optional<T> read(uint64_t offset, uint64_t count,
                        std::optional<T> (platform::ByteReader::*field)()) const {
    auto reader = readerAt(offset, count);
    if (!reader) return std::nullopt;
    return ((*reader).*field)();
  }

  platform::ByteView bytes_;
};
