/*
 * Reads a reply field by field through one ByteReader, whose position is the only state, so the
 * calls must follow the order of the fields in the reply.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraResponseDataParser.h"

#include <algorithm>
#include <cctype>

#include "ZelvoSDK/classes/Utilities/HexString.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/UTF8.h"

namespace {

constexpr uint8_t kResultCodeBusy = 2;
// A camera that really answers 1 and a reply with no byte left look the same to the caller.
constexpr uint8_t kResultCodeNoReply = 1;

}  // namespace

ZVCameraResponseDataParser::ZVCameraResponseDataParser(platform::ByteView data) : reader_(data) {}

uint8_t ZVCameraResponseDataParser::extractResultCode() {
  const auto code = reader_.readU8();
  if (!code) return kResultCodeNoReply;
  if (*code == kResultCodeBusy) ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelDebug, "extractResultCode - BUSY!!!");
  return *code;
}

std::optional<uint8_t> ZVCameraResponseDataParser::extractByte() { return reader_.readU8(); }

std::optional<uint16_t> ZVCameraResponseDataParser::extractShort() { return reader_.readU16BE(); }

std::optional<uint32_t> ZVCameraResponseDataParser::extractInteger() { return reader_.readU32BE(); }

bool ZVCameraResponseDataParser::hasString() const {
  const auto count = reader_.peekU8();
  // The count is tested first, so at least one byte remains and the subtraction can't wrap. The 1
  // is the length byte itself: for the bytes 3, 65, 66, three remain, 2 >= 3 fails, and there is
  // no whole string.
  return count && reader_.remaining() - 1 >= *count;
}

std::optional<std::string> ZVCameraResponseDataParser::extractString() {
  if (!hasString()) return std::nullopt;
  // hasString() has already shown that the length byte and the text fit, so both results can be
  // dereferenced.
  auto text = reader_.readString(*reader_.readU8());
  // Read all the same when it is not text.
  if (!platform::isValidUTF8(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> ZVCameraResponseDataParser::extractFixedLengthString(uint64_t count) {
  const auto bytes = reader_.readBytes(static_cast<size_t>(count));
  if (!bytes) return std::nullopt;
  return stringWithHexBytes(*bytes);
}

std::optional<uint8_t> ZVCameraResponseDataParser::extractLastByte() const {
  if (reader_.data().empty()) return std::nullopt;
  return reader_.data().back();
}

std::string ZVCameraResponseDataParser::stringWithHexBytes(platform::ByteView bytes) {
  std::string text = hexadecimalString(bytes);
  // Taking unsigned char keeps the argument within the range toupper() accepts. The bytes 10 and
  // 255 give "0AFF".
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
  return text;
}
