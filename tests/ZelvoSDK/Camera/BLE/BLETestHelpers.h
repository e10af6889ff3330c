#pragma once
// Small helpers of the BLE protocol tests: a recording receiver delegate, payload builders and
// the SDK error check.

#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEResponseReceiver.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

namespace bletest {

inline bool isSdkError(const platform::ErrorPtr& error, int64_t code) {
  return error && error->is(ZVSDKErrorDomain, code);
}

// Two header bytes (reply id and status, or feature and response id), then the rest.
inline platform::Bytes payload(uint8_t first, uint8_t second, const platform::Bytes& rest) {
  platform::Bytes data{first, second};
  data.insert(data.end(), rest.begin(), rest.end());
  return data;
}

class ReceiverRecorder final : public ZVBLEResponseReceiverDelegate {
 public:
  void receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) override { answers.push_back(receiver.responseData()); }
  void receiver(ZVBLEResponseReceiver&, const platform::ErrorPtr& error) override { failures.push_back(error); }

  std::vector<platform::Bytes> answers;
  std::vector<platform::ErrorPtr> failures;
};

// Feeds every value to the receiver, in order.
inline void feed(ZVBLEResponseReceiver& receiver, const std::vector<platform::Bytes>& values) {
  for (const auto& value : values) receiver.appendData(platform::ByteView(value));
}

}  // namespace bletest
