/*
 * Checks ZVLegacyProtocolParser on hand-built replies: bytes go in, and a dictionary, a single
 * value or no result comes out. Byte 0 of a reply is the result code, and the fields follow at
 * fixed offsets, in some replies with length-prefixed strings at the end. Reply builds such byte
 * strings, while field() and has() read the parsed result. The tests keep three outcomes apart: a
 * filled dictionary, an empty one, and no result at all. The last test cuts replies at successive
 * lengths to show that a short reply gives nothing.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolParser.h"

#include <gtest/gtest.h>

#include <functional>

#include "HTTPTestSupport.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolFields.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraSettingKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

using platform::Bytes;
using platform::Dictionary;
using platform::Value;

namespace {

// A reply: result code 0 and the given bytes, with `at` to place fields by offset.
struct Reply {
  // Zero-filled, so byte 0 already says success and a field that a test does not set reads as 0.
  explicit Reply(size_t length) : bytes(length, 0) {}
  // Offsets count from the result code at 0. Nothing checks the range, so the offset plus the
  // number of values must stay within the current length. Returning the reply lets calls be
  // chained.
  Reply& at(size_t offset, std::initializer_list<uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return *this;
  }
  // Appends one length byte and then the text, so string("CAM") adds 3, 'C', 'A', 'M' and makes
  // the reply four bytes longer. The length is cast to one byte, so text must stay under 256
  // bytes.
  Reply& string(std::string_view text) {
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  Bytes bytes;
};

// Returns a reference into the dictionary, or to a static marker when the result or the key is
// missing, so a comparison fails with readable text instead of crashing. With a temporary result
// the reference holds until the end of the full expression, which is enough inside EXPECT_EQ but
// not for keeping it in a variable.
const Value& field(const std::optional<Dictionary>& d, std::string_view key) {
  static const Value kMissing = Value(std::string("<missing>"));
  if (!d) return kMissing;
  const Value* v = d->find(key);
  return v ? *v : kMissing;
}

// Tells a key that was left out from one that is present with the value false.
bool has(const std::optional<Dictionary>& d, std::string_view key) { return d && d->find(key); }

// A complete reply of 27 bytes: 18 at fixed offsets, one length byte and the 8 characters of the
// name. Other tests cut or extend it to make invalid ones.
Bytes morvekInformation() {
  return Reply(18)
      .at(1, {4, 7, 0xAB, 0x0C, 1, 0, 9, 4, 1, 2, 3})
      .at(12, {0x04, 0x41, 0x69, 0x0A, 0xBC, 0x0D})
      .string("MORVEK-1")
      .bytes;
}

class ZVLegacyProtocolParserTest : public http_test::HTTPTest {};

}  // namespace

TEST_F(ZVLegacyProtocolParserTest, CameraSettingsLayout) {
  // The calls to at() run on from each other and fill bytes 1 to 30, so an offset that is wrong by
  // one usually picks up a different value.
  const Bytes reply = Reply(31)
                          .at(1, {7, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11})
                          .at(12, {0x01, 0x02, 0x03, 0xFF, 16, 17, 0x01 | 0x02 | 0x40, 88, 20})
                          .at(21, {0x01, 0x02, 0x00, 0x07, 0x00, 0x5A, 0x00, 0x03, 1, 0x10 | 0x01})
                          .bytes;
  const auto d = ZVLegacyProtocolParser::parseCameraSettings(reply);
  ASSERT_TRUE(d);
  EXPECT_EQ(field(d, kZVCameraStatus_AppMode), Value(7));
  // Derived from the mode and not read from a byte of its own: mode 7 belongs to group 4.
  EXPECT_EQ(field(d, kZVCameraStatus_AppModeGroup), Value(4));
  EXPECT_EQ(field(d, kFieldCameraMicrophone), Value(1));
  EXPECT_EQ(field(d, kZVCameraSetting_VideoFov), Value(6));
  EXPECT_EQ(field(d, kZVCameraSetting_VideoResolution), Value(9));
  EXPECT_EQ(field(d, kFieldCameraPlayback), Value(11));
  // The bytes 1, 2 and 3 are hours, minutes and seconds: 3600 + 120 + 3 = 3723. The same total is
  // stored under the countdown key.
  EXPECT_EQ(field(d, kZVCameraStatus_VideoProgressCounter), Value(3723));
  EXPECT_EQ(field(d, kZVCameraStatus_MultiShotCountDown), Value(3723));
  EXPECT_EQ(field(d, kZVCameraSetting_SetupLed), Value(17));
  EXPECT_EQ(field(d, kZVCameraStatus_StreamEnable), Value(2));
  EXPECT_FALSE(field(d, kZVCameraStatus_StreamEnable).isBool()) << "an integer, not a boolean";
  EXPECT_EQ(field(d, kFieldCameraLiveVideoFeed), Value(true));
  EXPECT_EQ(field(d, kZVCameraSetting_SetupOrientation), Value(false));
  EXPECT_EQ(field(d, kZVCameraStatus_SystemCameraLocateActive), Value(true));
  // One battery byte fills two keys, which must stay equal.
  EXPECT_EQ(field(d, kFieldCameraBatteryLevel), Value(88));
  EXPECT_EQ(field(d, kZVCameraStatus_SystemInternalBatteryLevel), Value(88));
  // Two-byte numbers have the high byte first: 0x01, 0x02 is 258.
  EXPECT_EQ(field(d, kZVCameraStatus_StorageRemainingPhotos), Value(0x0102));
  EXPECT_EQ(field(d, kZVCameraStatus_StorageNumTotalPhotos), Value(7));
  // The two bytes hold 0x005A, which is 90, and the parser multiplies by 60 to give 5400.
  EXPECT_EQ(field(d, kZVCameraStatus_StorageRemainingVideoTime), Value(5400));
  EXPECT_EQ(field(d, kZVCameraStatus_StorageNumTotalVideos), Value(3));
  EXPECT_EQ(field(d, kZVCameraStatus_SystemEncodingActive), Value(1));
  EXPECT_EQ(field(d, kZVCameraStatus_SystemBusy), Value(true));
  EXPECT_EQ(field(d, kZVCameraStatus_FwupdateOtaStatus), Value(6));
  EXPECT_EQ(field(d, kZVCameraStatus_StreamSupported), Value(false));
  EXPECT_EQ(field(d, kZVCameraSetting_VideoCadrixColor), Value(false));
}

TEST_F(ZVLegacyProtocolParserTest, ModeByteGivesTheModeGroup) {
  // Modes 2 and 3 share group 3, and modes 1 and 4 share group 2. The values 6, 8 and 255 fall
  // back to group 0, so an unknown mode still gives a result.
  const std::pair<uint8_t, int> table[] = {{0, 1}, {1, 2}, {2, 3}, {3, 3}, {4, 2}, {5, 5}, {6, 0}, {7, 4}, {8, 0}, {255, 0}};
  for (const auto& [mode, group] : table) {
    SCOPED_TRACE(int(mode));
    const auto d = ZVLegacyProtocolParser::parseCameraSettings(Reply(31).at(1, {mode}).bytes);
    EXPECT_EQ(field(d, kZVCameraStatus_AppModeGroup), Value(group));
  }
}

TEST_F(ZVLegacyProtocolParserTest, ExtendedSettingsOverrideTheFirstLayout) {
  // Byte 9 holds the resolution of the first layout and byte 50 the one of the extended layout.
  // Both are set, to 9 and 12, so the check can tell which of them wins.
  const Bytes reply = Reply(54)
                          .at(9, {9})
                          .at(18, {0x02})
                          .at(31, {5, 6, 7, 8})
                          .at(41, {0x00, 0x01, 0x00, 0x02, 77, 0x01 | 0x20, 42, 3, 4, 12, 8, 0x0E, 2})
                          .bytes;
  const auto d = ZVLegacyProtocolParser::parseCameraExtendedSettings(reply);
  ASSERT_TRUE(d);
  EXPECT_EQ(field(d, kZVCameraSetting_VideoResolution), Value(12));
  // The first layout stores a boolean under this key; here the number from byte 47 replaces it, so
  // its type depends on which parser ran.
  EXPECT_EQ(field(d, kFieldCameraLiveVideoFeed), Value(42));
  EXPECT_EQ(field(d, kFieldCameraHLSSegmentSize), Value(5));
  EXPECT_EQ(field(d, kZVCameraSetting_VideoCadrixWhiteBalance), Value(8));
  // Four bytes with the highest first: 0x00010002 is 65536 + 2 = 65538.
  EXPECT_EQ(field(d, kFieldCameraRecordLoopCounter), Value(65538));
  EXPECT_EQ(field(d, kFieldCameraExternalBatteryLevel), Value(77));
  EXPECT_EQ(field(d, kFieldCameraUploading), Value(true));
  EXPECT_EQ(field(d, kField3DCamerasIncompatible), Value(true));
  EXPECT_EQ(field(d, kFieldCameraBroadcasting), Value(false));
  EXPECT_EQ(field(d, kZVCameraSetting_VideoFps), Value(8));
  // Byte 52 is packed. 0x0E has 2 in its lowest two bits, the ISO value, and 3 in the next two,
  // the sharpness.
  EXPECT_EQ(field(d, kZVCameraSetting_VideoCadrixIso), Value(2));
  EXPECT_EQ(field(d, kZVCameraSetting_VideoCadrixSharpness), Value(3));
  EXPECT_EQ(field(d, kZVCameraStatus_VideoCadrixDefault), Value(true));
  EXPECT_EQ(field(d, kZVCameraSetting_VideoCadrixEv), Value(2));

  // Bit 0x10 of byte 52 decides alone, and inverted: set means not default. 0xEF has the other
  // seven bits set and still reads as default.
  const std::pair<uint8_t, bool> defaults[] = {{0x10, false}, {0x00, true}, {0xEF, true}};
  for (const auto& [flags, isDefault] : defaults) {
    SCOPED_TRACE(int(flags));
    const auto e = ZVLegacyProtocolParser::parseCameraExtendedSettings(Reply(54).at(52, {flags}).bytes);
    EXPECT_EQ(field(e, kZVCameraStatus_VideoCadrixDefault), Value(isDefault));
  }
}

TEST_F(ZVLegacyProtocolParserTest, SecondarySettingsAndMorvekStatus) {
  const auto secondary =
      ZVLegacyProtocolParser::parseSecondaryCameraSettings(Reply(13).at(1, {50, 0, 1, 0, 2, 0x00, 0x5A, 0, 4, 3, 17, 0x01}).bytes);
  EXPECT_EQ(field(secondary, kFieldCameraBatteryLevel), Value(50));
  // The bytes 0x00, 0x5A give 90 as they are. The same key is multiplied by 60 in the camera
  // settings reply, so the two parsers differ in scale.
  EXPECT_EQ(field(secondary, kZVCameraStatus_StorageRemainingVideoTime), Value(90));
  EXPECT_EQ(field(secondary, kField3DMorvekVersionString), Value("3.17"));
  EXPECT_EQ(field(secondary, kFieldCardError), Value(true));

  Reply status(16);
  // Each byte holds 100 plus its offset, so an expected value names the byte it comes from: 109 is
  // byte 9.
  for (uint8_t i = 1; i < 16; ++i) status.at(i, {static_cast<uint8_t>(100 + i)});
  const auto morvek = ZVLegacyProtocolParser::parseMorvekStatus(status.bytes);
  ASSERT_TRUE(morvek);
  // Bytes 1 to 15 each give one key; a key written twice would make the count smaller.
  EXPECT_EQ(morvek->size(), 15u);
  EXPECT_EQ(field(morvek, kFieldMorvekBatteryLevel), Value(101));
  EXPECT_EQ(field(morvek, kZVCameraStatus_WirelessWifiBars), Value(104));
  EXPECT_EQ(field(morvek, kZVCameraCustomStatus_PoweredOn), Value(109));
  EXPECT_EQ(field(morvek, kFieldMorvekSaysCameraProtocolVersion), Value(113));
  EXPECT_EQ(field(morvek, kFieldMorvekSaysCameraAttached), Value(114));
  EXPECT_EQ(field(morvek, kFieldMorvekSaysBOSSReady), Value(115));
}

TEST_F(ZVLegacyProtocolParserTest, CameraInformationAndCapabilities) {
  // Three fixed bytes, then the firmware version and the model name as length-prefixed strings, in
  // that order.
  const auto info = ZVLegacyProtocolParser::parseCameraInformation(Reply(3).at(1, {2, 19}).string("ZV1.02").string("CAM").bytes);
  EXPECT_EQ(field(info, kFieldCameraProtocolVersion), Value(2));
  EXPECT_EQ(field(info, kZVCameraInfoModelNumberKey), Value(19));
  EXPECT_EQ(field(info, kZVCameraDescriptionJSONFirmwareVersionKey), Value("ZV1.02"));
  EXPECT_EQ(field(info, kZVCameraInfoModelNameKey), Value("CAM"));
  // Text that is not UTF-8 leaves its key out; the rest is read.
  const auto broken = ZVLegacyProtocolParser::parseCameraInformation(Reply(3).string("\xFF\xFE").string("CAM").bytes);
  // The length byte still moves the reader past the unreadable text, which is why the name after
  // it is found.
  EXPECT_FALSE(has(broken, kZVCameraDescriptionJSONFirmwareVersionKey));
  EXPECT_EQ(field(broken, kZVCameraInfoModelNameKey), Value("CAM"));
  // A string whose length runs past the end: no result.
  Bytes cut = Reply(3).string("ZV1.02").bytes;
  // Claims nine bytes where one follows. The whole result is dropped, including the firmware
  // version that was already complete.
  cut.push_back(9);
  cut.push_back('C');
  EXPECT_FALSE(ZVLegacyProtocolParser::parseCameraInformation(cut));
  // A failure code gives an empty dictionary here, which is not the same as no result: that stands
  // for a reply with a broken layout.
  EXPECT_EQ(ZVLegacyProtocolParser::parseCameraInformation(Bytes{1}), Dictionary());

  const auto capabilities = ZVLegacyProtocolParser::parseCameraCapabilities(Bytes{0, 0xFF, 0x02});
  EXPECT_EQ(field(capabilities, kFieldCameraOTACapability), Value(true));
  // False although byte 1 has all its bits set, so this flag is not taken from that byte.
  EXPECT_EQ(field(capabilities, kFieldCameraRollCapability), Value(false));
  // A successful reply leaves this key out, while result code 3 sets it to false. Code that reads
  // it must not wait for a true value.
  EXPECT_FALSE(has(capabilities, kFieldCameraCapabilityValid));
  EXPECT_EQ(field(ZVLegacyProtocolParser::parseCameraCapabilities(Bytes{3, 0x03}), kFieldCameraCapabilityValid),
            Value(false));
}

TEST_F(ZVLegacyProtocolParserTest, MorvekInformationLayoutAndLengths) {
  const auto d = ZVLegacyProtocolParser::parseMorvekInformation(morvekInformation());
  ASSERT_TRUE(d);
  EXPECT_EQ(field(d, kFieldMorvekProtocolVersion), Value(4));
  EXPECT_EQ(field(d, kFieldMorvekModel), Value(7));
  // Two upper-case hex digits per byte with the leading zero kept, so 0x0C becomes "0C". The MAC
  // address below is written the same way.
  EXPECT_EQ(field(d, kFieldMorvekSerial), Value("AB0C"));
  EXPECT_EQ(field(d, kFieldMorvekBootLoaderVersionString), Value("1.0.9"));
  // Bytes 8 to 11 hold 4, 1, 2, 3: the first of them is printed last, and the major version is
  // byte 9.
  EXPECT_EQ(field(d, kFieldMorvekVersionString), Value("1.2.3.4"));
  EXPECT_EQ(field(d, kFieldMorvekMajorVersion), Value(1));
  EXPECT_EQ(field(d, kZVCameraInfoMacAddressKey), Value("0441690ABC0D"));
  EXPECT_EQ(field(d, kZVCameraInfoSSIDKey), Value("MORVEK-1"));

  Bytes tooLong = morvekInformation();
  // Longer than the parser accepts, even though the first 27 bytes are a complete reply.
  tooLong.resize(91, 0);
  Bytes withoutName = morvekInformation();
  // Ends right after the fixed part, without the name's length byte.
  withoutName.resize(18);
  Bytes nameCut = morvekInformation();
  // The length byte says 8, but just three characters of the name are left: 22 - 19 = 3.
  nameCut.resize(22);
  for (const Bytes& reply : {Bytes(17, 0), tooLong, withoutName, nameCut}) {
    SCOPED_TRACE(reply.size());
    EXPECT_FALSE(ZVLegacyProtocolParser::parseMorvekInformation(reply));
  }
  // An empty Value has no bytes, so a null pointer is passed. The parser takes it, gives no result
  // and logs the line looked for below.
  EXPECT_FALSE(ZVLegacyProtocolParser::parseMorvekInformation(Value().bytesPtr()));
  const auto lines = loggedLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ZelvoSDK.Camera: Data is nil!"), lines.end());
}

TEST_F(ZVLegacyProtocolParserTest, ResultCodes) {
  // An empty reply has no code byte and is reported as 1, a failure, so it cannot pass for
  // success.
  EXPECT_EQ(ZVLegacyProtocolParser::resultCode(Bytes{}), 1);
  EXPECT_EQ(ZVLegacyProtocolParser::resultCode(Bytes{0, 5}), 0);
  EXPECT_EQ(ZVLegacyProtocolParser::resultCode(Bytes{2}), 2);
  const auto lines = loggedLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "ZelvoSDK.Camera: extractResultCode - BUSY!!!"), lines.end());
  Bytes busy = Reply(31).bytes;
  busy[0] = 2;
  // The length is right, so the busy code alone withholds the result. The status parser below
  // answers the same code with an empty dictionary instead.
  EXPECT_FALSE(ZVLegacyProtocolParser::parseCameraSettings(busy));
  EXPECT_EQ(ZVLegacyProtocolParser::parseMorvekStatus(Bytes{2}), Dictionary());

  EXPECT_EQ(ZVLegacyProtocolParser::parseValue(Bytes{0, 9}), 9);
  // The value byte is there, but a result code other than 0 keeps it from being returned.
  EXPECT_FALSE(ZVLegacyProtocolParser::parseValue(Bytes{1, 9}));
  EXPECT_EQ(ZVLegacyProtocolParser::parseMorvekPassword(Reply(1).string("pass word").bytes), "pass word");
  EXPECT_EQ(field(ZVLegacyProtocolParser::parseMorvekWIFIMode(Bytes{0, 3}), kFieldMorvekWifiMode), Value(3));
}

TEST_F(ZVLegacyProtocolParserTest, RepliesShorterThanTheirLayoutGiveNoResult) {
  using Parse = std::function<bool(const Bytes&)>;  // whether anything came out
  // Wraps the parsers that share this signature into one type, keeping just whether they gave a
  // result. The others return different types and get their own lambdas in the table.
  auto dictionary = [](std::optional<Dictionary> (*parse)(platform::ByteView)) {
    return Parse([parse](const Bytes& b) { return parse(b).has_value(); });
  };
  struct Case {
    const char* name;
    Bytes full;
    Parse parse;
  };
  // Each full reply must be the shortest one its parser accepts. With an optional tail, a cut
  // through that tail would still parse and the loop below would fail.
  const Case cases[] = {
      {"settings", Reply(31).bytes, dictionary(&ZVLegacyProtocolParser::parseCameraSettings)},
      {"extended", Reply(54).bytes, dictionary(&ZVLegacyProtocolParser::parseCameraExtendedSettings)},
      {"secondary", Reply(13).bytes, dictionary(&ZVLegacyProtocolParser::parseSecondaryCameraSettings)},
      {"morvek status", Reply(16).bytes, dictionary(&ZVLegacyProtocolParser::parseMorvekStatus)},
      {"information", Reply(3).string("FW").string("NAME").bytes, dictionary(&ZVLegacyProtocolParser::parseCameraInformation)},
      {"capabilities", Bytes{0, 1}, dictionary(&ZVLegacyProtocolParser::parseCameraCapabilities)},
      {"morvek information", morvekInformation(),
       Parse([](const Bytes& b) { return ZVLegacyProtocolParser::parseMorvekInformation(platform::ByteView(b)).has_value(); })},
      {"value", Bytes{0, 1}, Parse([](const Bytes& b) { return ZVLegacyProtocolParser::parseValue(b).has_value(); })},
      {"password", Reply(1).string("secret").bytes,
       Parse([](const Bytes& b) { return ZVLegacyProtocolParser::parseMorvekPassword(b).has_value(); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The uncut reply has to parse first; otherwise the failures of the cuts would prove nothing
    // about length.
    EXPECT_TRUE(c.parse(c.full));
    // Every cut from one byte short down to the bare result code: nothing comes out, nothing is
    // read beyond the end (the test build checks the reads).
    for (size_t length = 1; length < c.full.size(); ++length) {
      SCOPED_TRACE(length);
      Bytes cut(c.full.begin(), c.full.begin() + static_cast<std::ptrdiff_t>(length));
      // Asks for a buffer no larger than the cut, so that a read past the end leaves the
      // allocation and a memory-checking build can notice it.
      cut.shrink_to_fit();
      EXPECT_FALSE(c.parse(cut));
    }
  }
}
