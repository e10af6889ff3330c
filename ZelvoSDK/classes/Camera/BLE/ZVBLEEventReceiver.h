#pragma once
// Listens on one response characteristic for what the camera pushes by itself (update progress,
// preset changes, live-stream state, Bluetooth-classic pairing results) for as long as its user
// wants: reassembles each notification with its response receiver, decodes it with its response
// serializer and hands every event to one callback. It writes nothing, has no time-out and does
// not end after the first event; a failure (notifications refused, a notification error, bad
// framing) ends the listening.
//
// Any thread may call listen and stop: both only queue work on the receiver's own serial queue,
// where all its state lives. Notifications arrive on the main queue and move to that queue;
// events reach the user on the main queue, in the order they were completed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLEResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEResponseReceiver.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Value.h"

class ZVBLEPeripheral;

class ZVBLEEventReceiver final : public ZVBLEResponseReceiverDelegate,
                                 public std::enable_shared_from_this<ZVBLEEventReceiver> {
 public:
  // The event: the decoded ZVBLECameraResponse in the object slot (null when the serializer gave
  // none), or the value's bytes when there is no serializer; null with an error.
  using CompletionBlock = std::function<void(const platform::Value& event, const platform::ErrorPtr& error)>;

  static std::shared_ptr<ZVBLEEventReceiver> create();
  // Without a response receiver every value is one event.
  static std::shared_ptr<ZVBLEEventReceiver> create(std::shared_ptr<ZVBLEPeripheral> peripheral,
                                                    platform::BluetoothUUID service,
                                                    platform::BluetoothUUID characteristic,
                                                    ZVBLEResponseReceiverPtr responseReceiver,
                                                    ZVBLEResponseSerializerPtr responseSerializer);
  ~ZVBLEEventReceiver() override;

  // Listening twice gives the second callback SDK error 8; the first listening goes on.
  void listenForEventsWithCompletionBlock(CompletionBlock completionBlock);
  void stopListeningForEvents();
  // Whether it listens now (waits for the receiver's queue).
  bool isRunning() const;

  void receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) override;
  void receiver(ZVBLEResponseReceiver& receiver, const platform::ErrorPtr& error) override;

 private:
  ZVBLEEventReceiver(std::shared_ptr<ZVBLEPeripheral> peripheral, platform::BluetoothUUID service,
                     platform::BluetoothUUID characteristic, ZVBLEResponseReceiverPtr responseReceiver,
                     ZVBLEResponseSerializerPtr responseSerializer);

  // On the queue.
  void start(CompletionBlock completionBlock);
  void setCompletionBlock(CompletionBlock completionBlock);
  void handleNotification(uint64_t session, std::optional<platform::Bytes> value, const platform::ErrorPtr& error);
  void finishWithData(std::optional<platform::Bytes> data, const platform::ErrorPtr& error);
  void stop();

  const std::shared_ptr<ZVBLEPeripheral> peripheral_;
  const platform::BluetoothUUID service_;
  const platform::BluetoothUUID characteristic_;
  const ZVBLEResponseReceiverPtr receiver_;
  const ZVBLEResponseSerializerPtr responseSerializer_;
  const platform::DispatchQueuePtr queue_;
  // On the queue. Each listening is a session; values of an earlier one are dropped.
  bool running_ = false;
  uint64_t session_ = 0;
  CompletionBlock completionBlock_;
};
