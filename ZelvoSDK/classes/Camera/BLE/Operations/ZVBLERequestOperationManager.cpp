/*
 * Builds request operations, sets their serializer and callbacks, and queues them. READ and WRITE
 * use the base operation, WRITE_NOTIFY the command form that reassembles a framed answer.
 * Everything is set before addOperation(), because the queue may start an operation on a worker
 * thread straight away; the operation returned by these three is for watching or cancelling, no
 * longer for setting up.
 */
#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestOperationManager.h"

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraCommandRequestOperation.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraStringResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"

// Not a shared instance: each call makes a manager with its own queue, so operations of two
// managers are not ordered against each other.
std::shared_ptr<ZVBLERequestOperationManager> ZVBLERequestOperationManager::manager() {
  return std::shared_ptr<ZVBLERequestOperationManager>(new ZVBLERequestOperationManager());
}

std::shared_ptr<ZVBLECameraRequestOperation> ZVBLERequestOperationManager::BLERequestOperationWithRequest(
    ZVBLECameraRequestPtr request, ZVBLEResponseSerializerPtr responseSerializer, SuccessBlock success,
    FailureBlock failure) {
  auto operation = ZVBLECameraRequestOperation::create(std::move(request));
  operation->setResponseSerializer(std::move(responseSerializer));
  operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure));
  return operation;
}

std::shared_ptr<ZVBLECameraRequestOperation> ZVBLERequestOperationManager::READ(ZVBLECameraRequestPtr request,
                                                                                SuccessBlock success,
                                                                                FailureBlock failure) {
  auto operation = BLERequestOperationWithRequest(std::move(request), std::make_shared<ZVBLECameraStringResponseSerializer>(),
                                                  std::move(success), std::move(failure));
  operationQueue_->addOperation(operation);
  return operation;
}

std::shared_ptr<ZVBLECameraRequestOperation> ZVBLERequestOperationManager::WRITE(
    const ZVBLECameraRequest& request, uint64_t identifier, const std::vector<platform::Bytes>& parameters,
    ZVBLECameraRequestSerializer& requestSerializer, SuccessBlock success, FailureBlock failure) {
  // A request that cannot be built leaves the operation without one: it fails when it starts.
  ZVBLECameraRequestPtr built =
      requestSerializer.mutableRequestWithCameraRequest(request, 0, identifier, identifier, parameters);
  // The null serializer replaces the default one the operation was created with. An identifier of
  // 7 gives feature 0, command 7 and response id 7.
  auto operation = BLERequestOperationWithRequest(std::move(built), nullptr, std::move(success), std::move(failure));
  operationQueue_->addOperation(operation);
  return operation;
}

std::shared_ptr<ZVBLECameraRequestOperation> ZVBLERequestOperationManager::WRITE_NOTIFY(
    ZVBLECameraRequestPtr request, ZVBLEResponseSerializerPtr responseSerializer, SuccessBlock success,
    FailureBlock failure) {
  // BLERequestOperationWithRequest() makes the base operation, which takes the first notification
  // as it comes, so the command form is created and set up here instead.
  std::shared_ptr<ZVBLECameraRequestOperation> operation = ZVBLECameraCommandRequestOperation::create(std::move(request));
  operation->setResponseSerializer(std::move(responseSerializer));
  operation->setCompletionBlockWithSuccess(std::move(success), std::move(failure));
  operationQueue_->addOperation(operation);
  return operation;
}
