#include "ZelvoMetadata/IO/ByteSpanReader.h"

namespace ZelvoMetadata {

std::optional<uint64_t> ByteSpanReader::readBigEndian(unsigned count) {
  if (!fits(count)) return std::nullopt;
  uint64_t value = 0;
  for (unsigned i = 0; i < count; ++i) value = (value << 8) | bytes_[pos_ + i];
  pos_ += count;
  return value;
}

std::optional<uint8_t> ByteSpanReader::readU8() {
  auto v = readBigEndian(1);
  return v ? std::optional<uint8_t>(static_cast<uint8_t>(*v)) : std::nullopt;
}

std::optional<uint16_t> ByteSpanReader::readU16() {
  auto v = readBigEndian(2);
  return v ? std::optional<uint16_t>(static_cast<uint16_t>(*v)) : std::nullopt;
}

std::optional<uint32_t> ByteSpanReader::readU24() {
  auto v = readBigEndian(3);
  return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
}

std::optional<uint32_t> ByteSpanReader::readU32() {
  auto v = readBigEndian(4);
  return v ? std::optional<uint32_t>(static_cast<uint32_t>(*v)) : std::nullopt;
}

std::optional<uint64_t> ByteSpanReader::readU64() { return readBigEndian(8); }

std::optional<std::span<const uint8_t>> ByteSpanReader::readBytes(uint64_t count) {
  if (!fits(count)) return std::nullopt;
  auto view = bytes_.subspan(pos_, count);
  pos_ += count;
  return view;
}

std::optional<ByteSpanReader> ByteSpanReader::subReader(uint64_t count) {
  auto view = readBytes(count);
  if (!view) return std::nullopt;
  return ByteSpanReader(*view);
}

bool ByteSpanReader::skip(uint64_t count) {
  if (!fits(count)) return false;
  pos_ += count;
  return true;
}

}  // namespace ZelvoMetadata
