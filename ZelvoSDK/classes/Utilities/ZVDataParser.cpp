#include "ZelvoSDK/classes/Utilities/ZVDataParser.h"

#include <algorithm>

namespace {

// Well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates, nothing above
// U+10FFFF.
bool isValidUTF8(platform::ByteView bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t lead = bytes[i];
    size_t length;
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (bytes.size() - i < length) return false;
    if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
    for (size_t k = 2; k < length; ++k) {
      if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::shared_ptr<ZVDataParser> ZVDataParser::parserWithData(platform::Bytes data) {
  return std::make_shared<ZVDataParser>(std::move(data));
}

ZVDataParser::ZVDataParser(platform::Bytes data) : data_(std::move(data)), length_(data_.size()) {}

void ZVDataParser::setData(platform::Bytes data) {
  data_ = std::move(data);
  length_ = std::min<uint64_t>(length_, data_.size());
  pos_ = std::min(pos_, length_);
}

void ZVDataParser::setLength(uint64_t length) { length_ = std::clamp<uint64_t>(length, pos_, data_.size()); }

std::optional<uint8_t> ZVDataParser::extractByte() {
  if (!fits(1)) return std::nullopt;
  return data_[pos_++];
}

std::optional<uint16_t> ZVDataParser::extractShort() {
  if (!fits(2)) return std::nullopt;
  const uint16_t value = static_cast<uint16_t>(data_[pos_] << 8 | data_[pos_ + 1]);
  pos_ += 2;
  return value;
}

std::optional<uint64_t> ZVDataParser::extractBytes(uint64_t count) {
  if (!fits(count)) return std::nullopt;
  uint64_t value = 0;
  // Shifting out the high bytes keeps the last 8.
  for (uint64_t i = 0; i < count; ++i) value = value << 8 | data_[pos_ + i];
  pos_ += count;
  return value;
}

std::optional<std::string> ZVDataParser::extractString(uint64_t count) {
  if (!fits(count)) return std::nullopt;
  const platform::ByteView bytes(data_.data() + pos_, count);
  pos_ += count;
  if (!isValidUTF8(bytes)) return std::nullopt;
  return platform::stringFromBytes(bytes);
}
