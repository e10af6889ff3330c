#pragma once
// Turns the values of one response characteristic, fed one by one, into whole answers for its
// delegate. A receiver has exactly one user, which feeds it on one queue; it does not lock.

#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEResponseReceiverDelegate.h"
#include "platform/foundation/Bytes.h"

class ZVBLEResponseReceiver {
 public:
  virtual ~ZVBLEResponseReceiver() = default;

  // One received value; none stands for a notification that carried no value.
  virtual void appendData(std::optional<platform::ByteView> value) = 0;
  void appendData(const std::optional<platform::Bytes>& value) {
    appendData(value ? std::optional<platform::ByteView>(*value) : std::nullopt);
  }
  // Drops whatever has been collected so far.
  virtual void flush() = 0;
  // The answer collected so far (the whole answer while the delegate is being told).
  virtual platform::Bytes responseData() const = 0;

  virtual std::shared_ptr<ZVBLEResponseReceiverDelegate> delegate() const = 0;
  virtual void setDelegate(std::weak_ptr<ZVBLEResponseReceiverDelegate> delegate) = 0;
};

using ZVBLEResponseReceiverPtr = std::shared_ptr<ZVBLEResponseReceiver>;
