/*
 * Runs each listening as a numbered session on queue_. start() installs the callback, sets
 * running_, takes the next session number and registers with the peripheral, whose blocks tag
 * whatever they bring with that number. From handleNotification() a value goes either through the
 * response receiver, which answers through the delegate methods, or straight on; both ways meet in
 * finishWithData(), which reports, ends the listening on an error and empties the receiver. stop()
 * undoes start() by removing the observer and dropping the callback.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEEventReceiver.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLEErrors.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "platform/dispatch/QueueCheck.h"

using platform::ErrorPtr;
using platform::Value;

std::shared_ptr<ZVBLEEventReceiver> ZVBLEEventReceiver::create() {
  return create(nullptr, platform::BluetoothUUID(), platform::BluetoothUUID(), nullptr, nullptr);
}

std::shared_ptr<ZVBLEEventReceiver> ZVBLEEventReceiver::create(std::shared_ptr<ZVBLEPeripheral> peripheral,
                                                               platform::BluetoothUUID service,
                                                               platform::BluetoothUUID characteristic,
                                                               ZVBLEResponseReceiverPtr responseReceiver,
                                                               ZVBLEResponseSerializerPtr responseSerializer) {
  std::shared_ptr<ZVBLEEventReceiver> receiver(new ZVBLEEventReceiver(std::move(peripheral), std::move(service),
                                                                      std::move(characteristic),
                                                                      std::move(responseReceiver),
                                                                      std::move(responseSerializer)));
  // Set here and not in the constructor, because a weak pointer to this object exists only once a
  // shared_ptr owns it. It is weak since this object owns the response receiver, and a strong
  // pointer back would keep both alive.
  if (receiver->receiver_) receiver->receiver_->setDelegate(std::weak_ptr<ZVBLEResponseReceiverDelegate>(receiver));
  return receiver;
}

ZVBLEEventReceiver::ZVBLEEventReceiver(std::shared_ptr<ZVBLEPeripheral> peripheral, platform::BluetoothUUID service,
                                       platform::BluetoothUUID characteristic, ZVBLEResponseReceiverPtr responseReceiver,
                                       ZVBLEResponseSerializerPtr responseSerializer)
    : peripheral_(std::move(peripheral)),
      service_(std::move(service)),
      characteristic_(std::move(characteristic)),
      receiver_(std::move(responseReceiver)),
      responseSerializer_(std::move(responseSerializer)),
      queue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.ble.event-receiver")) {}

ZVBLEEventReceiver::~ZVBLEEventReceiver() {
  // A released observer's registration is still named by its expired weak pointer.
  if (running_ && peripheral_) peripheral_->removeObserverForCharacteristicUUID(characteristic_, service_, weak_from_this());
}

void ZVBLEEventReceiver::listenForEventsWithCompletionBlock(CompletionBlock completionBlock) {
  queue_->async([self = shared_from_this(), completionBlock = std::move(completionBlock)]() mutable {
    self->start(std::move(completionBlock));
  });
}

void ZVBLEEventReceiver::stopListeningForEvents() {
  queue_->async([self = shared_from_this()] {
    if (self->running_) self->stop();
  });
}

bool ZVBLEEventReceiver::isRunning() const {
  bool running = false;
  // Must not be called from a block on queue_: waiting on the serial queue from inside itself
  // would never end.
  queue_->sync([&] { running = running_; });
  return running;
}

void ZVBLEEventReceiver::setCompletionBlock(CompletionBlock completionBlock) {
  ZV_DCHECK_ON(queue_);
  // An empty callback stays empty so that finishWithData() can skip it; wrapped, it would look
  // callable and throw when the main queue ran it.
  if (!completionBlock) {
    completionBlock_ = nullptr;
    return;
  }
  completionBlock_ = [completionBlock = std::move(completionBlock)](const Value& event, const ErrorPtr& error) {
    platform::DispatchQueue::main()->async([completionBlock, event, error] { completionBlock(event, error); });
  };
}

void ZVBLEEventReceiver::start(CompletionBlock completionBlock) {
  ZV_DCHECK_ON(queue_);
  // Checked before setCompletionBlock(), so a refused call leaves the first listener's callback in
  // place.
  if (running_) {
    if (completionBlock) {
      platform::DispatchQueue::main()->async(
          [completionBlock = std::move(completionBlock)] { completionBlock(Value(), ZVBLEErrors::alreadyListening()); });
    }
    return;
  }
  setCompletionBlock(std::move(completionBlock));
  // Set before the peripheral check, because finishWithData() reports nothing while running_ is
  // false and the missing-peripheral error would be lost.
  running_ = true;
  // Example: the first listening is session 1 and a restart is session 2; a value still tagged 1
  // fails the comparison in handleNotification() although running_ is true again.
  const uint64_t session = ++session_;
  if (!peripheral_) {
    finishWithData(std::nullopt, ZVBLEErrors::invalidPeripheral());
    return;
  }
  std::weak_ptr<ZVBLEEventReceiver> weak = weak_from_this();
  peripheral_->observeNotificationForCharacteristicUUID(
      characteristic_, service_, weak_from_this(),
      [weak, session](std::optional<platform::Bytes> value, ErrorPtr error) {
        // The peripheral's blocks hold the receiver weakly, so being observed does not keep it
        // alive.
        auto self = weak.lock();
        if (!self) return;
        self->queue_->async([self, session, value = std::move(value), error]() mutable {
          self->handleNotification(session, std::move(value), error);
        });
      },
      [weak, session](ErrorPtr error) {
        auto self = weak.lock();
        if (!self || !error) return;
        self->queue_->async([self, session, error] {
          // finishWithData() checks running_ itself, so an error that comes after a stop is not
          // reported even when no new session has begun.
          if (session == self->session_) self->finishWithData(std::nullopt, error);
        });
      });
}

void ZVBLEEventReceiver::handleNotification(uint64_t session, std::optional<platform::Bytes> value,
                                            const ErrorPtr& error) {
  ZV_DCHECK_ON(queue_);
  // A value that was on its way when an earlier listening stopped belongs to no event.
  if (!running_ || session != session_) {
    if (receiver_) receiver_->flush();
    return;
  }
  if (error) {
    finishWithData(std::nullopt, error);
  } else if (receiver_) {
    receiver_->appendData(value);
  } else {
    finishWithData(std::move(value), nullptr);
  }
}

void ZVBLEEventReceiver::receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) {
  finishWithData(receiver.responseData(), nullptr);
}

void ZVBLEEventReceiver::receiver(ZVBLEResponseReceiver&, const ErrorPtr& error) { finishWithData(std::nullopt, error); }

void ZVBLEEventReceiver::finishWithData(std::optional<platform::Bytes> data, const ErrorPtr& error) {
  ZV_DCHECK_ON(queue_);
  if (running_ && completionBlock_) {
    if (error) {
      completionBlock_(Value(), error);
    } else if (responseSerializer_) {
      ErrorPtr serializerError;
      // Absent data is decoded as an empty view; otherwise the view borrows from data, which lives
      // until this method returns.
      auto response = responseSerializer_->responseObjectWithData(data ? platform::ByteView(*data) : platform::ByteView(),
                                                                  &serializerError);
      // A serializer error is reported with the event; only a link or framing error ends listening.
      completionBlock_(Value::object(response), serializerError);
    } else {
      completionBlock_(data ? Value(std::move(*data)) : Value(), nullptr);
    }
  }
  // Stopping comes after the report because stop() clears completionBlock_; the other way round
  // the error would reach nobody.
  if (error && running_) stop();
  // A half-collected notification never leaks into the next event.
  if (receiver_) receiver_->flush();
}

// session_ stays as it is: running_ alone turns away late values until start() takes the next
// number. An event already queued for the main queue is still delivered, since it carries its own
// copy of the callback.
void ZVBLEEventReceiver::stop() {
  ZV_DCHECK_ON(queue_);
  running_ = false;
  if (peripheral_) peripheral_->removeObserverForCharacteristicUUID(characteristic_, service_, weak_from_this());
  completionBlock_ = nullptr;
  if (receiver_) receiver_->flush();
}
