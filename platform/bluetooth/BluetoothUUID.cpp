/*
 * Turns UUID text into sixteen bytes and back, and compares and hashes by the bytes alone. Parsing
 * lays a 4 or 8 digit alias over the first four bytes of the base UUID, or reads the dashed form
 * whole. The constructors then make the text from the bytes, never from the input. So "180a",
 * "0000180A" and the dashed spelling of the same UUID end up equal and print alike.
 */
#include "platform/bluetooth/BluetoothUUID.h"

#include <cstdio>

namespace platform {

namespace {

// 0000xxxx-0000-1000-8000-00805F9B34FB
constexpr BluetoothUUID::Bytes16 kBaseUUID = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an even number of hex digits into `out`; false on any other character.
bool readHex(std::string_view text, uint8_t* out) {
  // `out` must have room for half as many bytes as there are digits; the callers pass 4, 8 or 32.
  // "1A" gives 1 << 4 | 10, which is 0x1A.
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    const int hi = hexDigit(text[i]);
    const int lo = hexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out[i / 2] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return true;
}

bool isBaseAlias(const BluetoothUUID::Bytes16& bytes) {
  for (size_t i = 4; i < 16; ++i) {
    if (bytes[i] != kBaseUUID[i]) return false;
  }
  return true;
}

std::optional<BluetoothUUID::Bytes16> parseFull(std::string_view text) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return std::nullopt;
  std::string digits;
  digits.reserve(32);
  for (size_t i = 0; i < text.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    digits.push_back(text[i]);
  }
  BluetoothUUID::Bytes16 bytes{};
  // A dash anywhere but the four places skipped above is still among the digits and makes
  // readHex() fail.
  if (!readHex(digits, bytes.data())) return std::nullopt;
  return bytes;
}

}  // namespace

// bytes_ is declared before text_, so it is already zeroed when the text is made from it.
BluetoothUUID::BluetoothUUID() : text_(makeText(bytes_)) {}

BluetoothUUID::BluetoothUUID(const Bytes16& bytes) : bytes_(bytes), text_(makeText(bytes)) {}

BluetoothUUID::BluetoothUUID(std::string_view text) : BluetoothUUID() {
  if (auto parsed = fromString(text)) *this = *parsed;
}

std::optional<BluetoothUUID> BluetoothUUID::fromString(std::string_view text) {
  if (text.size() == 4 || text.size() == 8) {
    uint8_t alias[4] = {};
    if (!readHex(text, alias)) return std::nullopt;
    Bytes16 bytes = kBaseUUID;
    if (text.size() == 4) {
      bytes[2] = alias[0];
      bytes[3] = alias[1];
    } else {
      for (size_t i = 0; i < 4; ++i) bytes[i] = alias[i];
    }
    return BluetoothUUID(bytes);
  }
  if (auto bytes = parseFull(text)) return BluetoothUUID(*bytes);
  return std::nullopt;
}

BluetoothUUID BluetoothUUID::fromShort(uint16_t alias) { return from32(alias); }

BluetoothUUID BluetoothUUID::from32(uint32_t alias) {
  Bytes16 bytes = kBaseUUID;
  bytes[0] = static_cast<uint8_t>(alias >> 24);
  bytes[1] = static_cast<uint8_t>(alias >> 16);
  bytes[2] = static_cast<uint8_t>(alias >> 8);
  bytes[3] = static_cast<uint8_t>(alias);
  return BluetoothUUID(bytes);
}

std::optional<std::string> BluetoothUUID::canonicalIdentifier(std::string_view text) {
  // parseFull() instead of fromString() keeps short aliases out, and fullString() keeps the result
  // dashed even when the identifier lies in the base range.
  auto bytes = parseFull(text);
  if (!bytes) return std::nullopt;
  return BluetoothUUID(*bytes).fullString();
}

bool BluetoothUUID::isNull() const { return bytes_ == Bytes16{}; }

std::optional<uint16_t> BluetoothUUID::shortValue() const {
  // 0x0001ABCD is an alias too, but its second byte is 1, so it does not fit in 16 bits.
  if (!isBaseAlias(bytes_) || bytes_[0] != 0 || bytes_[1] != 0) return std::nullopt;
  return static_cast<uint16_t>(bytes_[2] << 8 | bytes_[3]);
}

std::string BluetoothUUID::makeText(const Bytes16& bytes) {
  // The null UUID does not share the base's last twelve bytes, so it prints in the dashed form.
  if (!isBaseAlias(bytes)) return BluetoothUUID::fullText(bytes);
  char buffer[16];
  if (bytes[0] == 0 && bytes[1] == 0) {
    std::snprintf(buffer, sizeof buffer, "%02X%02X", bytes[2], bytes[3]);
  } else {
    std::snprintf(buffer, sizeof buffer, "%02X%02X%02X%02X", bytes[0], bytes[1], bytes[2], bytes[3]);
  }
  return buffer;
}

std::string BluetoothUUID::fullString() const { return fullText(bytes_); }

std::string BluetoothUUID::fullText(const Bytes16& bytes) {
  std::string out;
  out.reserve(36);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return out;
}

}  // namespace platform

// Folds the bytes in one after another, so their order counts. It reads just what operator==
// compares, which keeps equal UUIDs in the same bucket.
size_t std::hash<platform::BluetoothUUID>::operator()(const platform::BluetoothUUID& uuid) const {
  size_t h = 1469598103934665603ull;
  for (uint8_t b : uuid.bytes()) h = (h ^ b) * 1099511628211ull;
  return h;
}
