#pragma once
// A GATT attribute UUID (service, characteristic) in one normalised form, so that every
// comparison and every map key above this layer is plain equality of values.
// - 16-bit and 32-bit aliases of the Bluetooth base UUID print as 4 or 8 upper-case hex digits;
//   every other UUID prints as the upper-case 8-4-4-4-12 form.
// - Text in any of those forms, in either case, parses to the same value.
// Peripheral identifiers are 128-bit UUIDs too; canonicalIdentifier() gives their one text form.
// A value type: any thread.

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class BluetoothUUID {
 public:
  using Bytes16 = std::array<uint8_t, 16>;

  // The null UUID (all zero).
  BluetoothUUID();
  explicit BluetoothUUID(const Bytes16& bytes);
  // For literals in code: text that does not parse gives the null UUID (see isNull()). Text from
  // outside goes through fromString().
  explicit BluetoothUUID(std::string_view text);

  // 4 or 8 hex digits (an alias of the base UUID) or the dashed 36-character form, either case.
  static std::optional<BluetoothUUID> fromString(std::string_view text);
  static BluetoothUUID fromShort(uint16_t alias);
  static BluetoothUUID from32(uint32_t alias);

  // The dashed 36-character form only, upper case; none for anything else.
  static std::optional<std::string> canonicalIdentifier(std::string_view text);

  const Bytes16& bytes() const { return bytes_; }
  bool isNull() const;
  // The 16-bit alias when this UUID is one.
  std::optional<uint16_t> shortValue() const;

  // The normalised text: "180A", "0001ABCD" or "6E400001-B5A3-F393-E0A9-E50E24DCCA9E".
  const std::string& uuidString() const { return text_; }
  // Always the dashed 36-character form.
  std::string fullString() const;

  bool operator==(const BluetoothUUID& other) const { return bytes_ == other.bytes_; }
  std::strong_ordering operator<=>(const BluetoothUUID& other) const { return bytes_ <=> other.bytes_; }

 private:
  static std::string makeText(const Bytes16& bytes);
  static std::string fullText(const Bytes16& bytes);

  Bytes16 bytes_{};
  std::string text_;  // uuidString(), made once
};

}  // namespace platform

template <>
struct std::hash<platform::BluetoothUUID> {
  size_t operator()(const platform::BluetoothUUID& uuid) const;
};
