#pragma once
// The transport of every BLE command: switches notifications on for the response
// characteristic, writes the framed request packet by packet, feeds every notification to the
// response receiver and decodes the reassembled answer with the response serializer. The answer
// must come within 5.0 s of the last sign of life on the link (a successful packet write, or any
// notification on the response characteristic), or the request fails with SDK error 3.
// Threading as ZVBLECameraRequestOperation: started by the queue, run on the main queue.
//
// A request that is not a ZVBLECameraMutableRequest, or lacks a response characteristic or a
// characteristic to write, ends at once with SDK error 10. A payload that no first packet can
// announce is never built (the serializers refuse it), so an empty stream here is written as
// one empty value like any other.

#include <memory>
#include <string>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestOperation.h"

class ZVBLECameraCommandRequestOperation final : public ZVBLECameraRequestOperation {
 public:
  static std::shared_ptr<ZVBLECameraCommandRequestOperation> create(ZVBLECameraRequestPtr request);

  void receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) override;
  void receiver(ZVBLEResponseReceiver& receiver, const platform::ErrorPtr& error) override;

 protected:
  using ZVBLECameraRequestOperation::ZVBLECameraRequestOperation;
  void startExchange() override;

 private:
  // "(0xFF|0xCC|0xRR)": feature, command and response identifiers.
  std::string logPrefix() const;
};
