#pragma once
// A response receiver's delegate that records every answer and failure it hears of.

#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEResponseReceiver.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"

namespace bletest {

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
