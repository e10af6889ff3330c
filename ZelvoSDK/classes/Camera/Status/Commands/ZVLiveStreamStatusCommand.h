#pragma once
// Keeps the camera's own live stream's state current in its store: over BLE it registers for
// the camera's live-stream notifications (state, error and bit rate) and hands each one, and the
// registration's answer, to the camera as status ("status/custom/live_stream/…"). BLE only; a
// failed registration is ignored and the keys keep their values.
//
// Threads: registration runs on the BLE updater's commands queue; notifications and answers
// arrive on the main queue. The snapshot blocks its caller until the answer has arrived on the
// main queue, so it never runs there (the BLE updater runs it on its snapshot queue).

#include <functional>
#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVBLEStatusRegistration.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommandBase.h"

class ZVCamera;

class ZVLiveStreamStatusCommand final : public ZVStatusCommandBase,
                                        public std::enable_shared_from_this<ZVLiveStreamStatusCommand> {
 public:
  using RegistrationCompletion = ZVBLEStatusRegistration::StatusCompletion;

  static std::shared_ptr<ZVLiveStreamStatusCommand> create(const std::shared_ptr<ZVCamera>& camera);

  // Makes this the class of the camera's live-stream status command.
  static void registerWithCamera();

  std::string_view identifier() const override { return kZVCameraCommand_LiveStreamStatus; }

  void registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;
  void unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;
  // A registration whose answer is the snapshot ({"status": status}); true only without an error.
  bool executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater, platform::Value* status,
                                   platform::ErrorPtr* error) override;

  void enableNotificationsWithUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater);
  void disableNotificationsForPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral);
  // Registers (or unregisters) for state, error and bit rate; the completion runs on the main
  // queue.
  void sendRegistrationRequestWithPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral, bool enable,
                                             RegistrationCompletion completion);

 private:
  explicit ZVLiveStreamStatusCommand(const std::shared_ptr<ZVCamera>& camera);

  void updateCameraStatus(const platform::Value& status) const;

  const std::weak_ptr<ZVCamera> camera_;
  ZVBLEStatusRegistration registration_;
};
