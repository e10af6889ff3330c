#pragma once
// One BLE request whose answer may come as several responses over time (a network scan, a
// connect that reports progress): writes the framed request packet by packet, offers every
// notification of the response characteristic to each of its response receivers, decodes each
// completed response and hands it to the update callback, and keeps listening until its user
// calls stop(), an error ends it, or `timeout` seconds pass without a sign of life on the link.
// Run as one operation of a queue through ZVAsyncOperation.
//
// runWithCompletion() and cancel() may come from any thread; the task's work and every state
// change happen on the main queue. The update and failure callbacks are dispatched to the main
// queue; the completion runs inside stop(). A cancelled task that had not stopped yet reports SDK
// error 6 to its failure callback, and a request it cannot run (not built, no peripheral, no
// characteristics) fails at once with SDK error 10 or 8, so its user always hears of the end.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestExchange.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLEResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEResponseReceiver.h"
#include "ZelvoSDK/classes/Utilities/ZVAsyncTask.h"

class ZVBLECameraMutableRequest;

class ZVBLECameraRequestAsyncTask : public ZVAsyncTask, public ZVBLEResponseReceiverDelegate {
 public:
  using UpdateBlock = std::function<void(const std::shared_ptr<ZVBLECameraRequestAsyncTask>& task,
                                         const ZVBLECameraResponsePtr& response)>;
  using FailureBlock = std::function<void(const std::shared_ptr<ZVBLECameraRequestAsyncTask>& task,
                                          const platform::ErrorPtr& error)>;

  static constexpr double kDefaultTimeout = 5.0;

  // Becomes the delegate of every receiver; their identifiers are the caller's to set.
  static std::shared_ptr<ZVBLECameraRequestAsyncTask> create(ZVBLECameraRequestPtr request,
                                                              std::vector<ZVBLEResponseReceiverPtr> responseReceivers);

  // Set before running. Default serializer: a ZVBLECameraProtoBufResponseSerializer.
  void setUpdateBlock(UpdateBlock block);
  void setFailureBlock(FailureBlock block);
  const ZVBLEResponseSerializerPtr& responseSerializer() const { return responseSerializer_; }
  void setResponseSerializer(ZVBLEResponseSerializerPtr serializer) { responseSerializer_ = std::move(serializer); }
  double timeout() const { return timeout_; }
  void setTimeout(double seconds) { timeout_ = seconds; }

  const ZVBLECameraRequestPtr& request() const { return request_; }
  const std::vector<ZVBLEResponseReceiverPtr>& responseReceivers() const { return responseReceivers_; }
  bool isCancelled() const { return cancelled_.load(); }

  void runWithCompletion(ZVAsyncTaskCompletion completion) override;
  void cancel() override;
  // Ends the task: on the main queue, usually from the update callback once it has the response
  // it wanted. A second call only repeats the clearing.
  void stop();

  void receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) override;
  void receiver(ZVBLEResponseReceiver& receiver, const platform::ErrorPtr& error) override;

 protected:
  ZVBLECameraRequestAsyncTask(ZVBLECameraRequestPtr request, std::vector<ZVBLEResponseReceiverPtr> responseReceivers);

  // On the main queue.
  virtual void run(ZVAsyncTaskCompletion completion);

 private:
  std::shared_ptr<ZVBLECameraRequestAsyncTask> self() {
    return std::static_pointer_cast<ZVBLECameraRequestAsyncTask>(shared_from_this());
  }
  std::weak_ptr<ZVBLECameraRequestAsyncTask> weakSelf() { return self(); }
  const ZVBLECameraMutableRequest* mutableRequest() const;
  std::string logPrefix() const;

  void receive(const std::optional<platform::Bytes>& value);
  void fail(const platform::ErrorPtr& error);

  const ZVBLECameraRequestPtr request_;
  const std::vector<ZVBLEResponseReceiverPtr> responseReceivers_;
  ZVBLEResponseSerializerPtr responseSerializer_;
  double timeout_ = kDefaultTimeout;
  std::atomic<bool> cancelled_{false};
  // On the main queue.
  bool stopped_ = false;
  UpdateBlock updateBlock_;
  FailureBlock failureBlock_;
  ZVAsyncTaskCompletion completion_;
  std::shared_ptr<ZVBLERequestExchange> exchange_;
  // Set while running: the task outlives an operation or queue released under it, so its user
  // still hears of the end.
  std::shared_ptr<ZVBLECameraRequestAsyncTask> keepAlive_;
};
