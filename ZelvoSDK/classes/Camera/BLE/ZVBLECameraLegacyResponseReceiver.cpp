/*
 * Treats each incoming value as a complete answer: stores it, then tells the delegate.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraLegacyResponseReceiver.h"

std::shared_ptr<ZVBLECameraLegacyResponseReceiver> ZVBLECameraLegacyResponseReceiver::create() {
  return std::shared_ptr<ZVBLECameraLegacyResponseReceiver>(new ZVBLECameraLegacyResponseReceiver());
}

void ZVBLECameraLegacyResponseReceiver::appendData(std::optional<platform::ByteView> value) {
  // The delegate may drop the last reference to this receiver during the callback; this one keeps
  // it alive until the call returns.
  auto keepAlive = weak_from_this().lock();
  if (value) {
    responseData_.assign(value->begin(), value->end());
  } else {
    responseData_.clear();
  }
  if (auto delegate = delegate_.lock()) delegate->receiverDidFinishLoading(*this);
}
