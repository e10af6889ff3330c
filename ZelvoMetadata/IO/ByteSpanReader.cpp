/*
 * Reads pass canRead before touching data_ or moving position_. Views and sub-readers share the
 * caller's memory, which must outlive them.
 */
#include "ZelvoMetadata/IO/ByteSpanReader.h"

namespace ZelvoMetadata {

std::optional<uint64_t> ByteSpanReader::readUIntBE(size_t count) {
  if (count > 8 || !canRead(count)) return std::nullopt;
  uint64_t value = 0;
  // The first byte ends up most significant: 0x12 then 0x34 gives 0x1234. A count of 0 gives 0.
  for (size_t i = 0; i < count; ++i) value = (value << 8) | data_[position_ + i];
  position_ += count;
  return value;
}

std::optional<std::span<const uint8_t>> ByteSpanReader::readBytes(uint64_t count) {
  if (!canRead(count)) return std::nullopt;
  auto view = data_.subspan(position_, count);
  position_ += count;
  return view;
}

std::optional<ByteSpanReader> ByteSpanReader::readSubReader(uint64_t count) {
  auto view = readBytes(count);
  if (!view) return std::nullopt;
  return ByteSpanReader(*view);
}

bool ByteSpanReader::skip(uint64_t count) {
  if (!canRead(count)) return false;
  position_ += count;
  return true;
}

}  // namespace ZelvoMetadata
