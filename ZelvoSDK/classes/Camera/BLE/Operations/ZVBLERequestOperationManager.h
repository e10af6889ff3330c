#pragma once
// Makes BLE request operations and queues them on an operation queue of its own. Whoever needs
// strict ordering limits the queue to one operation at a time (the command sender does). Any
// thread may call it; the operations' completions run on the main queue.

#include <cstdint>
#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestOperation.h"
#include "platform/dispatch/OperationQueue.h"

class ZVBLECameraRequestSerializer;

class ZVBLERequestOperationManager {
 public:
  using SuccessBlock = ZVBLECameraRequestOperation::SuccessBlock;
  using FailureBlock = ZVBLECameraRequestOperation::FailureBlock;

  static std::shared_ptr<ZVBLERequestOperationManager> manager();

  // An operation with `responseSerializer` (none leaves answers undecoded) and the callbacks;
  // not queued.
  std::shared_ptr<ZVBLECameraRequestOperation> BLERequestOperationWithRequest(ZVBLECameraRequestPtr request,
                                                                              ZVBLEResponseSerializerPtr responseSerializer,
                                                                              SuccessBlock success, FailureBlock failure);
  // Reads the request's characteristics as text; queued at once.
  std::shared_ptr<ZVBLECameraRequestOperation> READ(ZVBLECameraRequestPtr request, SuccessBlock success,
                                                    FailureBlock failure);
  // Writes `parameters` as a command (feature 0, command and response id both `identifier`)
  // without decoding any answer; queued at once. Parameters without a wire form fail the
  // operation with SDK error 10.
  std::shared_ptr<ZVBLECameraRequestOperation> WRITE(const ZVBLECameraRequest& request, uint64_t identifier,
                                                     const std::vector<platform::Bytes>& parameters,
                                                     ZVBLECameraRequestSerializer& requestSerializer,
                                                     SuccessBlock success, FailureBlock failure);
  // Writes a framed request and waits for its answer; queued at once.
  std::shared_ptr<ZVBLECameraRequestOperation> WRITE_NOTIFY(ZVBLECameraRequestPtr request,
                                                            ZVBLEResponseSerializerPtr responseSerializer,
                                                            SuccessBlock success, FailureBlock failure);

  const std::shared_ptr<platform::OperationQueue>& operationQueue() const { return operationQueue_; }

 private:
  ZVBLERequestOperationManager() : operationQueue_(platform::OperationQueue::create("ZVBLERequestOperationManager")) {}

  const std::shared_ptr<platform::OperationQueue> operationQueue_;
};
