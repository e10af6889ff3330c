#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraResponseReceiver.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/ByteReader.h"

namespace {

constexpr uint8_t kContinuationBit = 0x80;
constexpr uint8_t k16BitFormBit = 0x40;
constexpr uint8_t k13BitFormBit = 0x20;
constexpr uint8_t kLengthBits = 0x1F;
constexpr uint16_t k13BitLengthBits = 0x1FFF;
// The highest identifier of a command reply; protobuf features start above it.
constexpr uint8_t kHighestCommandResponseId = 0xEF;

}  // namespace

std::shared_ptr<ZVBLECameraResponseReceiver> ZVBLECameraResponseReceiver::create(uint64_t featureId,
                                                                                uint64_t responseId) {
  return std::shared_ptr<ZVBLECameraResponseReceiver>(new ZVBLECameraResponseReceiver(featureId, responseId));
}

void ZVBLECameraResponseReceiver::appendData(std::optional<platform::ByteView> value) {
  ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelTrace, "expected_size/buffer_size/data_size %" PRIu64 "/%zu/%zu",
        expectedDataLength_, mutableData_.size(), value ? value->size() : size_t{0});
  if (!value) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelError, "invalid data: no value");
    finishWithError(ZVBLEErrors::responseDataInvalid());
    return;
  }
  if (collecting_) {
    // An empty value has no header to read: it breaks the answer like a value without the bit.
    platform::ByteReader reader(*value);
    const auto header = reader.readU8();
    if (!header || (*header & kContinuationBit) == 0) {
      finishWithError(ZVBLEErrors::responseDataInvalid());
      return;
    }
    const platform::ByteView carried = reader.rest();
    mutableData_.insert(mutableData_.end(), carried.begin(), carried.end());
    finishIfComplete();
    return;
  }
  if (value->size() <= 2) {
    // Too short for any answer; nothing is collected, so no delegate hears of it.
    ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelError, "invalid data: length %zu", value->size());
    finishWithError(ZVBLEErrors::responseDataInvalid());
    return;
  }
  startWithValue(*value);
}

void ZVBLECameraResponseReceiver::startWithValue(platform::ByteView value) {
  // The caller has checked that the value is longer than any header.
  platform::ByteReader reader(value);
  const uint8_t b0 = *reader.peekU8();
  mutableData_.clear();
  collecting_ = true;
  if (b0 & k13BitFormBit) {
    expectedDataLength_ = *reader.readU16BE() & k13BitLengthBits;
  } else if (b0 & k16BitFormBit) {
    reader.skip(1);
    expectedDataLength_ = *reader.readU16BE();
  } else if (b0 & kContinuationBit) {
    flush();  // a continuation with no answer in progress
    return;
  } else {
    // One packet carries the whole answer: exactly the announced bytes, or the answer is broken.
    reader.skip(1);
    expectedDataLength_ = b0 & kLengthBits;
    const platform::ByteView carried = reader.rest();
    const platform::ByteView answer = carried.first(std::min<size_t>(carried.size(), expectedDataLength_));
    mutableData_.assign(answer.begin(), answer.end());
    if (!isValidData(mutableData_)) {
      flush();
      return;
    }
    finishWithError(carried.size() >= expectedDataLength_ ? nullptr : ZVBLEErrors::responseDataInvalid());
    return;
  }
  const platform::ByteView carried = reader.rest();
  mutableData_.assign(carried.begin(), carried.end());
  if (!isValidData(mutableData_)) {
    flush();
    return;
  }
  finishIfComplete();
}

void ZVBLECameraResponseReceiver::finishIfComplete() {
  if (mutableData_.size() == expectedDataLength_) {
    finishWithError(nullptr);
  } else if (mutableData_.size() > expectedDataLength_) {
    finishWithError(ZVBLEErrors::responseDataInvalid());
  }
}

void ZVBLECameraResponseReceiver::finishWithError(const platform::ErrorPtr& error) {
  // The delegate may let go of this receiver while it is told.
  auto keepAlive = weak_from_this().lock();
  if (isValidData(mutableData_)) {
    if (auto delegate = delegate_.lock()) {
      if (error) {
        delegate->receiver(*this, error);
      } else {
        delegate->receiverDidFinishLoading(*this);
      }
    }
  }
  flush();
}

void ZVBLECameraResponseReceiver::flush() {
  mutableData_.clear();
  expectedDataLength_ = 0;
  collecting_ = false;
}

bool ZVBLECameraResponseReceiver::isValidData(platform::ByteView data) const {
  platform::ByteReader reader(data);
  const auto first = reader.readU8();
  const auto second = reader.readU8();
  if (!second) return false;
  if (featureId_ != 0) return *first == featureId_ && *second == responseId_;
  return *first == responseId_ || (responseId_ == 0 && *first <= kHighestCommandResponseId);
}

std::string ZVBLECameraResponseReceiver::description() const {
  char text[128];
  std::snprintf(text, sizeof text, "< ZVBLECameraResponseReceiver: %p, featureId: 0x%02" PRIX64 ", responseId: 0x%02" PRIX64
                ", data: %zu bytes>", static_cast<const void*>(this), featureId_, responseId_, mutableData_.size());
  return text;
}
