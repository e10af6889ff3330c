// Reply serializers over byte fixtures: status byte, strings, queries, the settings JSON file
// and its version, and protobuf framing.

#include <gtest/gtest.h>
#include <zlib.h>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraInfoResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraQueryResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRawDataResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraSettingsJSONResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraSettingsJSONVersionResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraStringResponseSerializer.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "tests/ZelvoSDK/Camera/BLE/BLETestHelpers.h"

using platform::Bytes;
using platform::ByteView;
using platform::ErrorPtr;
using platform::Value;

namespace {

// In these tests the helper's first two bytes are the command or query identifier and the status,
// followed by the result bytes.
const auto reply = bletest::payload;

// Gives an empty string when there is no error or no message in it, so tests can compare the text
// without checking for null first.
std::string developerMessage(const ErrorPtr& error) {
  const Value* message = error ? error->userInfoValue(kZVSDKErrorDeveloperMessageKey) : nullptr;
  return message ? message->string() : std::string();
}

// The name becomes part of the test's name, and the message is compared only when an error code is
// expected.
struct StatusCase {
  const char* name;
  Bytes data;
  bool hasResponse;
  int64_t errorCode;  // -1: none
  const char* message;
};

class StatusByte : public ::testing::TestWithParam<StatusCase> {};

// The presence of the response is checked apart from the error, so a case that gave both, or
// neither, would be caught.
TEST_P(StatusByte, Verdict) {
  const StatusCase& c = GetParam();
  ErrorPtr error;
  auto response = ZVBLECameraResponseSerializer().responseObjectWithData(c.data, &error);
  EXPECT_EQ(static_cast<bool>(response), c.hasResponse);
  if (c.errorCode < 0) {
    EXPECT_FALSE(error);
  } else {
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is(ZVSDKErrorDomain, c.errorCode)) << error->description();
    EXPECT_EQ(developerMessage(error), c.message);
  }
}

// The second byte decides: 0 is success, 1 an error, 2 an invalid parameter, and 5 stands for
// values that are not known. Error and unknown status share the network code, so only the
// developer message tells them apart. A single byte has no status to read and counts as invalid
// data.
INSTANTIATE_TEST_SUITE_P(
    Replies, StatusByte,
    ::testing::Values(StatusCase{"Success", {0x01, 0x00}, true, -1, ""},
                      StatusCase{"InvalidParameter", {0x01, 0x02}, false, ZVSDKErrorCodeInvalidParameter, "BLE response invalid parameter"},
                      StatusCase{"Error", {0x01, 0x01, 0x33}, false, ZVSDKErrorCodeNetwork, "BLE Response error"},
                      StatusCase{"UnknownStatus", {0x01, 0x05}, false, ZVSDKErrorCodeNetwork, "BLE Response unknown status"},
                      StatusCase{"TooShort", {0x01}, false, ZVSDKErrorCodeInvalidData, "Could not serialize BLE response data"}),
    [](const auto& info) { return std::string(info.param.name); });

// The identifier is the first byte and the result is everything after the status, so 0xAA 0xBB
// remains. This layout has no feature byte, and feature() gives 0.
TEST(BLEResponseSerializer, SuccessCarriesIdentifierAndResultBytes) {
  ErrorPtr error;
  auto response = ZVBLECameraResponseSerializer().responseObjectWithData(Bytes{0x3C, 0x00, 0xAA, 0xBB}, &error);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->identifier(), 0x3Cu);
  EXPECT_EQ(response->feature(), 0u);
  EXPECT_EQ(response->data(), Value(Bytes{0xAA, 0xBB}));
  EXPECT_FALSE(response->error());
}

// The status byte 0x7E is kept as a number in the error's user info, so that a log can show which
// value the camera sent.
TEST(BLEResponseSerializer, UnknownStatusCarriesTheByte) {
  ErrorPtr error;
  ZVBLECameraResponseSerializer().responseObjectWithData(Bytes{0x01, 0x7E}, &error);
  ASSERT_TRUE(error);
  const Value* data = error->userInfoValue(kZVSDKErrorDeveloperDataKey);
  ASSERT_TRUE(data);
  EXPECT_EQ(*data, Value(uint64_t{0x7E}));
}

// The whole payload is text here, with no identifier or status in front. 0xC3 opens a two-byte
// UTF-8 sequence that 0x28 cannot continue, so the second reply gives a response with null data.
// An empty reply gives no response at all. Neither counts as an error, so callers have to check
// the response and its data.
TEST(BLEStringResponseSerializer, TextOrNothing) {
  ErrorPtr error;
  auto text = ZVBLECameraStringResponseSerializer().responseObjectWithData(platform::bytesFromString("HERO-1.2"), &error);
  ASSERT_TRUE(text);
  EXPECT_EQ(text->data(), Value("HERO-1.2"));
  auto notText = ZVBLECameraStringResponseSerializer().responseObjectWithData(Bytes{0xC3, 0x28}, &error);
  ASSERT_TRUE(notText);
  EXPECT_TRUE(notText->data().isNull());
  EXPECT_FALSE(ZVBLECameraStringResponseSerializer().responseObjectWithData(Bytes{}, &error));
  EXPECT_FALSE(error);
}

// No byte is taken as a header: 0x01 stays in the data and the identifier is 0. Passing null for
// the error is allowed.
TEST(BLERawDataResponseSerializer, BytesAsTheyCame) {
  auto response = ZVBLECameraRawDataResponseSerializer().responseObjectWithData(Bytes{0x01, 0x05, 0x09}, nullptr);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->data(), Value(Bytes{0x01, 0x05, 0x09}));
  EXPECT_EQ(response->identifier(), 0u);
}

// The query identifier is part of the case because it changes how entry 40 is read.
struct QueryCase {
  const char* name;
  uint8_t id;
  Bytes result;
  platform::Dictionary expected;
};

class QueryEntries : public ::testing::TestWithParam<QueryCase> {};

// Keys are the entry identifiers written as decimal text, so the byte 0x28 is looked up as "40".
TEST_P(QueryEntries, Dictionary) {
  const QueryCase& c = GetParam();
  ErrorPtr error;
  auto response = ZVBLECameraQueryResponseSerializer().responseObjectWithData(reply(c.id, 0x00, c.result), &error);
  ASSERT_TRUE(response);
  EXPECT_FALSE(error);
  // An ASSERT, because the next line dereferences the dictionary pointer, which would be a crash
  // and not a failed test if data held something else.
  ASSERT_TRUE(response->data().isDictionary());
  EXPECT_EQ(*response->data().dictionaryPtr(), c.expected) << response->data().description();
}

// Each entry is an identifier, a length and that many value bytes, read as one big-endian number:
// 0x00 0x01 0x00 0x02 gives 0x10002. Entry 40 is text only in a reply to query 0x13; under 0x12
// the same three bytes become 0x414243. A zero length gives 0 and reading goes on. Entry 9 claims
// 5 bytes with 3 left, so reading ends there and keeps what came before; going on would invent
// entry 3 with the value 7. An empty result gives an empty dictionary, not null.
INSTANTIATE_TEST_SUITE_P(
    Replies, QueryEntries,
    ::testing::Values(
        QueryCase{"StatusReplyReadsEntry40AsText", 0x13, {0x28, 0x03, 0x41, 0x42, 0x43, 0x02, 0x01, 0x64},
                  {{Value("40"), Value("ABC")}, {Value("2"), Value(uint64_t{100})}}},
        QueryCase{"SettingsReplyReadsEntry40AsNumber", 0x12, {0x28, 0x03, 0x41, 0x42, 0x43, 0x02, 0x01, 0x64},
                  {{Value("40"), Value(uint64_t{0x414243})}, {Value("2"), Value(uint64_t{100})}}},
        QueryCase{"MultiByteBigEndian", 0x12, {0x05, 0x04, 0x00, 0x01, 0x00, 0x02}, {{Value("5"), Value(uint64_t{0x10002})}}},
        QueryCase{"ZeroLengthEntry", 0x12, {0x07, 0x00, 0x08, 0x01, 0x01},
                  {{Value("7"), Value(uint64_t{0})}, {Value("8"), Value(uint64_t{1})}}},
        // The value bytes of an entry that runs past the end are never read as entries.
        QueryCase{"StopsAtEntryRunningPastTheEnd", 0x12, {0x02, 0x01, 0x64, 0x09, 0x05, 0x03, 0x01, 0x07},
                  {{Value("2"), Value(uint64_t{100})}}},
        QueryCase{"StopsAtMissingLengthByte", 0x12, {0x02, 0x01, 0x64, 0x09}, {{Value("2"), Value(uint64_t{100})}}},
        QueryCase{"EmptyResult", 0x13, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The status byte is judged before any entry is read, so a failed reply gives a network error and
// not an empty dictionary, which would look like a camera with nothing to report.
TEST(BLEQueryResponseSerializer, FailedReplyGivesNoDictionary) {
  ErrorPtr error;
  EXPECT_FALSE(ZVBLECameraQueryResponseSerializer().responseObjectWithData(Bytes{0x13, 0x01}, &error));
  EXPECT_TRUE(error && error->is(ZVSDKErrorDomain, ZVSDKErrorCodeNetwork));
}

// Eleven length-prefixed fields, as a camera sends them.
Bytes cameraInfoResult(const std::vector<Bytes>& fields) {
  Bytes result;
  for (const auto& field : fields) {
    // One byte holds the length, so a field given to this helper may have at most 255 bytes.
    result.push_back(static_cast<uint8_t>(field.size()));
    result.insert(result.end(), field.begin(), field.end());
  }
  return result;
}

// Fields are known by position only, so their order here matters. The third one has no place in
// the expected dictionary, but it must be present for the later ones to line up.
const std::vector<Bytes> kCameraInfoFields = {
    {0x00, 0x3A}, platform::bytesFromString("HERO Z"), platform::bytesFromString("skipped"),
    platform::bytesFromString("H21.01.01.10"), platform::bytesFromString("C3441325"),
    platform::bytesFromString("Camera-AP"), platform::bytesFromString("0a1b2c3d4e5f"), {0x01}, {0x02}, {0x00},
    platform::bytesFromString("[wifi, ble]")};

// Eleven fields give ten keys. The model number is big-endian, 0x00 0x3A for 58, the one-byte
// fields become numbers, the hardware address is put in upper case, and the bracketed text is
// split at its comma into an array of trimmed names.
TEST(BLECameraInfoResponseSerializer, ElevenFieldsUnderInfo) {
  ErrorPtr error;
  auto response = ZVBLECameraInfoResponseSerializer().responseObjectWithData(reply(0x3C, 0x00, cameraInfoResult(kCameraInfoFields)), &error);
  ASSERT_TRUE(response);
  EXPECT_FALSE(error);
  const Value expected = Value::dictionary(
      {{Value("info"),
        Value::dictionary({{Value("model_number"), Value(uint64_t{58})},
                           {Value("model_name"), Value("HERO Z")},
                           {Value("firmware_version"), Value("H21.01.01.10")},
                           {Value("serial_number"), Value("C3441325")},
                           {Value("ap_ssid"), Value("Camera-AP")},
                           {Value("ap_mac"), Value("0A1B2C3D4E5F")},
                           {Value("ap_has_default_credentials"), Value(uint64_t{1})},
                           {Value("lens_count"), Value(uint64_t{2})},
                           {Value("update_required"), Value(uint64_t{0})},
                           {Value("required_networks"), Value::array({Value("wifi"), Value("ble")})}})}});
  EXPECT_EQ(response->data(), expected) << response->data().description();
}

// The third field announces 0x20, that is 32 bytes, with 4 left. Reading has to end there and keep
// the two complete fields; going on inside those bytes would yield the made-up texts "A" and "B".
TEST(BLECameraInfoResponseSerializer, StopsAtTheFirstFieldRunningPastTheEnd) {
  Bytes result = cameraInfoResult({kCameraInfoFields[0], kCameraInfoFields[1]});
  // A serial-number-sized length with too few bytes after it; those bytes look like fields.
  result.insert(result.end(), {0x20, 0x01, 0x41, 0x01, 0x42});
  ErrorPtr error;
  auto response = ZVBLECameraInfoResponseSerializer().responseObjectWithData(reply(0x3C, 0x00, result), &error);
  ASSERT_TRUE(response);
  const Value expected = Value::dictionary(
      {{Value("info"), Value::dictionary({{Value("model_number"), Value(uint64_t{58})}, {Value("model_name"), Value("HERO Z")}})}});
  EXPECT_EQ(response->data(), expected) << response->data().description();
}

// {"version":"2.1","modes":[12,13]}, compressed by gzip -n -9 and by zlib.compress(…, 9).
const Bytes kGzipSettings = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x03, 0xab, 0x56, 0x2a, 0x4b,
                             0x2d, 0x2a, 0xce, 0xcc, 0xcf, 0x53, 0xb2, 0x52, 0x32, 0xd2, 0x33, 0x54, 0xd2, 0x51,
                             0xca, 0xcd, 0x4f, 0x49, 0x2d, 0x56, 0xb2, 0x8a, 0x36, 0x34, 0xd2, 0x31, 0x34, 0x8e,
                             0xad, 0x05, 0x00, 0x5e, 0xd5, 0x6f, 0x0d, 0x21, 0x00, 0x00, 0x00};
const Bytes kZlibSettings = {0x78, 0xda, 0xab, 0x56, 0x2a, 0x4b, 0x2d, 0x2a, 0xce, 0xcc, 0xcf, 0x53, 0xb2, 0x52,
                             0x32, 0xd2, 0x33, 0x54, 0xd2, 0x51, 0xca, 0xcd, 0x4f, 0x49, 0x2d, 0x56, 0xb2, 0x8a,
                             0x36, 0x34, 0xd2, 0x31, 0x34, 0x8e, 0xad, 0x05, 0x00, 0xae, 0x67, 0x09, 0xbf};
// "not json at all", by gzip -n.
const Bytes kGzipNotJSON = {0x1f, 0x8b, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0xcb, 0xcb, 0x2f,
                            0x51, 0xc8, 0x2a, 0xce, 0xcf, 0x53, 0x48, 0x2c, 0x51, 0x48, 0xcc, 0xc9, 0x01,
                            0x00, 0x02, 0x00, 0x39, 0x4d, 0x0f, 0x00, 0x00, 0x00};

// Both compressed streams have to give this same value.
const Value kSettings = Value::dictionary(
    {{Value("version"), Value("2.1")}, {Value("modes"), Value::array({Value(int64_t{12}), Value(int64_t{13})})}});

class SettingsJSONStreams : public ::testing::TestWithParam<Bytes> {};

// The caller does not say which wrapper the stream has, so the serializer has to accept the gzip
// and the zlib header alike.
TEST_P(SettingsJSONStreams, InflatedAndParsed) {
  ErrorPtr error;
  auto response = ZVBLECameraSettingsJSONResponseSerializer().responseObjectWithData(reply(0x3B, 0x00, GetParam()), &error);
  ASSERT_TRUE(response);
  EXPECT_FALSE(error);
  EXPECT_FALSE(response->error());
  EXPECT_EQ(response->data(), kSettings) << response->data().description();
}

// The names go by position: the first value is Gzip and any other is Zlib. A third stream would
// need a name of its own, since duplicate test names are rejected.
INSTANTIATE_TEST_SUITE_P(Formats, SettingsJSONStreams, ::testing::Values(kGzipSettings, kZlibSettings),
                         [](const auto& info) { return info.index == 0 ? "Gzip" : "Zlib"; });

Bytes zlibOf(const Bytes& plain) {
  // compressBound gives the largest size the output can take. compress2 then changes size to the
  // bytes really written, and the resize cuts off the rest, which would otherwise follow the
  // stream as zeros.
  uLongf size = compressBound(plain.size());
  Bytes out(size);
  EXPECT_EQ(compress2(out.data(), &size, plain.data(), plain.size(), 9), Z_OK);
  out.resize(size);
  return out;
}

// The body comes from a function, so it is built when its test runs. The large one then takes
// memory only for that test, and a failed compression is reported there.
struct RefusedCase {
  const char* name;
  std::function<Bytes()> result;
  bool keepsCompressedBytes;
};

class SettingsJSONRefused : public ::testing::TestWithParam<RefusedCase> {};

// Two failures share one code and message but differ in what they leave behind. If inflating
// fails, data keeps the result bytes as they came. If inflating works but the text is not JSON,
// data is null and the response carries an error of its own.
TEST_P(SettingsJSONRefused, InvalidJSONData) {
  const RefusedCase& c = GetParam();
  // Built once and kept, because the bytes sent are compared with the bytes handed back.
  const Bytes result = c.result();
  ErrorPtr error;
  auto response = ZVBLECameraSettingsJSONResponseSerializer().responseObjectWithData(reply(0x3B, 0x00, result), &error);
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
  EXPECT_EQ(developerMessage(error), "Invalid JSON data");
  ASSERT_TRUE(response);
  if (c.keepsCompressedBytes) {
    EXPECT_EQ(response->data(), Value(result));
  } else {
    EXPECT_TRUE(response->data().isNull());
    EXPECT_TRUE(response->error());
  }
}

// Plain JSON is refused too: the body has to be compressed. CutShort drops 12 bytes, which is the
// 8-byte gzip trailer and the end of the compressed data before it. The large body inflates to the
// cap plus 1 << 20 bytes of spaces, so it is the size that stops it and not a damaged stream.
INSTANTIATE_TEST_SUITE_P(
    Bodies, SettingsJSONRefused,
    ::testing::Values(
        RefusedCase{"RawJSON", [] { return platform::bytesFromString(R"({"version":"2.1"})"); }, true},
        RefusedCase{"Empty", [] { return Bytes{}; }, true},
        RefusedCase{"CutShort", [] { return Bytes(kGzipSettings.begin(), kGzipSettings.end() - 12); }, true},
        // 5 MiB of zeros in a few kilobytes: past the cap.
        RefusedCase{"InflatesPastTheCap",
                    [] { return zlibOf(Bytes(ZVBLECameraSettingsJSONResponseSerializer::kMaximumInflatedLength + (1 << 20), ' ')); },
                    true},
        RefusedCase{"InflatesButIsNotJSON", [] { return kGzipNotJSON; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first result byte is the length, so 3 takes "4.2" and the 0xFF behind it is ignored.
TEST(BLESettingsJSONVersionResponseSerializer, LengthPrefixedText) {
  ErrorPtr error;
  auto version = ZVBLECameraSettingsJSONVersionResponseSerializer().responseObjectWithData(
      reply(0x3A, 0x00, {0x03, '4', '.', '2', 0xFF}), &error);
  ASSERT_TRUE(version);
  EXPECT_EQ(version->data(), Value("4.2"));
  // A length past the end leaves the result bytes.
  auto cut = ZVBLECameraSettingsJSONVersionResponseSerializer().responseObjectWithData(reply(0x3A, 0x00, {0x09, '4'}), &error);
  // Here data holds bytes and not text, with the length byte still in front, and a caller has to
  // check the type before using it as a version.
  ASSERT_TRUE(cut);
  EXPECT_EQ(cut->data(), Value(Bytes{0x09, '4'}));
}

// The first byte is the feature and the second the identifier, with no status byte in between. The
// message is handed on unparsed.
TEST(BLEProtoBufResponseSerializer, FeatureIdentifierAndMessageBytes) {
  ErrorPtr error;
  auto response = ZVBLECameraProtoBufResponseSerializer().responseObjectWithData(Bytes{0xF5, 0xF7, 0x10, 0x32}, &error);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->feature(), 0xF5u);
  EXPECT_EQ(response->identifier(), 0xF7u);
  EXPECT_EQ(response->data(), Value(Bytes{0x10, 0x32}));
  // Both header bytes are needed, so a single byte gives no response and an invalid-data error.
  EXPECT_FALSE(ZVBLECameraProtoBufResponseSerializer().responseObjectWithData(Bytes{0xF5}, &error));
  EXPECT_TRUE(error && error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidData));
}

}  // namespace
