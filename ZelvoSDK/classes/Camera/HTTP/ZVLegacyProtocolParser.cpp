/*
 * Decodes byte replies by walking a reader from front to back, so the order of the statements is
 * the wire layout, and moving one shifts the fields after it. The fixed layouts first check the
 * result code and that enough bytes remain; only then does LayoutWriter read values and store them
 * under their keys. The length constants count the result code, so a function that has already
 * read it compares with the constant less one. The extended settings run the plain settings parser
 * and carry on with the same reader. No state outlives a call.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolParser.h"

#include <cstdio>

#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolFields.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

using platform::Dictionary;
using platform::Value;

namespace {

// Fixed parts of the layouts, result code included.
constexpr uint64_t kCameraSettingsLength = 31;
// The bytes that follow the 31 of the plain settings, with no second result code: 19 single bytes
// and one four-byte integer, which makes 54 bytes for the whole reply.
constexpr uint64_t kSettingsExtensionLength = 23;
// Result code, battery byte, four two-byte counts, two version bytes and one flag byte: 1 + 1 + 8
// + 2 + 1 = 13.
constexpr uint64_t kSecondarySettingsLength = 13;
constexpr uint64_t kMorvekStatusLength = 16;
// Covers the result code and the fields up to the six-byte hardware address, 1 + 17 bytes. The
// length byte of the network name comes on top, so 18 bytes pass this limit but fail the later
// string check.
constexpr uint64_t kMorvekInformationMinimum = 18;
constexpr uint64_t kMorvekInformationMaximum = 90;

// Writes the fields of one layout. The caller has checked that the fixed part fits, so every read
// here succeeds; value_or(0) only keeps the types plain.
class LayoutWriter {
 public:
  // Keeps references to both arguments, so the reader and the dictionary must outlive the writer.
  // Reads made directly on the parser and reads made through the writer advance the same position.
  LayoutWriter(ZVCameraResponseDataParser& parser, Dictionary& out) : parser_(parser), out_(out) {}

  uint8_t byte() { return parser_.extractByte().value_or(0); }
  uint16_t shortValue() { return parser_.extractShort().value_or(0); }

  void set(std::string_view key, Value value) { out_.set(Value(key), std::move(value)); }
  // Stores the byte and also returns it, so that a caller can derive a second entry from it
  // without reading again, which would consume the next field.
  uint8_t byteTo(std::string_view key) {
    const uint8_t b = byte();
    set(key, unsignedValue(b));
    return b;
  }
  void shortTo(std::string_view key) { set(key, unsignedValue(shortValue())); }

  // Widens to 64 bits unsigned, so that plain numbers of one or two bytes are stored as the same
  // type. Flags and mapped codes are stored as bool or int32_t instead.
  static Value unsignedValue(uint64_t v) { return Value(v); }
  // Bit 0 is the lowest bit: for flags 0x05, bits 0 and 2 are true and bit 1 is false.
  static bool bit(uint8_t flags, int n) { return ((flags >> n) & 1) != 0; }

 private:
  ZVCameraResponseDataParser& parser_;
  Dictionary& out_;
};

// The mode is the index into the table, so several modes can share a group: modes 1 and 4 both
// give 2. A mode of 8 or more lies past the table and gives 0, the same as mode 6.
uint8_t modeGroupForMode(uint8_t mode) {
  static constexpr uint8_t kGroups[] = {1, 2, 3, 3, 2, 5, 0, 4};
  return mode < sizeof kGroups ? kGroups[mode] : 0;
}

// Joins the parts in decimal without padding, so {1, 2, 10} becomes "1.2.10". The parts are
// unsigned rather than uint8_t, so that they count as numbers, not characters.
std::string dotted(std::initializer_list<unsigned> parts) {
  std::string text;
  for (unsigned part : parts) {
    if (!text.empty()) text += '.';
    text += std::to_string(part);
  }
  return text;
}

}  // namespace

uint8_t ZVLegacyProtocolParser::resultCode(platform::ByteView reply) {
  ZVCameraResponseDataParser parser(reply);
  return parser.extractResultCode();
}

// None stands for both a non-zero result code and a missing value byte. Bytes after the value are
// ignored.
std::optional<uint8_t> ZVLegacyProtocolParser::parseValue(platform::ByteView reply) {
  ZVCameraResponseDataParser parser(reply);
  if (parser.extractResultCode() != 0) return std::nullopt;
  return parser.extractByte();
}

std::optional<std::string> ZVLegacyProtocolParser::parseGetCameraNameResponse(platform::ByteView reply) {
  ZVCameraResponseDataParser parser(reply);
  if (parser.extractResultCode() != 0) return std::nullopt;
  return parser.extractString();
}

// The password reply has the same layout as the name reply, a result code and then a string, so a
// change to that parser changes this one too.
std::optional<std::string> ZVLegacyProtocolParser::parseMorvekPassword(platform::ByteView reply) {
  return parseGetCameraNameResponse(reply);
}

std::optional<Dictionary> ZVLegacyProtocolParser::parseMorvekWIFIMode(platform::ByteView reply) {
  const auto mode = parseValue(reply);
  // Tests whether a value is present, not whether it is non-zero, so mode 0 is still stored.
  if (!mode) return std::nullopt;
  Dictionary out;
  out.set(Value(kFieldMorvekWifiMode), LayoutWriter::unsignedValue(*mode));
  return out;
}

std::optional<Dictionary> ZVLegacyProtocolParser::parseCameraSettings(platform::ByteView reply) {
  ZVCameraResponseDataParser parser(reply);
  return parseCameraSettingsWithParser(parser);
}

std::optional<Dictionary> ZVLegacyProtocolParser::parseCameraSettingsWithParser(ZVCameraResponseDataParser& parser) {
  // The result code has not been read yet, so the full 31 bytes are compared. A short reply leaves
  // the reader where it was, while a non-zero result code leaves it one byte further on.
  if (parser.remaining() < kCameraSettingsLength) return std::nullopt;
  if (parser.extractResultCode() != 0) return std::nullopt;
  Dictionary out;
  LayoutWriter w(parser, out);
  const uint8_t mode = w.byteTo(kZVCameraStatus_AppMode);
  w.set(kZVCameraStatus_AppModeGroup, LayoutWriter::unsignedValue(modeGroupForMode(mode)));
  w.byteTo(kFieldCameraMicrophone);
  w.byteTo(kZVCameraSetting_SetupDefaultAppMode);
  w.byteTo(kZVCameraSetting_VideoSpotMeter);
  w.byteTo(kZVCameraSetting_MultiShotTimelapseRate);
  w.byteTo(kZVCameraSetting_SetupAutoPowerDown);
  w.byteTo(kZVCameraSetting_VideoFov);
  w.byteTo(kZVCameraSetting_PhotoResolution);
  w.byteTo(kZVCameraSetting_VideoResolution);
  w.byteTo(kFieldCameraAudioInput);
  w.byteTo(kFieldCameraPlayback);
  const uint64_t hours = w.byte();
  const uint64_t minutes = w.byte();
  const uint64_t seconds = w.byte();
  // Must still be read although its value is dropped; without this the beep volume and the fields
  // after it would be taken one byte early.
  w.byte();  // not used
  // One hour, two minutes and three seconds give 3600 + 120 + 3 = 3723. The reply has a single
  // time field, so the progress counter and the countdown both receive this number.
  const uint64_t progress = hours * 3600 + minutes * 60 + seconds;
  w.set(kZVCameraStatus_VideoProgressCounter, LayoutWriter::unsignedValue(progress));
  w.set(kZVCameraStatus_MultiShotCountDown, LayoutWriter::unsignedValue(progress));
  w.byteTo(kZVCameraSetting_SetupBeepVolume);
  w.byteTo(kZVCameraSetting_SetupLed);
  const uint8_t flagsA = w.byte();
  // The flag is stored as the number 2 or 0 rather than as a boolean, so readers of this key must
  // expect an integer.
  w.set(kZVCameraStatus_StreamEnable, Value(static_cast<int32_t>(LayoutWriter::bit(flagsA, 0) ? 2 : 0)));
  w.set(kFieldCameraLiveVideoFeed, Value(LayoutWriter::bit(flagsA, 1)));
  w.set(kZVCameraSetting_SetupOrientation, Value(LayoutWriter::bit(flagsA, 2)));
  w.set(kZVCameraSetting_SetupQuickCapture, Value(LayoutWriter::bit(flagsA, 3)));
  w.set(kZVCameraSetting_SetupOsd, Value(LayoutWriter::bit(flagsA, 4)));
  w.set(kZVCameraSetting_SetupVideoFormat, Value(LayoutWriter::bit(flagsA, 5)));
  w.set(kZVCameraStatus_SystemCameraLocateActive, Value(LayoutWriter::bit(flagsA, 6)));
  const uint8_t battery = w.byteTo(kFieldCameraBatteryLevel);
  // The same battery byte goes under the legacy key and the SDK's status key, so readers of either
  // one find it.
  w.set(kZVCameraStatus_SystemInternalBatteryLevel, LayoutWriter::unsignedValue(battery));
  w.byteTo(kFieldCameraUSB);
  w.shortTo(kZVCameraStatus_StorageRemainingPhotos);
  w.shortTo(kZVCameraStatus_StorageNumTotalPhotos);
  // The two-byte count is multiplied by 60 before it is stored: 90 becomes 5400. It is widened
  // first, and the largest result is 65535 * 60 = 3932100.
  w.set(kZVCameraStatus_StorageRemainingVideoTime, LayoutWriter::unsignedValue(uint64_t{w.shortValue()} * 60));
  w.shortTo(kZVCameraStatus_StorageNumTotalVideos);
  w.byteTo(kZVCameraStatus_SystemEncodingActive);
  const uint8_t flagsB = w.byte();
  w.set(kZVCameraStatus_SystemBusy, Value(LayoutWriter::bit(flagsB, 0)));
  w.set(kZVCameraSetting_VideoCadrix, Value(LayoutWriter::bit(flagsB, 1)));
  w.set(kZVCameraStatus_StreamSupported, Value(LayoutWriter::bit(flagsB, 2)));
  w.set(kFieldCardError, Value(LayoutWriter::bit(flagsB, 3)));
  // Another flag mapped to a number: 6 when bit 4 is set, else 0.
  w.set(kZVCameraStatus_FwupdateOtaStatus, Value(static_cast<int32_t>(LayoutWriter::bit(flagsB, 4) ? 6 : 0)));
  w.set(kZVCameraStatus_FwupdateDownloadCancelRequestPending, Value(LayoutWriter::bit(flagsB, 5)));
  w.set(kZVCameraSetting_VideoLowLight, Value(LayoutWriter::bit(flagsB, 6)));
  w.set(kZVCameraSetting_VideoCadrixColor, Value(LayoutWriter::bit(flagsB, 7)));
  return out;
}

std::optional<Dictionary> ZVLegacyProtocolParser::parseCameraExtendedSettings(platform::ByteView reply) {
  ZVCameraResponseDataParser parser(reply);
  auto out = parseCameraSettingsWithParser(parser);
  // Settings that were read well are dropped as a whole when the extension is incomplete, so a
  // caller never gets a half-filled dictionary.
  if (!out || parser.remaining() < kSettingsExtensionLength) return std::nullopt;
  // Carries on at byte 31 and adds to the dictionary just filled. Keys written again below take
  // the place of the values from the plain settings.
  LayoutWriter w(parser, *out);
  w.byteTo(kFieldCameraHLSSegmentSize);
  w.byteTo(kZVCameraSetting_MultiShotBurstRate);
  w.byteTo(kZVCameraSetting_PhotoContinuousRate);
  w.byteTo(kZVCameraSetting_VideoCadrixWhiteBalance);
  w.byteTo(kFieldCameraPhotoBracketing);
  w.byteTo(kZVCameraSetting_VideoPiv);
  w.byteTo(kZVCameraSetting_VideoLooping);
  w.byteTo(kFieldCameraHDMISlideshow);
  w.byteTo(kFieldCameraBroadcastSettings);
  w.byteTo(kFieldCameraTimeLapseStyle);
  // Read straight from the parser because the writer has no helper for four bytes. The length
  // check above covers this read too.
  w.set(kFieldCameraRecordLoopCounter, LayoutWriter::unsignedValue(parser.extractInteger().value_or(0)));
  w.byteTo(kFieldCameraExternalBatteryLevel);
  const uint8_t flagsC = w.byte();
  w.set(kFieldCameraUploading, Value(LayoutWriter::bit(flagsC, 0)));
  w.set(kFieldCameraBroadcasting, Value(LayoutWriter::bit(flagsC, 1)));
  w.set(kFieldCameraLCDAttached, Value(LayoutWriter::bit(flagsC, 2)));
  w.set(kFieldCameraFrunelAttached, Value(LayoutWriter::bit(flagsC, 3)));
  w.set(kFieldCamera3DReady, Value(LayoutWriter::bit(flagsC, 4)));
  w.set(kField3DCamerasIncompatible, Value(LayoutWriter::bit(flagsC, 5)));
  // Uses the key that the plain settings filled with a boolean from a flag bit; in an extended
  // reply it ends up as this byte.
  w.byteTo(kFieldCameraLiveVideoFeed);
  w.byteTo(kZVCameraSetting_SetupLcdBrightness);
  w.byteTo(kZVCameraSetting_SetupLcdSleep);
  // The plain settings also carry a resolution byte under this key. The one read here comes later
  // and is the one that remains.
  w.byteTo(kZVCameraSetting_VideoResolution);
  w.byteTo(kZVCameraSetting_VideoFps);
  const uint8_t flagsD = w.byte();
  // This byte packs two two-bit numbers and an inverted flag. For 0x16 the ISO value is 2, the
  // sharpness is 1, and bit 4 is set, so the default entry is false.
  w.set(kZVCameraSetting_VideoCadrixIso, Value(static_cast<int32_t>(flagsD & 0x03)));
  w.set(kZVCameraSetting_VideoCadrixSharpness, Value(static_cast<int32_t>((flagsD >> 2) & 0x03)));
  w.set(kZVCameraStatus_VideoCadrixDefault, Value(!LayoutWriter::bit(flagsD, 4)));
  w.byteTo(kZVCameraSetting_VideoCadrixEv);
  return out;
}

std::optional<Dictionary> ZVLegacyProtocolParser::parseCameraInformation(platform::ByteView reply) {
  ZVCameraResponseDataParser parser(reply);
  // An empty reply reads as result code 1, so it also gives the empty dictionary here, not none.
  if (parser.extractResultCode() != 0) return Dictionary();
  if (parser.remaining() < 2) return std::nullopt;
  Dictionary out;
  LayoutWriter w(parser, out);
  w.byteTo(kFieldCameraProtocolVersion);
  w.byteTo(kZVCameraInfoModelNumberKey);
  for (std::string_view key : {kZVCameraDescriptionJSONFirmwareVersionKey, kZVCameraInfoModelNameKey}) {
    // Tells a cut-off reply, which gives no result at all, from a complete string that can't be
    // decoded. The firmware version comes before the model name on the wire.
    if (!parser.hasString()) return std::nullopt;
    // Text that is not UTF-8 leaves its key out.
    if (auto text = parser.extractString()) w.set(key, Value(std::move(*text)));
  }
  return out;
}

std::optional<Dictionary> ZVLegacyProtocolParser::parseCameraCapabilities(platform::ByteView reply) {
  ZVCameraResponseDataParser parser(reply);
  Dictionary out;
  if (parser.extractResultCode() != 0) {
    out.set(Value(kFieldCameraCapabilityValid), Value(false));
    return out;
  }
  // The capability byte follows the result code, at the end of the reply.
  if (parser.remaining() < 1) return std::nullopt;
  // The check above makes the dereference valid. Reading from the end means that bytes between the
  // result code and the last byte are passed over: after a zero result code, 05 02 is read as 02,
  // so roll is false and OTA is true.
  const uint8_t capabilities = *parser.extractLastByte();
  out.set(Value(kFieldCameraRollCapability), Value(LayoutWriter::bit(capabilities, 0)));
  out.set(Value(kFieldCameraOTACapability), Value(LayoutWriter::bit(capabilities, 1)));
  return out;
}

std::optional<Dictionary> ZVLegacyProtocolParser::parseSecondaryCameraSettings(platform::ByteView reply) {
  ZVCameraResponseDataParser parser(reply);
  if (parser.extractResultCode() != 0) return Dictionary();
  if (parser.remaining() < kSecondarySettingsLength - 1) return std::nullopt;
  Dictionary out;
  LayoutWriter w(parser, out);
  w.byteTo(kFieldCameraBatteryLevel);
  w.shortTo(kZVCameraStatus_StorageRemainingPhotos);
  w.shortTo(kZVCameraStatus_StorageNumTotalPhotos);
  w.shortTo(kZVCameraStatus_StorageRemainingVideoTime);
  w.shortTo(kZVCameraStatus_StorageNumTotalVideos);
  const unsigned major = w.byte();
  const unsigned minor = w.byte();
  // Major 4 and minor 7 are stored as the text "4.7".
  w.set(kField3DMorvekVersionString, Value(dotted({major, minor})));
  w.set(kFieldCardError, Value(LayoutWriter::bit(w.byte(), 0)));
  return out;
}

std::optional<Dictionary> ZVLegacyProtocolParser::parseMorvekStatus(platform::ByteView reply) {
  ZVCameraResponseDataParser parser(reply);
  if (parser.extractResultCode() != 0) return Dictionary();
  if (parser.remaining() < kMorvekStatusLength - 1) return std::nullopt;
  Dictionary out;
  LayoutWriter w(parser, out);
  // The list order is the wire order, one byte for each key, and its 15 keys match the 15 bytes
  // checked above. Adding a key means raising kMorvekStatusLength as well.
  for (std::string_view key :
       {kFieldMorvekBatteryLevel, kFieldMorvekWifiMode, kFieldMorvekBluetoothMode, kZVCameraStatus_WirelessWifiBars,
        kFieldMorvekShutterStatus, kFieldMorvekAutoPowerOff, kFieldMorvekBluetoothAudioChannel, kFieldMorvekFileServer,
        kZVCameraCustomStatus_PoweredOn, kFieldMorvekSaysCameraI2CError, kFieldMorvekSaysCameraReady,
        kFieldMorvekSaysCameraModel, kFieldMorvekSaysCameraProtocolVersion, kFieldMorvekSaysCameraAttached,
        kFieldMorvekSaysBOSSReady}) {
    w.byteTo(key);
  }
  return out;
}

// Only tells a missing buffer from one that is there but too short: the first is logged as an
// error, the second gives none in the other overload without a log line.
std::optional<Dictionary> ZVLegacyProtocolParser::parseMorvekInformation(const platform::Bytes* reply) {
  if (!reply) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelError, "Data is nil!");
    return std::nullopt;
  }
  return parseMorvekInformation(platform::ByteView(*reply));
}

std::optional<Dictionary> ZVLegacyProtocolParser::parseMorvekInformation(platform::ByteView reply) {
  // Runs before the result code is read, so a reply of the wrong size gives none whatever its
  // first byte says.
  if (reply.size() < kMorvekInformationMinimum || reply.size() > kMorvekInformationMaximum) return std::nullopt;
  ZVCameraResponseDataParser parser(reply);
  if (parser.extractResultCode() != 0) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelInfo,
          "Failure bit in protocol response set? Could be private network responding to all http requests.");
    // Gives none where the status parser gives an empty dictionary, so a caller can't take a
    // failed reply for an accessory that answered.
    return std::nullopt;
  }
  ZVLOG(ZVLOG_ZelvoSDK_Camera, ZVSDKLogLevelTrace, "-parseMorvekInfo() data has %zu bytes", reply.size());
  Dictionary out;
  LayoutWriter w(parser, out);
  w.byteTo(kFieldMorvekProtocolVersion);
  w.byteTo(kFieldMorvekModel);
  w.set(kFieldMorvekSerial, Value(*parser.extractFixedLengthString(2)));
  const unsigned boot1 = w.byte();
  const unsigned boot2 = w.byte();
  const unsigned boot3 = w.byte();
  w.set(kFieldMorvekBootLoaderVersionString, Value(dotted({boot1, boot2, boot3})));
  const unsigned fourth = w.byte();
  const unsigned major = w.byteTo(kFieldMorvekMajorVersion);
  const unsigned minor = w.byteTo(kFieldMorvekMinorVersion);
  const unsigned build = w.byteTo(kFieldMorvekBuildVersion);
  w.set(kFieldMorvekVersionString, Value(dotted({major, minor, build, fourth})));
  w.set(kZVCameraInfoMacAddressKey, Value(*parser.extractFixedLengthString(6)));
  // The network name must be there whole: its length byte and its bytes.
  if (!parser.hasString()) return std::nullopt;
  if (auto ssid = parser.extractString()) w.set(kZVCameraInfoSSIDKey, Value(std::move(*ssid)));
  return out;
}
