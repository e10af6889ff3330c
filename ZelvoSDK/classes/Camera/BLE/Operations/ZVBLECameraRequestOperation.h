#pragma once
// One exchange with the camera as an asynchronous operation of an operation queue, so that the
// requests to one camera run strictly one after the other. This base class reads one or several
// characteristics, or writes a value and takes the first notification as the answer;
// ZVBLECameraCommandRequestOperation writes a framed request and waits for its reassembled answer.
//
// The queue starts the operation on a worker thread; all of its logic then runs on the main
// queue, where the peripheral's callbacks arrive. The completion runs exactly once, on the main
// queue, dispatched before the operation finishes, so the next operation of a one-at-a-time
// queue starts only after it. An operation cancelled while queued, or while no response timer
// runs, finishes at once with SDK error 6; setters are for before the operation is queued.

#include <functional>
#include <memory>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestExchange.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLEResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraResponseReceiver.h"
#include "platform/dispatch/Operation.h"
#include "platform/foundation/OnceCallback.h"
#include "platform/foundation/Value.h"

class ZVBLECameraMutableRequest;

class ZVBLECameraRequestOperation : public platform::Operation, public ZVBLEResponseReceiverDelegate {
 public:
  using SuccessBlock = std::function<void(const std::shared_ptr<ZVBLECameraRequestOperation>& operation,
                                          const platform::Value& responseObject)>;
  using FailureBlock = std::function<void(const std::shared_ptr<ZVBLECameraRequestOperation>& operation,
                                          const platform::ErrorPtr& error)>;

  // The response receiver takes a mutable request's feature and response identifiers.
  static std::shared_ptr<ZVBLECameraRequestOperation> create(ZVBLECameraRequestPtr request);
  ~ZVBLECameraRequestOperation() override;

  bool isAsynchronous() const override { return true; }
  void cancel() override;

  void setCompletionBlockWithSuccess(SuccessBlock success, FailureBlock failure);

  const ZVBLECameraRequestPtr& request() const { return request_; }
  // Default: a base ZVBLECameraResponseSerializer. Null leaves the answer's bytes undecoded.
  const ZVBLEResponseSerializerPtr& responseSerializer() const { return responseSerializer_; }
  void setResponseSerializer(ZVBLEResponseSerializerPtr serializer) { responseSerializer_ = std::move(serializer); }
  const std::shared_ptr<ZVBLECameraResponseReceiver>& responseReceiver() const { return responseReceiver_; }

  // What the completion reports; read them on the main queue.
  const platform::ErrorPtr& error() const { return error_; }
  const platform::Value& responseObject() const { return responseObject_; }

  // ZVBLEResponseReceiverDelegate: the base exchange does not reassemble.
  void receiverDidFinishLoading(ZVBLEResponseReceiver&) override {}
  void receiver(ZVBLEResponseReceiver&, const platform::ErrorPtr&) override {}

  // The response time-out after the last sign of life on the link.
  static constexpr double kResponseTimeout = 5.0;

 protected:
  explicit ZVBLECameraRequestOperation(ZVBLECameraRequestPtr request);

  template <class Op>
  static std::shared_ptr<Op> make(std::shared_ptr<Op> operation) {
    operation->responseReceiver_->setDelegate(std::weak_ptr<ZVBLEResponseReceiverDelegate>(operation));
    return operation;
  }

  // Hops to the main queue, where the exchange runs.
  void main() final;
  virtual void startExchange();

  std::shared_ptr<ZVBLECameraRequestOperation> self() {
    return std::static_pointer_cast<ZVBLECameraRequestOperation>(shared_from_this());
  }
  std::weak_ptr<ZVBLECameraRequestOperation> weakSelf() { return self(); }
  // The name this operation observes notifications under.
  std::weak_ptr<const void> observerObject() { return weak_from_this(); }
  const ZVBLECameraMutableRequest* mutableRequest() const;

  // Whether the result has been delivered: every later callback is then ignored.
  bool hasEnded() const { return ended_; }
  // The one way out: stops the timer, removes the notification observer, delivers the result
  // and finishes. A second call does nothing.
  void endWithResult(platform::ErrorPtr error, platform::Value responseObject = {});

  // Writes the request and waits through one ZVBLERequestExchange, which lives until the end.
  void runExchange(std::shared_ptr<const ZVBLECameraMutableRequest> request, double timeout, std::string logPrefix,
                   ZVBLERequestExchange::Handlers handlers, ZVBLERequestExchange::Writing writing);

 private:
  // Whether a response timer still covers an answer: a cancelled operation then waits for it.
  bool isWaitingForAnswer() const { return exchange_ && exchange_->isTimerRunning(); }
  // Lets go of the link at the end: the notification observer, any timer.
  void releaseLink();
  void readCharacteristics();
  // Without a response characteristic the write's acknowledgement is the answer; with one, the
  // first notification is, taken as it came. No response timer.
  void writeAndTakeFirstNotification(std::shared_ptr<const ZVBLECameraMutableRequest> request);
  // Ends a cancelled operation that no response timer keeps waiting.
  void endIfCancelledWhileIdle();

  using Delivery = platform::OnceCallback<void(const std::shared_ptr<ZVBLECameraRequestOperation>& operation,
                                               const platform::ErrorPtr& error, const platform::Value& result)>;
  // The success and failure blocks as one delivery (empty without either), taken from the setters.
  Delivery takeDelivery();

  const ZVBLECameraRequestPtr request_;
  ZVBLEResponseSerializerPtr responseSerializer_;
  const std::shared_ptr<ZVBLECameraResponseReceiver> responseReceiver_;
  platform::ErrorPtr error_;
  platform::Value responseObject_;
  SuccessBlock success_;
  FailureBlock failure_;
  // Armed when the exchange starts: from then on the result is delivered exactly once.
  Delivery delivery_;
  bool ended_ = false;
  std::shared_ptr<ZVBLERequestExchange> exchange_;
  // Set while the exchange runs: the operation outlives a queue released under it, so its
  // completion still runs.
  std::shared_ptr<ZVBLECameraRequestOperation> keepAlive_;
};
