#pragma once
// The status command every camera has: it fetches the camera's complete status and settings and
// keeps them current over each transport (a poll of "/zv/zvControl/status" on the HTTP control
// API; "/morvek/se" then "/camera/se" or "/camera/sx" on the legacy protocol; BLE queries for a
// snapshot and BLE registrations that make the camera push every change). What it gets reaches
// the camera through updateStatus and updateSettings, with "status/custom/powered_on" set by the
// SDK: true whenever the camera answered, false when it is known to be off.
//
// Threads: the execute forms block their caller, each bounded by its transport's worst case, and
// run on the updater's queue (HTTP and legacy timer queues, the BLE snapshot queue); their
// replies come on the main queue. BLE notifications arrive on the main queue and are reassembled
// there by the command's one response receiver. The camera is held weakly: once it is gone,
// nothing is delivered to it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestOperationManager.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraResponseReceiver.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLEResponseReceiverDelegate.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponse.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusCommandBase.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "platform/net/URLRequest.h"

class ZVCamera;
class ZVCameraDescriptor;

class ZVStandardStatusCommand final : public ZVStatusCommandBase,
                                      public ZVBLEResponseReceiverDelegate,
                                      public std::enable_shared_from_this<ZVStandardStatusCommand> {
 public:
  // The BLE queries: snapshot of all settings and all status values; registration for their
  // notifications (answered with the current values); unregistration; the notifications.
  static constexpr uint8_t kQueryAllSettings = 0x12;
  static constexpr uint8_t kQueryAllStatus = 0x13;
  static constexpr uint8_t kRegisterSettings = 0x52;
  static constexpr uint8_t kRegisterStatus = 0x53;
  static constexpr uint8_t kUnregisterSettings = 0x72;
  static constexpr uint8_t kUnregisterStatus = 0x73;
  static constexpr uint8_t kSettingsNotification = 0x92;
  static constexpr uint8_t kStatusNotification = 0x93;

  // The HTTP reply is retried this often, this many seconds apart, each attempt with the
  // request's own 5-second time-out.
  static constexpr uint64_t kHTTPRetryCount = 3;
  static constexpr double kHTTPRetryInterval = 2.0;
  // How long each execute form waits at most: its transport's worst case and a margin.
  static constexpr double kControlExecutionTimeout = 30.0;  // 4 attempts of 5 s, 3 pauses of 2 s
  static constexpr double kLegacyExecutionTimeout = 15.0;   // 2 requests of 5 s
  static constexpr double kBLEExecutionTimeout = 30.0;      // 2 queries, answers re-arm 5 s each

  using SnapshotCompletion = ZVStatusSnapshotCompletion;

  static std::shared_ptr<ZVStandardStatusCommand> create(const std::shared_ptr<ZVCamera>& camera);
  ~ZVStandardStatusCommand() override;

  std::string_view identifier() const override;
  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }

  // ZVStatusCommand
  void registerControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater) override;
  void registerLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater) override;
  void registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;
  void unregisterControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater) override;
  void unregisterLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater) override;
  void unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) override;
  // The HTTP and legacy forms also push a successful result into the camera; the BLE form only
  // returns it.
  bool executeWithLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater,
                                      platform::Value* status, platform::ErrorPtr* error) override;
  bool executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater, platform::Value* status,
                                   platform::ErrorPtr* error) override;
  bool executeWithZVControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater,
                                         platform::Value* status, platform::ErrorPtr* error) override;

  // One snapshot per transport; each completion runs once, on the main queue.
  static void requestZVControlSnapshotWithHTTPClient(const std::shared_ptr<ZVHTTPClient>& httpClient,
                                                     std::optional<platform::URLRequest> request,
                                                     SnapshotCompletion completion);
  // The descriptor's settings pick the settings out of the parsed replies.
  static void requestLegacySnapshotWithCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& commandSender,
                                                     std::shared_ptr<const ZVCameraDescriptor> descriptor,
                                                     SnapshotCompletion completion);
  void requestBLESnapshotWithPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral,
                                        SnapshotCompletion completion);

  // GET "http://<address>:<port>/zv/zvControl/status", reloading, 5 seconds, pipelined.
  static std::optional<platform::URLRequest> requestWithIPAddress(const std::optional<std::string>& ipAddress,
                                                                  const std::optional<int64_t>& port);
  // A query that waits for its answer, and one that only writes.
  std::shared_ptr<ZVBLECameraRequestOperation> queryRequestWithQueryID(uint8_t queryId,
                                                                       const std::shared_ptr<ZVBLEPeripheral>& peripheral,
                                                                       ZVBLERequestOperationManager::SuccessBlock success,
                                                                       ZVBLERequestOperationManager::FailureBlock failure);
  void sendCommandWithQueryID(uint8_t queryId, const std::shared_ptr<ZVBLEPeripheral>& peripheral);

  // Observes the camera's query answers and registers for its status and settings
  // notifications; the completion (may be null) hears whether observing could start.
  void enableNotificationsWithUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater,
                                      std::function<void(const platform::ErrorPtr&)> completion);
  void disableNotificationsForPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral);

  // ZVBLEResponseReceiverDelegate
  void receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) override;
  void receiver(ZVBLEResponseReceiver& receiver, const platform::ErrorPtr& error) override;
  // Settings notifications (0x52, 0x92) and status notifications (0x53, 0x93) reach the camera.
  void handleStateChangesWithResponse(const ZVBLECameraResponsePtr& response, const platform::ErrorPtr& error);

  // The legacy replies' conversions, in place.
  static void convertLegacySettings(platform::Dictionary& settings);
  static int64_t ZVBatteryLevelForKM2BatteryLevel(int64_t level);

  const std::shared_ptr<ZVBLECameraResponseReceiver>& bleResponseReceiver();
  const std::shared_ptr<ZVBLERequestOperationManager>& bleOperationManager();

 private:
  explicit ZVStandardStatusCommand(std::weak_ptr<ZVCamera> camera) : camera_(std::move(camera)) {}

  void deliverToCamera(const platform::Value& snapshot) const;

  const std::weak_ptr<ZVCamera> camera_;
  std::mutex mutex_;  // the lazily made receiver and operation manager
  std::shared_ptr<ZVBLECameraResponseReceiver> bleResponseReceiver_;
  std::shared_ptr<ZVBLERequestOperationManager> bleOperationManager_;
};
