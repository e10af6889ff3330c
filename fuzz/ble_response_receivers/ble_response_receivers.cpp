// Both BLE response receivers fed the values of a response characteristic.
// Input: [mode][feature id][response id] then values, each [length][bytes] (a length of 0xFF is
// a notification without a value; other lengths above 32 wrap).
// Mode 0 feeds the values as they come. Mode 1 frames the rest of the input as a request would
// be framed, cuts it into packets and feeds those: the framed receiver must then hand back
// exactly that payload, once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/BLEPacket.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraLegacyResponseReceiver.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraResponseReceiver.h"
#include "fuzz/support/FuzzCheck.h"
#include "platform/foundation/ByteReader.h"

namespace {

constexpr uint8_t kNoValue = 0xFF;
constexpr size_t kLongestValue = 32;

struct Counter final : ZVBLEResponseReceiverDelegate {
  size_t finished = 0;
  size_t failed = 0;
  platform::Bytes last;
  void receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) override {
    ++finished;
    last = receiver.responseData();
  }
  void receiver(ZVBLEResponseReceiver&, const platform::ErrorPtr& error) override {
    FUZZ_CHECK(error != nullptr);
    ++failed;
  }
};

void feedValues(platform::ByteReader& input, uint8_t feature, uint8_t response) {
  auto framed = ZVBLECameraResponseReceiver::create(feature, response);
  auto legacy = ZVBLECameraLegacyResponseReceiver::create();
  auto framedCounter = std::make_shared<Counter>();
  auto legacyCounter = std::make_shared<Counter>();
  framed->setDelegate(framedCounter);
  legacy->setDelegate(legacyCounter);
  size_t values = 0;
  while (auto length = input.readU8()) {
    std::optional<platform::ByteView> value;
    if (*length != kNoValue) value = input.readBytes(std::min<size_t>(*length % (kLongestValue + 1), input.remaining()));
    framed->appendData(value);
    legacy->appendData(value);
    ++values;
    // The unframed receiver answers every value with that value.
    FUZZ_CHECK(legacyCounter->finished == values);
    FUZZ_CHECK(legacyCounter->last == (value ? platform::Bytes(value->begin(), value->end()) : platform::Bytes()));
    // An answer is never longer than announced, and never passes the identifier filter wrongly.
    if (framed->isCollecting()) FUZZ_CHECK(framed->responseData().size() < framed->expectedDataLength());
    if (framedCounter->finished > 0) FUZZ_CHECK(framed->isValidData(framedCounter->last));
  }
  (void)framed->description();
}

void roundTrip(platform::ByteView payload) {
  if (payload.size() < 2 || payload.size() > ZVBLECameraRequestSerializer::kMaximumPayloadLength) return;
  ZVBLECameraRequestSerializer serializer;
  const platform::Bytes stream = serializer.encodeData(payload);
  // The receiver's filter: [feature][response] for a protobuf answer, [response] otherwise.
  const uint8_t feature = payload[0] > 0xEF ? payload[0] : 0;
  const uint8_t response = feature ? payload[1] : payload[0];
  auto receiver = ZVBLECameraResponseReceiver::create(feature, response);
  auto counter = std::make_shared<Counter>();
  receiver->setDelegate(counter);
  for (platform::ByteView packet : blePackets(stream)) receiver->appendData(std::optional<platform::ByteView>(packet));
  FUZZ_CHECK(counter->failed == 0);
  FUZZ_CHECK(counter->finished == 1);
  FUZZ_CHECK(counter->last == platform::Bytes(payload.begin(), payload.end()));
  FUZZ_CHECK(!receiver->isCollecting());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::ByteReader input(platform::ByteView(data, size));
  const uint8_t mode = input.readU8().value_or(0);
  const uint8_t feature = input.readU8().value_or(0);
  const uint8_t response = input.readU8().value_or(0);
  if (mode & 1) {
    roundTrip(input.rest());
  } else {
    feedValues(input, feature, response);
  }
  return 0;
}
