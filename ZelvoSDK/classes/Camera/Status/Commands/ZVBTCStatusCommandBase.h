#pragma once
// What the two Bluetooth-classic status commands share: over BLE only, they listen on the
// network-management response characteristic for the camera's outcome notifications of one kind
// (feature 3, one action id) and hand each outcome to the completion block, with no error when
// the camera reports success. They change no status or settings of the camera.
//
// Threads: registration runs on the BLE updater's commands queue. The completion block runs on
// the main queue, where the event receiver delivers its events; a decoding error does not end the
// listening, a link failure does, after its error has been delivered.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLEResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEEventReceiver.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommandBase.h"

class ZVBTCStatusCommandBase : public ZVStatusCommandBase, public std::enable_shared_from_this<ZVBTCStatusCommandBase> {
 public:
  using CompletionBlock =
      std::function<void(const std::shared_ptr<ZVBTCStatusCommandBase>& statusCommand, const platform::ErrorPtr& error)>;

  // The feature of the wireless-management notifications.
  static constexpr uint64_t kWirelessManagementFeatureId = 0x03;

  ~ZVBTCStatusCommandBase() override;

  CompletionBlock completionBlock() const;
  void setCompletionBlock(CompletionBlock completionBlock);
  std::shared_ptr<ZVBLEEventReceiver> eventReceiver() const;

  // Starts listening on the updater's peripheral. While listening already, the block gets SDK
  // error 8 "Already listening for an event." once and the listening goes on.
  void registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;
  void unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;

 protected:
  ZVBTCStatusCommandBase(uint64_t actionId, ZVBLEResponseSerializerPtr responseSerializer)
      : actionId_(actionId), responseSerializer_(std::move(responseSerializer)) {}

 private:
  const uint64_t actionId_;
  const ZVBLEResponseSerializerPtr responseSerializer_;
  mutable std::mutex mutex_;
  CompletionBlock completionBlock_;
  std::shared_ptr<ZVBLEEventReceiver> eventReceiver_;
};
