#include "platform/foundation/ByteReader.h"

namespace platform {

std::optional<uint8_t> ByteReader::readU8() {
  if (!canRead(1)) return std::nullopt;
  return data_[position_++];
}

std::optional<uint64_t> ByteReader::readUIntBE(size_t count) {
  if (count > 8 || !canRead(count)) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = 0; i < count; ++i) value = value << 8 | data_[position_ + i];
  position_ += count;
  return value;
}

std::optional<uint64_t> ByteReader::readUIntLE(size_t count) {
  if (count > 8 || !canRead(count)) return std::nullopt;
  uint64_t value = 0;
  for (size_t i = count; i > 0; --i) value = value << 8 | data_[position_ + i - 1];
  position_ += count;
  return value;
}

std::optional<uint8_t> ByteReader::peekU8() const {
  if (!canRead(1)) return std::nullopt;
  return data_[position_];
}

std::optional<ByteView> ByteReader::readBytes(size_t count) {
  if (!canRead(count)) return std::nullopt;
  const ByteView bytes = data_.subspan(position_, count);
  position_ += count;
  return bytes;
}

std::optional<std::string> ByteReader::readString(size_t count) {
  const auto bytes = readBytes(count);
  if (!bytes) return std::nullopt;
  return stringFromBytes(*bytes);
}

std::optional<ByteReader> ByteReader::readSubReader(size_t count) {
  const auto bytes = readBytes(count);
  if (!bytes) return std::nullopt;
  return ByteReader(*bytes);
}

bool ByteReader::skip(size_t count) {
  if (!canRead(count)) return false;
  position_ += count;
  return true;
}

bool ByteReader::seek(size_t position) {
  if (position > data_.size()) return false;
  position_ = position;
  return true;
}

}  // namespace platform
