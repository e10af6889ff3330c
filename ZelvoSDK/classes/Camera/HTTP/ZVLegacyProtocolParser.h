#pragma once
// Turns the byte-coded replies of the legacy HTTP protocol into status and setting dictionaries
// or single values. Every layout is read through a bounds-checked reader: a reply shorter than
// its layout gives no result, and nothing is read beyond its end. A non-zero result code gives
// none or an empty dictionary, as each operation says. Stateless; any thread.

#include <cstdint>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraResponseDataParser.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Value.h"

class ZVLegacyProtocolParser {
 public:
  ZVLegacyProtocolParser() = delete;

  // The reply's result code; 1 for an empty reply.
  static uint8_t resultCode(platform::ByteView reply);
  // Result code and one byte.
  static std::optional<uint8_t> parseValue(platform::ByteView reply);
  // Result code and a string.
  static std::optional<std::string> parseGetCameraNameResponse(platform::ByteView reply);
  // "/morvek/sd": result code and the accessory's password.
  static std::optional<std::string> parseMorvekPassword(platform::ByteView reply);
  // Result code and one byte, as {"morvek/wi": byte}.
  static std::optional<platform::Dictionary> parseMorvekWIFIMode(platform::ByteView reply);

  // "/camera/se", 31 bytes.
  static std::optional<platform::Dictionary> parseCameraSettings(platform::ByteView reply);
  // The same from a reader at the result code; on success the reader is left after byte 30.
  static std::optional<platform::Dictionary> parseCameraSettingsWithParser(ZVCameraResponseDataParser& parser);
  // "/camera/sx", 54 bytes: the settings and their extension in one dictionary.
  static std::optional<platform::Dictionary> parseCameraExtendedSettings(platform::ByteView reply);
  // "/camera/cv": versions and names; empty on a non-zero result.
  static std::optional<platform::Dictionary> parseCameraInformation(platform::ByteView reply);
  // "/camera/cc": the capability bits of the last byte; {"camera_capability_valid": false} on a
  // non-zero result.
  static std::optional<platform::Dictionary> parseCameraCapabilities(platform::ByteView reply);
  // The secondary settings, 13 bytes; empty on a non-zero result.
  static std::optional<platform::Dictionary> parseSecondaryCameraSettings(platform::ByteView reply);
  // "/morvek/se", 16 bytes; empty on a non-zero result.
  static std::optional<platform::Dictionary> parseMorvekStatus(platform::ByteView reply);
  // "/morvek/cv": 19 to 90 bytes, holding its whole network name; none otherwise. No reply data
  // at all (null) is logged as such.
  static std::optional<platform::Dictionary> parseMorvekInformation(platform::ByteView reply);
  static std::optional<platform::Dictionary> parseMorvekInformation(const platform::Bytes* reply);
};
