#pragma once
// Keeps the camera's preset list current under "status/custom/preset/data" (a list of
// ZVCameraPresetGroup objects). Over the HTTP control API it polls the preset list at every tick
// of the updater while the camera flags its presets as changed ("status/app/preset_modified");
// over BLE it registers for the camera's preset notifications and takes the current list from the
// registration's answer. Both deliver one preset-status message, which the command's preset data
// parser merges into the report before; a message that does not parse changes nothing. The legacy
// protocol has no preset status.
//
// Threads: the HTTP task runs on the updater's timer queue and blocks it until its request ends;
// registration runs on the BLE updater's commands queue; notifications and registration answers
// arrive on the main queue. The BLE snapshot blocks its caller until the registration's answer has
// arrived on the main queue, so it must never run there (the BLE updater runs it on its snapshot
// queue). The parser's memory is guarded by a mutex.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVBLEStatusRegistration.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommandBase.h"
#include "ZelvoSDK/classes/Models/Camera/Presets/ZVCameraPresetDataParser.h"
#include "platform/net/URLRequest.h"

class ZVCamera;
class ZVBLEPeripheral;

class ZVPresetStatusCommand final : public ZVStatusCommandBase,
                                    public std::enable_shared_from_this<ZVPresetStatusCommand> {
 public:
  using RegistrationCompletion = ZVBLEStatusRegistration::StatusCompletion;

  static std::shared_ptr<ZVPresetStatusCommand> create(const std::shared_ptr<ZVCamera>& camera);
  ~ZVPresetStatusCommand() override;

  // Makes this the class of the camera's preset status command.
  static void registerWithCamera();

  std::string_view identifier() const override { return kZVCameraCommand_PresetStatus; }

  // The poll task, under the identifier; it holds the command weakly.
  void registerControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater) override;
  void unregisterControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater) override;
  // One fetch of the preset list, whatever the preset-modified flag; true without an error.
  bool executeWithZVControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater,
                                         platform::Value* status, platform::ErrorPtr* error) override;

  void registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;
  void unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;
  // A registration whose answer is the snapshot ({"status": status}); true only without an error.
  bool executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater, platform::Value* status,
                                   platform::ErrorPtr* error) override;

  // {"status/custom/preset/data": groups} of a preset-status message; none for no bytes or
  // bytes that do not parse.
  std::optional<platform::Value> presetStatusWithData(platform::ByteView data);
  void updateCameraStatus(const platform::Value& status) const;
  // The camera's "status/app/preset_modified" is true.
  bool shouldUpdatePresetStatus() const;

  // GET "/zv/zvControl/preset/get_presets", reloading, 5 seconds, pipelined; none for an address
  // that makes no URL.
  static std::optional<platform::URLRequest> requestWithIPAddress(const std::string& ipAddress, int64_t port);
  // The preset-status query (feature 0xF5, action 0x72, answered under 0xF2) on the peripheral's
  // query characteristic.
  static std::shared_ptr<ZVBLECameraMutableRequest> queryRequestWithParameters(
      const std::vector<platform::Bytes>& parameters, const std::shared_ptr<ZVBLEPeripheral>& peripheral);

  void enableNotificationsWithUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater);
  void disableNotificationsForPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral);
  // Registers (or unregisters) for preset and preset-group notifications; the completion runs on
  // the main queue.
  void sendRegistrationRequestWithPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral, bool enable,
                                             RegistrationCompletion completion);

  // The parser's last groups.
  ZVCameraPresetGroups presetGroups() const;

 private:
  explicit ZVPresetStatusCommand(const std::shared_ptr<ZVCamera>& camera);

  const std::weak_ptr<ZVCamera> camera_;
  ZVBLEStatusRegistration registration_;
  mutable std::mutex mutex_;
  ZVCameraPresetDataParser presetDataParser_;  // guarded by mutex_
};
