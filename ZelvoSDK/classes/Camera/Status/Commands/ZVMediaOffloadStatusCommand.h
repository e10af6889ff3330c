#pragma once
// Hands the camera's media offload state to its media offload delegate: over BLE it registers
// for the camera's offload status notifications and turns each one, and the registration's
// answer, into the state dictionary (ZVMediaOffloadState). A message that does not parse or maps
// to an empty dictionary is dropped; without a delegate nothing is delivered or stored. The camera
// keeps one such command for its whole life; its media offload interface registers it while a
// delegate is set.
//
// Threads: registration runs on the BLE updater's commands queue; notifications and answers
// arrive on the main queue; the delegate is always called asynchronously on the main queue.

#include <memory>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVBLEStatusRegistration.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommandBase.h"

class ZVCamera;

class ZVMediaOffloadStatusCommand final : public ZVStatusCommandBase,
                                          public std::enable_shared_from_this<ZVMediaOffloadStatusCommand> {
 public:
  static std::shared_ptr<ZVMediaOffloadStatusCommand> create(const std::shared_ptr<ZVCamera>& camera);

  // Makes this the class of the camera's media offload status command.
  static void registerWithCamera();

  std::string_view identifier() const override { return kZVCameraCommand_MediaOffloadStatus; }

  void registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;
  void unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;

  void enableNotificationsWithUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater);
  void disableNotificationsForPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral);
  // Registers (or unregisters) for all seven offload status parts; a failed registration is
  // ignored.
  void sendRegistrationRequestWithPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral, bool enable);

  // The bytes of one offload status message, delivered to the delegate as its state dictionary.
  void triggerDelegateWithData(platform::ByteView data);

 private:
  explicit ZVMediaOffloadStatusCommand(const std::shared_ptr<ZVCamera>& camera);
  // Hands a notification's or an answer's bytes to triggerDelegateWithData, while the command lives.
  ZVBLEStatusRegistration::DataHandler statusHandler();

  const std::weak_ptr<ZVCamera> camera_;
  ZVBLEStatusRegistration registration_;
};
