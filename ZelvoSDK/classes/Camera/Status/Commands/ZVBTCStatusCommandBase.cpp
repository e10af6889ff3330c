/*
 * Keeps one event receiver per command and passes the error of each event, null for success, to
 * whatever completion block is set at that moment. Registering makes the receiver if there is none
 * and starts it; unregistering takes it out and stops it. The block and the receiver are guarded
 * by one mutex, which is not held while either is called.
 */
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVBTCStatusCommandBase.h"

#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraResponseReceiver.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"

ZVBTCStatusCommandBase::~ZVBTCStatusCommandBase() {
  if (eventReceiver_) eventReceiver_->stopListeningForEvents();
}

ZVBTCStatusCommandBase::CompletionBlock ZVBTCStatusCommandBase::completionBlock() const {
  std::lock_guard lock(mutex_);
  return completionBlock_;
}

void ZVBTCStatusCommandBase::setCompletionBlock(CompletionBlock completionBlock) {
  std::lock_guard lock(mutex_);
  completionBlock_ = std::move(completionBlock);
}

std::shared_ptr<ZVBLEEventReceiver> ZVBTCStatusCommandBase::eventReceiver() const {
  std::lock_guard lock(mutex_);
  return eventReceiver_;
}

void ZVBTCStatusCommandBase::registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  if (!statusUpdater) return;
  std::shared_ptr<ZVBLEEventReceiver> receiver;
  {
    std::lock_guard lock(mutex_);
    // A receiver that listens already answers the second listening with "Already listening".
    if (!eventReceiver_) {
      // The receiver stays bound to the peripheral it was made with, so changing to another
      // updater means unregistering first.
      eventReceiver_ = ZVBLEEventReceiver::create(
          statusUpdater->peripheral(), ZVBLECommandSender::networkManagementServiceUUID(),
          ZVBLECommandSender::networkManagementResponseUUID(),
          ZVBLECameraResponseReceiver::create(kWirelessManagementFeatureId, actionId_), responseSerializer_);
    }
    receiver = eventReceiver_;
  }
  // The command owns the receiver; a strong pointer in its handler would keep both alive and the
  // destructor would not run.
  std::weak_ptr<ZVBTCStatusCommandBase> weak = shared_from_this();
  receiver->listenForEventsWithCompletionBlock([weak](const platform::Value&, const platform::ErrorPtr& error) {
    const auto self = weak.lock();
    if (!self) return;
    if (const auto block = self->completionBlock()) block(self, error);
  });
}

void ZVBTCStatusCommandBase::unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>&) {
  std::shared_ptr<ZVBLEEventReceiver> receiver;
  {
    std::lock_guard lock(mutex_);
    receiver = std::move(eventReceiver_);
  }
  if (receiver) receiver->stopListeningForEvents();
}
