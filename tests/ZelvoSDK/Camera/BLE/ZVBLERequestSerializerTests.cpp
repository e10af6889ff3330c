// Request payload layouts and the refusal of what no length field can announce.

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraCommandRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraQueryCapabilityRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

using platform::BluetoothUUID;
using platform::Bytes;

namespace {

// The serializers take only the addressing from this request: the characteristics to write to, the
// one that answers and the service. It is const and shared, so each call has to return a new
// request.
const ZVBLECameraRequest kTarget(nullptr, {BluetoothUUID("B5F90072-AA8D-11E3-9046-0002A5D5C51B")},
                                 BluetoothUUID("B5F90073-AA8D-11E3-9046-0002A5D5C51B"), BluetoothUUID::fromShort(0xFEA6));

// The first byte counts what follows it but not itself: 1 for the command, 1 for the parameter's
// length and 7 for the parameter make 9. The feature and response identifiers are kept on the
// request and do not appear in the bytes.
TEST(BLERequestSerializer, CommandLayoutPrefixesEachParameterWithItsLength) {
  ZVBLECameraCommandRequestSerializer serializer;
  auto request = serializer.mutableRequestWithCameraRequest(kTarget, 0, 13, 13, {{0x07, 0xE5, 0x01, 0x02, 0x03, 0x04, 0x05}});
  ASSERT_TRUE(request);
  EXPECT_EQ(request->data(), (Bytes{0x09, 0x0D, 0x07, 0x07, 0xE5, 0x01, 0x02, 0x03, 0x04, 0x05}));
  EXPECT_EQ(request->featureId(), 0u);
  EXPECT_EQ(request->commandId(), 13u);
  EXPECT_EQ(request->responseId(), 13u);
  // Addressed like the camera request it was made from.
  EXPECT_EQ(request->characteristicUUIDs(), kTarget.characteristicUUIDs());
  EXPECT_EQ(request->responseCharacteristicUUID(), kTarget.responseCharacteristicUUID());
  EXPECT_EQ(request->serviceUUID(), kTarget.serviceUUID());
}

// Parameters run together here without lengths of their own. The query's 0x04 counts the query
// byte and 2 + 1 parameter bytes.
TEST(BLERequestSerializer, QueryAndProtobufLayoutsConcatenateParameters) {
  ZVBLECameraQueryCapabilityRequestSerializer query;
  auto queryRequest = query.mutableRequestWithCameraRequest(kTarget, 0, 0x13, 0x13, {{0x01, 0x02}, {0x28}});
  ASSERT_TRUE(queryRequest);
  EXPECT_EQ(queryRequest->data(), (Bytes{0x04, 0x13, 0x01, 0x02, 0x28}));

  // Here the feature byte goes out ahead of the command, so 0x04 counts 2 header bytes and 2
  // message bytes. The response identifier 0xFB is again kept off the wire.
  ZVBLECameraProtoBufRequestSerializer protobuf;
  auto protobufRequest = protobuf.mutableRequestWithCameraRequest(kTarget, 0xF1, 0x7B, 0xFB, {{0x08, 0x01}});
  ASSERT_TRUE(protobufRequest);
  EXPECT_EQ(protobufRequest->data(), (Bytes{0x04, 0xF1, 0x7B, 0x08, 0x01}));
  EXPECT_EQ(protobufRequest->responseId(), 0xFBu);
}

// An empty stream is a valid result and differs from a refusal, which gives no stream: the first
// check is for presence, the second for emptiness. No length byte of zero is added.
TEST(BLERequestSerializer, NoParameterBytesGiveEmptyUnframedStream) {
  ZVBLECameraRequestSerializer serializer;
  platform::ErrorPtr error;
  auto stream = serializer.requestDataBySerializingParameters({{}, {}}, &error);
  ASSERT_TRUE(stream);
  EXPECT_TRUE(stream->empty());
  EXPECT_FALSE(error);
}

// The case holds a factory and not a serializer, because test parameters are copied and a
// unique_ptr cannot be.
struct TooLongCase {
  const char* name;
  std::function<std::unique_ptr<ZVBLECameraRequestSerializer>()> make;
  std::vector<Bytes> parameters;
  bool refused;
};

class TooLong : public ::testing::TestWithParam<TooLongCase> {};

// Refusal means a null request together with an error, and acceptance means the reverse, so a
// caller can test either one.
TEST_P(TooLong, RefusedWithInvalidParameterBeforeAnyRequestExists) {
  const TooLongCase& c = GetParam();
  auto serializer = c.make();
  platform::ErrorPtr error;
  auto request = serializer->mutableRequestWithCameraRequest(kTarget, 0xF1, 0x01, 0x81, c.parameters, &error);
  if (c.refused) {
    EXPECT_FALSE(request);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidParameter));
  } else {
    EXPECT_TRUE(request);
    EXPECT_FALSE(error);
  }
}

template <class S>
std::function<std::unique_ptr<ZVBLECameraRequestSerializer>()> maker() {
  return [] { return std::make_unique<S>(); };
}

// A command parameter has one length byte, so 255 fits and 256 does not, even behind a short
// parameter that does. The whole payload may reach 65535, the largest 16-bit number. Headers count
// towards it: the query's 1 + 40000 + 25535 is 65536 and is refused, although neither parameter is
// too long by itself.
INSTANTIATE_TEST_SUITE_P(
    Limits, TooLong,
    ::testing::Values(TooLongCase{"CommandParameter255", maker<ZVBLECameraCommandRequestSerializer>(), {Bytes(255, 1)}, false},
                      TooLongCase{"CommandParameter256", maker<ZVBLECameraCommandRequestSerializer>(), {Bytes(3), Bytes(256, 1)}, true},
                      // Two header bytes leave 65533 for the message.
                      TooLongCase{"ProtobufPayload65535", maker<ZVBLECameraProtoBufRequestSerializer>(), {Bytes(65533, 1)}, false},
                      TooLongCase{"ProtobufPayload65536", maker<ZVBLECameraProtoBufRequestSerializer>(), {Bytes(65534, 1)}, true},
                      TooLongCase{"QueryPayload65536", maker<ZVBLECameraQueryCapabilityRequestSerializer>(), {Bytes(40000), Bytes(25535)}, true},
                      TooLongCase{"PlainPayload65536", maker<ZVBLECameraRequestSerializer>(), {Bytes(65536, 1)}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The text parameter has 14 characters; with the length byte, the feature and the command that
// makes the 17 bytes expected in the description.
TEST(BLERequestSerializer, DescriptionShowsIdentifiersAndLengthButNeverThePayload) {
  ZVBLECameraProtoBufRequestSerializer serializer;
  auto request = serializer.mutableRequestWithCameraRequest(kTarget, 0x02, 0x05, 0x85,
                                                            {platform::bytesFromString("hunter2-secret")});
  ASSERT_TRUE(request);
  const std::string text = request->description();
  EXPECT_NE(text.find("featureId: 0x02, commandId: 0x05, responseId: 0x85"), std::string::npos) << text;
  EXPECT_NE(text.find("17 bytes"), std::string::npos) << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos) << text;
  // These digits are the ASCII codes of the text's first six letters.
  EXPECT_EQ(text.find("68756E746572"), std::string::npos) << text;  // nor in hexadecimal
}

}  // namespace
