#pragma once
// A receiver for characteristics without framing: every value is one whole answer, handed to
// the delegate at once, with no header and no identifier check. One user, one queue; no lock.

#include <memory>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEResponseReceiver.h"

class ZVBLECameraLegacyResponseReceiver final : public ZVBLEResponseReceiver,
                                                public std::enable_shared_from_this<ZVBLECameraLegacyResponseReceiver> {
 public:
  static std::shared_ptr<ZVBLECameraLegacyResponseReceiver> create();

  // A missing value counts as an empty one.
  void appendData(std::optional<platform::ByteView> value) override;
  using ZVBLEResponseReceiver::appendData;
  void flush() override { responseData_.clear(); }
  platform::Bytes responseData() const override { return responseData_; }

  std::shared_ptr<ZVBLEResponseReceiverDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZVBLEResponseReceiverDelegate> delegate) override { delegate_ = std::move(delegate); }

 private:
  ZVBLECameraLegacyResponseReceiver() = default;

  std::weak_ptr<ZVBLEResponseReceiverDelegate> delegate_;
  platform::Bytes responseData_;
};
