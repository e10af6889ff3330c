// Typed protobuf reply serializers: generic results, Bluetooth-classic pairing and connection,
// over-the-air update status and live-stream status.

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraConnectBtcResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraLiveStreamStatusResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraPairBtcResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufGenericResponseSerializer.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkFirmwareUpdateStatus.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/response_generic.pb.h"
#include "tests/ZelvoSDK/Camera/BLE/BLETestHelpers.h"

using platform::Bytes;
using platform::ErrorPtr;
using platform::Value;

namespace {

using bletest::isSdkError;
// Every reply in these tests starts with the two header bytes given first, which the serializers
// hand back as feature and identifier; the braces after them hold the protobuf message alone.
const auto answer = bletest::payload;

// The message 0x08 0x01 is field 1 as a varint (tag 1 << 3 | 0) with the value 1, the success
// result. Success carries no more than that verdict, so data stays null instead of holding the
// parsed message.
TEST(BLEProtoBufGenericResponseSerializer, SuccessHasNeitherDataNorError) {
  ErrorPtr error;
  auto response = ZVBLECameraProtoBufGenericResponseSerializer().responseObjectWithData(answer(0xF1, 0xFB, {0x08, 0x01}), &error);
  ASSERT_TRUE(response);
  EXPECT_FALSE(error);
  EXPECT_FALSE(response->error());
  EXPECT_TRUE(response->data().isNull());
  EXPECT_EQ(response->feature(), 0xF1u);
  EXPECT_EQ(response->identifier(), 0xFBu);
}

// Result 3 parses without trouble, yet the request fails: the caller gets a response and an error
// together. Unlike success, the parsed message stays in data, so that a caller can still read the
// exact result behind the mapped error code.
TEST(BLEProtoBufGenericResponseSerializer, FailureResultKeepsTheMessageAndFailsTheRequest) {
  ErrorPtr error;
  auto response = ZVBLECameraProtoBufGenericResponseSerializer().responseObjectWithData(answer(0xF1, 0xFB, {0x08, 0x03}), &error);
  ASSERT_TRUE(response);
  EXPECT_TRUE(isSdkError(error, ZVSDKErrorCodeUnsupported));
  EXPECT_EQ(response->error(), error);
  auto message = response->data().objectAs<ResponseGeneric>();
  ASSERT_TRUE(message);
  EXPECT_EQ(message->result(), EnumResultGenericResultNotSupported);
}

// Holding the serializer behind a std::function lets one test body run several serializer classes.
// The name becomes part of the test's name, so it has to be unique and made of letters and digits.
struct ResultCase {
  const char* name;
  std::function<ZVBLECameraResponsePtr(const Bytes&, ErrorPtr*)> decode;
  Bytes message;
  int64_t errorCode;  // -1: none
};

class ResultSerializers : public ::testing::TestWithParam<ResultCase> {};

// A response is expected in every case, including those where the message cannot be parsed, and
// its data is null each time. The verdict travels through the error alone, which has to be the
// same on the response and in the out parameter.
TEST_P(ResultSerializers, MapTheResultToTheRequestsError) {
  const ResultCase& c = GetParam();
  ErrorPtr error;
  auto response = c.decode(answer(0x03, 0x86, c.message), &error);
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->data().isNull());
  if (c.errorCode < 0) {
    EXPECT_FALSE(error);
  } else {
    // The streamed text guards against a null error, because EXPECT_TRUE evaluates it just when
    // the check has failed, possibly for lack of any error.
    EXPECT_TRUE(isSdkError(error, c.errorCode)) << (error ? error->description() : "none");
    EXPECT_EQ(response->error(), error);
  }
}

// Each call builds a fresh S, so S needs a default constructor and no state passes from one case
// to the next.
template <class S>
std::function<ZVBLECameraResponsePtr(const Bytes&, ErrorPtr*)> decoder() {
  return [](const Bytes& data, ErrorPtr* error) { return S().responseObjectWithData(data, error); };
}

// An empty message fails because the required field is missing, and 0xFF 0xFF 0xFF fails because
// each byte announces another varint byte that never comes. Both end as InvalidData. A well-formed
// result other than 1 gets a code of its own: 2 from pairing is a timeout, 3 from connecting is a
// pairing error.
INSTANTIATE_TEST_SUITE_P(
    Messages, ResultSerializers,
    ::testing::Values(ResultCase{"PairSuccess", decoder<ZVBLECameraPairBtcResponseSerializer>(), {0x08, 0x01}, -1},
                      ResultCase{"PairTimeout", decoder<ZVBLECameraPairBtcResponseSerializer>(), {0x08, 0x02}, ZVSDKErrorCodeTimeout},
                      ResultCase{"PairRequiredStatusMissing", decoder<ZVBLECameraPairBtcResponseSerializer>(), {}, ZVSDKErrorCodeInvalidData},
                      ResultCase{"ConnectSuccess", decoder<ZVBLECameraConnectBtcResponseSerializer>(), {0x08, 0x01}, -1},
                      ResultCase{"ConnectNotPaired", decoder<ZVBLECameraConnectBtcResponseSerializer>(), {0x08, 0x03}, ZVSDKErrorCodePairingError},
                      ResultCase{"ConnectGarbage", decoder<ZVBLECameraConnectBtcResponseSerializer>(), {0xFF, 0xFF, 0xFF}, ZVSDKErrorCodeInvalidData},
                      ResultCase{"GenericMissingResult", decoder<ZVBLECameraProtoBufGenericResponseSerializer>(), {}, ZVSDKErrorCodeInvalidData}),
    [](const auto& info) { return std::string(info.param.name); });

// Tags 0x08, 0x10 and 0x18 are fields 1, 2 and 3 as varints, so 0x10 0x32 gives percentage 50.
TEST(BLENetworkFirmwareUpdateStatusResponseSerializer, PresentFieldsBecomeTheStatus) {
  ErrorPtr error;
  // ota_state 1 (downloading), ota_percentage 50, ota_error 4 (download failed).
  auto response = ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer().responseObjectWithData(
      answer(0xF5, 0xF7, {0x08, 0x01, 0x10, 0x32, 0x18, 0x04}), &error);
  ASSERT_TRUE(response);
  // The download failure that the camera reports belongs to the status object. The request's own
  // error stays null, since the reply itself was read without trouble.
  EXPECT_FALSE(error);
  auto status = response->data().objectAs<ZVNetworkFirmwareUpdateStatus>();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->percentage(), 50);
  EXPECT_EQ(status->status(), 1);
  EXPECT_TRUE(isSdkError(status->error(), ZVSDKErrorCodeRequestFailed));

  // Only field 2 is sent here, with 0x0A for 10 percent. The fields left out must read as unset on
  // the status, so that a progress report is not taken for a change of state or an error.
  auto progressOnly = ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer().responseObjectWithData(
      answer(0xF5, 0xF7, {0x10, 0x0A}), &error);
  ASSERT_TRUE(progressOnly);
  status = progressOnly->data().objectAs<ZVNetworkFirmwareUpdateStatus>();
  ASSERT_TRUE(status);
  EXPECT_EQ(status->percentage(), 10);
  EXPECT_FALSE(status->status());
  EXPECT_FALSE(status->error());
}

// The parameter is the bare message, with no room for a name, so the names come from a separate
// table.
class FirmwareStatusWithoutFields : public ::testing::TestWithParam<Bytes> {};

// With no known field to report there is no response at all, which differs from the result
// serializers above: they give a response with null data.
TEST_P(FirmwareStatusWithoutFields, InvalidProtobuf) {
  ErrorPtr error;
  auto response = ZVBLECameraNetworkFirmwareUpdateStatusResponseSerializer().responseObjectWithData(
      answer(0xF5, 0xF7, GetParam()), &error);
  EXPECT_FALSE(response);
  EXPECT_TRUE(isSdkError(error, ZVSDKErrorCodeInvalidData));
  // EXPECT_TRUE does not end the test, so error may still be null here. The lookup then gives null
  // as well, and the ASSERT below stops before the message is dereferenced.
  const Value* message = error ? error->userInfoValue(kZVSDKErrorDeveloperMessageKey) : nullptr;
  ASSERT_TRUE(message);
  EXPECT_EQ(message->string(), "Invalid protobuf");
}

// Indexed by the position of the parameter in the list below, so both must keep the same order and
// length. The last value, 0x38 0x01, is well-formed protobuf for field 7, which shows that parsing
// alone is not enough: a known field has to be present.
const char* const kWithoutFieldsNames[] = {"Empty", "Garbage", "UnknownFieldOnly"};
INSTANTIATE_TEST_SUITE_P(Messages, FirmwareStatusWithoutFields,
                         ::testing::Values(Bytes{}, Bytes{0xFF, 0xFF}, Bytes{0x38, 0x01}),
                         [](const auto& info) { return std::string(kWithoutFieldsNames[info.index]); });

// The bitrate 0xE8 0x07 is a varint with its low seven bits first: 0x68 + 7 * 128 = 1000. Tag 0x28
// comes twice because field 5 is repeated, and both values gather in one array. The camera's
// status 3 appears as 4, after the mapping tested at the end.
TEST(BLELiveStreamStatusResponseSerializer, EveryFieldMapped) {
  ErrorPtr error;
  // status 3 (streaming), error 0, encode on, bitrate 1000, window sizes 4 and 12, encode supported.
  auto response = ZVBLECameraLiveStreamStatusResponseSerializer().responseObjectWithData(
      answer(0xF5, 0xF5, {0x08, 0x03, 0x10, 0x00, 0x18, 0x01, 0x20, 0xE8, 0x07, 0x28, 0x04, 0x28, 0x0C, 0x30, 0x01}), &error);
  ASSERT_TRUE(response);
  EXPECT_FALSE(error);
  const platform::Dictionary expected{
      {Value(kZVCameraCustomStatus_LiveStreamStatus), Value(uint64_t{4})},
      {Value(kZVCameraCustomStatus_LiveStreamError), Value(uint64_t{0})},
      {Value(kZVCameraCustomStatus_LiveStreamEncodingEnabled), Value(true)},
      {Value(kZVCameraCustomStatus_LiveStreamBitRate), Value(int32_t{1000})},
      {Value(kZVCameraCustomStatus_LiveStreamSupportedResolutions), Value::array({Value(4), Value(12)})},
      {Value(kZVCameraCustomStatus_LiveStreamEncodeSupported), Value(true)}};
  ASSERT_TRUE(response->data().isDictionary());
  EXPECT_EQ(*response->data().dictionaryPtr(), expected) << response->data().description();
}

// The camera's error 3 becomes 4, and absent fields add no keys, so an update does not overwrite
// known values with defaults. The key is written out as text, which pins the string itself and not
// just the constant.
TEST(BLELiveStreamStatusResponseSerializer, OnlyTheFieldsPresent) {
  ErrorPtr error;
  auto response = ZVBLECameraLiveStreamStatusResponseSerializer().responseObjectWithData(answer(0xF5, 0xF5, {0x10, 0x03}), &error);
  ASSERT_TRUE(response);
  const platform::Dictionary expected{{Value("status/custom/live_stream/error"), Value(uint64_t{4})}};
  EXPECT_EQ(*response->data().dictionaryPtr(), expected);
}

// Tag 0x0A announces a length-delimited field of 5 bytes and none follow, so parsing fails. The
// response still exists, with null data.
TEST(BLELiveStreamStatusResponseSerializer, GarbageFailsTheRequest) {
  ErrorPtr error;
  auto response = ZVBLECameraLiveStreamStatusResponseSerializer().responseObjectWithData(answer(0xF5, 0xF5, {0x0A, 0x05}), &error);
  ASSERT_TRUE(response);
  EXPECT_TRUE(response->data().isNull());
  EXPECT_TRUE(isSdkError(error, ZVSDKErrorCodeInvalidData));
}

// States 0 to 4 move up by one, 5 joins 4 at the value 5, and 6 stays 6. The neighbours 7 and -1
// show that a number outside the range becomes 0.
TEST(BLELiveStreamStatusMapping, CameraNumbersToSdkNumbers) {
  const std::vector<std::pair<int64_t, uint64_t>> states = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 5}, {6, 6}, {7, 0}, {-1, 0}};
  for (auto [camera, sdk] : states) EXPECT_EQ(ZVBLECameraLiveStreamStatusResponseSerializer::sdkStatusForCameraStatus(camera), sdk) << camera;
  // The error table is no plain shift: 3 and 4 share 4, while 5 goes back to 3. The entries 11, 39
  // and 42 sit just outside the two known ranges, 0 to 10 and 40 to 41, and give 0, the same
  // number as for no error.
  const std::vector<std::pair<int64_t, uint64_t>> errors = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 3}, {6, 5}, {7, 6},
                                                            {8, 10}, {9, 11}, {10, 9}, {11, 0}, {39, 0}, {40, 7}, {41, 8}, {42, 0}};
  for (auto [camera, sdk] : errors) EXPECT_EQ(ZVBLECameraLiveStreamStatusResponseSerializer::sdkErrorForCameraError(camera), sdk) << camera;
}

}  // namespace
