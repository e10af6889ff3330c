// Bytes of a payload, an item or an atom, read at byte offsets: the telemetry formats address
// their fields by position (words of a payload, bits of a compressed channel, fields of an atom).
// Every read goes through a platform::ByteReader positioned at the offset, so that one
// bounds-checked reader stands under all of them; a read that does not fit answers none. A view
// over bytes it does not own: any number of views over one buffer, on any threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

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

  std::optional<uint8_t> u8At(uint64_t offset) const { return read<&platform::ByteReader::readU8>(offset, 1); }
  std::optional<uint16_t> u16BEAt(uint64_t offset) const {
    return read<&platform::ByteReader::readU16BE>(offset, 2);
  }
  std::optional<uint32_t> u32BEAt(uint64_t offset) const {
    return read<&platform::ByteReader::readU32BE>(offset, 4);
  }
  std::optional<uint32_t> u32LEAt(uint64_t offset) const {
    return read<&platform::ByteReader::readU32LE>(offset, 4);
  }
  std::optional<uint64_t> u64BEAt(uint64_t offset) const {
    return read<&platform::ByteReader::readU64BE>(offset, 8);
  }
  // A reader at `offset` with at least `count` bytes left to read, or none.
  std::optional<platform::ByteReader> readerAt(uint64_t offset, uint64_t count) const {
    platform::ByteReader reader(bytes_);
    if (offset > bytes_.size() || !reader.seek(static_cast<size_t>(offset)) || !reader.canRead(count))
      return std::nullopt;
    return reader;
  }
  std::optional<platform::ByteView> bytesAt(uint64_t offset, uint64_t count) const {
    auto reader = readerAt(offset, count);
    if (!reader) return std::nullopt;
    return reader->readBytes(static_cast<size_t>(count));
  }

 private:
  // The field's reader is a template argument, so that the read is inlined here.
  template <auto kField>
  auto read(uint64_t offset, uint64_t count) const -> decltype((std::declval<platform::ByteReader&>().*kField)()) {
    auto reader = readerAt(offset, count);
    if (!reader) return std::nullopt;
    return ((*reader).*kField)();
  }

  platform::ByteView bytes_;
};
