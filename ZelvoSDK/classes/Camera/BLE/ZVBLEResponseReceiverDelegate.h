#pragma once
// Hears when a response receiver has put one answer together, or has given up on it. Called
// synchronously from the receiver's appendData(), on the queue of the receiver's one user; the
// delegate reads responseData() during the call, because the receiver flushes right after.

#include "platform/foundation/Error.h"

class ZVBLEResponseReceiver;

class ZVBLEResponseReceiverDelegate {
 public:
  virtual ~ZVBLEResponseReceiverDelegate() = default;

  virtual void receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) = 0;
  virtual void receiver(ZVBLEResponseReceiver& receiver, const platform::ErrorPtr& didFailWithError) = 0;
};
