#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraResponseDataParser.h"

#include <algorithm>
#include <cctype>

#include "ZelvoSDK/classes/Utilities/HexString.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

namespace {

constexpr uint8_t kResultCodeBusy = 2;
constexpr uint8_t kResultCodeNoReply = 1;

}  // namespace

ZVCameraResponseDataParser::ZVCameraResponseDataParser(platform::ByteView data)
    : parser_(platform::Bytes(data.begin(), data.end())), length_(data.size()) {}

uint8_t ZVCameraResponseDataParser::extractResultCode() {
  const auto code = parser_.extractByte();
  if (!code) return kResultCodeNoReply;
  if (*code == kResultCodeBusy) ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelDebug, "extractResultCode - BUSY!!!");
  return *code;
}

std::optional<uint8_t> ZVCameraResponseDataParser::extractByte() { return parser_.extractByte(); }

std::optional<uint16_t> ZVCameraResponseDataParser::extractShort() { return parser_.extractShort(); }

std::optional<uint32_t> ZVCameraResponseDataParser::extractInteger() {
  const auto value = parser_.extractBytes(4);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

bool ZVCameraResponseDataParser::hasString() const {
  if (remaining() < 1) return false;
  const uint8_t count = parser_.data()[position()];
  return remaining() - 1 >= count;
}

std::optional<std::string> ZVCameraResponseDataParser::extractString() {
  if (!hasString()) return std::nullopt;
  const uint8_t count = *parser_.extractByte();
  if (count == 0) return std::string();
  return parser_.extractString(count);
}

std::optional<std::string> ZVCameraResponseDataParser::extractFixedLengthString(uint64_t count) {
  if (remaining() < count) return std::nullopt;
  const auto start = static_cast<std::ptrdiff_t>(position());
  platform::ByteView bytes(parser_.data().data() + start, static_cast<size_t>(count));
  for (uint64_t i = 0; i < count; ++i) parser_.extractByte();
  return stringWithHexBytes(bytes);
}

std::optional<uint8_t> ZVCameraResponseDataParser::extractLastByte() const {
  if (parser_.data().empty()) return std::nullopt;
  return parser_.data().back();
}

std::string ZVCameraResponseDataParser::stringWithHexBytes(platform::ByteView bytes) {
  std::string text = hexadecimalString(bytes);
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}
