#pragma once
// Puts one answer of the camera together from the 20-byte values of a response characteristic
// and keeps only the answers meant for it (its feature and response identifiers). Fed by exactly
// one user on one queue, which also receives the delegate calls; it does not lock.
//
// A first packet announces the payload length (1-byte header up to 19 bytes, 13-bit form with a
// 2-byte header, 16-bit form with a 3-byte header); continuation packets start with 0x80. An
// answer is complete when exactly the announced length has arrived, which is tested after every
// packet, the first included. More bytes than announced, a short one-packet answer, a value
// without the continuation bit while collecting and an empty value while collecting all fail the
// answer with SDK error 9; the delegate hears of it only when the collected part was meant for
// this receiver.

#include <cstdint>
#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEResponseReceiver.h"

class ZVBLECameraResponseReceiver final : public ZVBLEResponseReceiver,
                                          public std::enable_shared_from_this<ZVBLECameraResponseReceiver> {
 public:
  // Feature 0 and response 0 take any command reply whose identifier is below 0xF0.
  static std::shared_ptr<ZVBLECameraResponseReceiver> create(uint64_t featureId = 0, uint64_t responseId = 0);

  void appendData(std::optional<platform::ByteView> value) override;
  using ZVBLEResponseReceiver::appendData;
  void flush() override;
  platform::Bytes responseData() const override { return mutableData_; }

  std::shared_ptr<ZVBLEResponseReceiverDelegate> delegate() const override { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<ZVBLEResponseReceiverDelegate> delegate) override { delegate_ = std::move(delegate); }

  // Set by the user before the first value arrives.
  uint64_t featureId() const { return featureId_; }
  void setFeatureId(uint64_t featureId) { featureId_ = featureId; }
  uint64_t responseId() const { return responseId_; }
  void setResponseId(uint64_t responseId) { responseId_ = responseId; }

  bool isCollecting() const { return collecting_; }
  uint64_t expectedDataLength() const { return expectedDataLength_; }

  // The identifier filter over a collected payload: [feature][response id] … when featureId is
  // set; otherwise [response id] …, or any identifier up to 0xEF when responseId is 0 too.
  bool isValidData(platform::ByteView data) const;

  // Identifiers and the collected length; never the collected bytes, which may be secrets.
  std::string description() const;

 private:
  ZVBLECameraResponseReceiver(uint64_t featureId, uint64_t responseId) : featureId_(featureId), responseId_(responseId) {}

  void startWithValue(platform::ByteView value);
  // Completes the answer when exactly the announced length is there, fails it when more is.
  void finishIfComplete();
  void finishWithError(const platform::ErrorPtr& error);

  std::weak_ptr<ZVBLEResponseReceiverDelegate> delegate_;
  uint64_t featureId_;
  uint64_t responseId_;
  bool collecting_ = false;
  platform::Bytes mutableData_;
  uint64_t expectedDataLength_ = 0;
};
