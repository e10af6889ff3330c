#pragma once
// One connected camera, as a client holds it: its settings schema (descriptor), the command-sender
// manager that carries commands over BLE and Wi-Fi, the status-updater manager that keeps status
// and settings current, its features, and the state store of current status and setting values.
// Every camera operation runs through processCommand, behind the command gate.
//
// Threads: the camera has no queue of its own. Any thread may call it. Status and settings
// intake runs on the thread of the status command that delivers it; the store is replaced as a
// whole, so readers always see one complete snapshot. Every delegate call and notification goes
// to the main queue, in the order the changes were found. Disconnection runs on a global queue.
// Lazily made members (sensor manager, provisioner, player) are made once, under a lock.
//
// Made by create(), in the connector's order: create, setCommandSenderManager,
// setStatusUpdateManager, requestSnapshotWithcompletion, then setDateTime and startStatusUpdates.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerPolicy.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCameraState.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandBouncer.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandProcessor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderManager.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraAccessPointState.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterManager.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterManagerDelegate.h"
#include "ZelvoSDK/classes/Camera/ZVAnalyticsFetcherDelegate.h"
#include "ZelvoSDK/classes/Camera/ZVCameraDelegate.h"
#include "ZelvoSDK/classes/Camera/ZVCameraMediaOffloadDelegate.h"
#include "ZelvoSDK/classes/Camera/ZVCameraSettingDelegate.h"
#include "ZelvoSDK/classes/Models/Camera/Modes/ZVCameraModeProvider.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraCurrentValues.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLEPairedSensor.h"
#include "ZelvoSDK/classes/Models/Values/ZVBLESensorScanResult.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementAPEntry.h"
#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

class ZVCameraAnalyticsFetcher;
class ZVCameraFeature;
class ZVCameraFeatureManager;
class ZVCameraSettingsDisplayNameProvider;
// Made by higher layers, which register how (see the register… operations).
class ZVBLESensorManager;
class ZVNetworkManagementProvisioner;
class ZVCameraPlayer;

class ZVCamera : public ZVCommandProcessor,
                 public ZVCameraState,
                 public ZVCameraCurrentValues,
                 public ZVCameraAccessPointState,
                 public ZVStatusUpdaterManagerDelegate,
                 public std::enable_shared_from_this<ZVCamera> {
 public:
  using Date = std::chrono::system_clock::time_point;
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;
  using DataCompletion = std::function<void(platform::Value data, platform::ErrorPtr error)>;
  using NetworkTypes = ZVCameraInfo::NetworkTypes;
  using ModeGroups = std::vector<std::shared_ptr<ZVCameraModeGroup>>;
  using Modes = std::vector<std::shared_ptr<ZVCameraMode>>;
  using SettingList = std::vector<std::shared_ptr<ZVCameraSetting>>;
  using StatusCommands = std::vector<ZVStatusCommandPtr>;
  using Keys = std::vector<std::string>;
  using Values = std::vector<platform::Value>;

  // ---- Members that higher layers make ----------------------------------------------------
  // Registered once per process (by the layer that owns the class, when it loads); thread-safe.
  // Without a registration the member stays empty and every use of it does nothing.
  struct SensorManagerClass {
    std::function<std::shared_ptr<ZVBLESensorManager>(const std::shared_ptr<ZVCamera>&)> create;
    // Leaves sensor pairing mode; the completion may run on any thread.
    std::function<void(const std::shared_ptr<ZVBLESensorManager>&, std::function<void(platform::ErrorPtr)>)>
        exitPairingMode;
  };
  struct PlayerProvider {
    // None when this system has no player for the camera.
    std::function<std::shared_ptr<ZVCameraPlayer>(const std::shared_ptr<ZVCamera>&)> cameraPlayerWithCamera;
    std::function<void(const std::shared_ptr<ZVCameraPlayer>&)> stop;
  };
  using ProvisionerFactory =
      std::function<std::shared_ptr<ZVNetworkManagementProvisioner>(const std::shared_ptr<ZVCamera>&)>;
  // A status command made for a camera (holding it weakly), registered under the command's
  // identifier (kZVCameraCommand_Status, _LiveStreamStatus, _PresetStatus, _MediaOffloadStatus).
  using StatusCommandFactory = std::function<ZVStatusCommandPtr(const std::shared_ptr<ZVCamera>&)>;

  static void registerSensorManagerClass(SensorManagerClass sensorManagerClass);
  static void registerPlayerProvider(PlayerProvider provider);
  static void registerNetworkManagementProvisionerClass(ProvisionerFactory factory);
  // Returns the factory it replaces (none when there was none); a null factory removes it.
  static StatusCommandFactory registerStatusCommandClass(std::string_view identifier, StatusCommandFactory factory);

  // ---- Creation and wiring ----------------------------------------------------------------
  // A camera with the descriptor (whose camera it becomes), an empty store, its mode provider,
  // command bouncer, feature manager and media offload status command, and the default-preset
  // options provider on the "setup/default_preset" setting.
  static std::shared_ptr<ZVCamera> create(std::shared_ptr<ZVCameraDescriptor> descriptor);
  ~ZVCamera() override;
  ZVCamera(const ZVCamera&) = delete;
  ZVCamera& operator=(const ZVCamera&) = delete;

  const std::shared_ptr<ZVCameraDescriptor>& descriptor() const { return descriptor_; }
  std::shared_ptr<ZVCommandSenderManager> commandSenderManager() const;
  // Hands the manager the descriptor's command table.
  void setCommandSenderManager(std::shared_ptr<ZVCommandSenderManager> manager);
  std::shared_ptr<ZVStatusUpdaterManager> statusUpdateManager() const;
  // Gives the manager the camera's required networks and makes the camera its delegate.
  void setStatusUpdateManager(std::shared_ptr<ZVStatusUpdaterManager> manager);
  // A network enabled later.
  void registerCommandSender(std::shared_ptr<ZVCommandSender> sender);
  void registerStatusUpdater(ZVStatusUpdaterPtr statusUpdater);

  const std::shared_ptr<ZVCommandBouncer>& commandBouncer() const { return commandBouncer_; }
  const std::shared_ptr<ZVCameraFeatureManager>& featureManager() const { return featureManager_; }
  const std::shared_ptr<ZVCameraModeProvider>& modeProvider() const { return modeProvider_; }

  // ---- Commands -----------------------------------------------------------------------------
  // The descriptor's command table holds the identifier.
  bool isCommandSupported(std::string_view identifier) const;
  bool isSettingSupported(std::string_view keyPath) const;
  // SDK error 7 "Command is unsupported" when no registered sender takes the identifier; else
  // the command bouncer's answer (code 8, 13 or 16).
  bool canProcessCommandWithIdentifier(std::string_view identifier, platform::ErrorPtr* error = nullptr) const;
  // A refused command completes at once, on the caller's thread, with the gate's error and no
  // data; without a completion it is dropped. Otherwise the sender manager carries it and the
  // response reaches the completion untouched, where it arrives.
  void processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completionBlock) override;
  // processCommand for those that hold the camera weakly (features, fetchers): once the camera is
  // gone, a command completes at once with SDK error 6.
  using CommandRunner = std::function<void(std::shared_ptr<ZVCommand>, ZVCommandCompletionBlock)>;
  CommandRunner weakCommandRunner();

  // ---- Status updating --------------------------------------------------------------------
  // Standard status always; live stream when the camera advertises a live-stream setup command;
  // presets when it advertises the set-preset command. Built on first read, then fixed.
  StatusCommands statusCommands();
  const ZVStatusCommandPtr& mediaOffloadStatusCommand() const { return mediaOffloadStatusCommand_; }
  void startStatusUpdates();
  // Also unregisters the media offload status command.
  void stopStatusUpdates();
  // Applies the manager's snapshot (status, then settings) before the completion runs on the
  // main queue; a failed snapshot leaves the store unchanged.
  void requestSnapshotWithcompletion(ErrorCompletion completion);

  // ---- Networks -----------------------------------------------------------------------------
  bool isNetworkSupported(ZVNetworkType networkType) const;
  bool isNetworkEnabled(ZVNetworkType networkType) const;
  std::optional<NetworkTypes> requiredNetworks() const;

  // ---- Link and disconnection ---------------------------------------------------------------
  void disconnect();
  // The completion runs on the main queue when the disconnection ends. A disconnection asked for
  // while one runs starts nothing; its completion runs on the main queue when the running one
  // ends.
  void disconnectWithCompletion(std::function<void()> completion);
  // Tells the delegate (with the error, none for a requested disconnect) and, with an error,
  // posts kZVCameraConnectionLostNotification.
  void handleDisconnectWithError(platform::ErrorPtr error);
  // On a global queue: cancels pending commands, stops the player, leaves sensor pairing mode
  // (waiting at most kSensorPairingExitTimeout seconds), deactivates status updating; then, on
  // the main queue, clears the flag and runs the completion.
  void handleDisconnectWithError(platform::ErrorPtr error, std::function<void()> completion);
  // The status-updater manager is not active (or there is none).
  bool isDisconnected() const;
  bool isDisconnecting() const { return disconnecting_.load(); }
  void setDisconnecting(bool disconnecting) { disconnecting_.store(disconnecting); }
  static constexpr double kSensorPairingExitTimeout = 10;

  // ZVStatusUpdaterManagerDelegate, on the main queue.
  void statusUpdaterManagerDidRegisterStatusUpdater(const std::shared_ptr<ZVStatusUpdaterManager>& manager,
                                                    const std::shared_ptr<ZVStatusUpdater>& statusUpdater) override;
  // Drops the network's command sender and reports it; when a required network (or, without a
  // list, the last network) is gone, disconnects with SDK error 2.
  void statusUpdaterManagerDidUnregisterStatusUpdater(const std::shared_ptr<ZVStatusUpdaterManager>& manager,
                                                      const std::shared_ptr<ZVStatusUpdater>& statusUpdater) override;

  // ---- Lazily made members ------------------------------------------------------------------
  std::shared_ptr<ZVBLESensorManager> sensorManager();
  std::shared_ptr<ZVNetworkManagementProvisioner> networkManagementProvisioner();
  // Asks the registered provider while the camera holds none.
  std::shared_ptr<ZVCameraPlayer> player();

  // ---- Delegates ----------------------------------------------------------------------------
  std::shared_ptr<ZVCameraDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraDelegate> delegate);
  std::shared_ptr<ZVCameraSettingDelegate> settingDelegate() const;
  void setSettingDelegate(std::weak_ptr<ZVCameraSettingDelegate> delegate);
  std::shared_ptr<ZVCameraMediaOffloadDelegate> mediaOffloadDelegate() const;
  void setMediaOffloadDelegate(std::weak_ptr<ZVCameraMediaOffloadDelegate> delegate);

  // ---- Features -----------------------------------------------------------------------------
  // The feature of that class name, made on first request and kept only while supported.
  std::shared_ptr<ZVCameraFeature> featureByClass(std::string_view className) const;
  template <class Feature>
  std::shared_ptr<Feature> featureByClass() const {
    return std::dynamic_pointer_cast<Feature>(featureByClass(Feature::kClassName));
  }

  // ---- State store and intake ---------------------------------------------------------------
  // The whole store: status keys and setting key paths to their current values.
  std::shared_ptr<const platform::Dictionary> settings() const;
  std::optional<platform::Value> valueForSettingsKey(std::string_view key) const override;
  // A status dictionary (status id or key to value); anything but a dictionary is ignored.
  void updateStatus(const platform::Value& status);
  // A settings dictionary (setting identifier to value).
  void updateSettings(const platform::Value& settings);
  // Ids mapped through the descriptor's status-key map; unknown ids kept as they are.
  platform::Dictionary parseCameraStatus(const platform::Dictionary& status) const;
  // Identifiers mapped to their settings' key paths; identifiers without a setting dropped.
  platform::Dictionary parseCameraSettings(const platform::Dictionary& settings) const;
  // Keys of `newState` whose value `oldState` lacks or holds unequal, in `newState`'s order, with
  // the old and new values (the number -1 for none). The lists are written only on a change.
  static bool compareState(const platform::Dictionary& oldState, const platform::Dictionary& newState,
                           Keys* changedKeys, Values* oldValues, Values* newValues);
  // The setting a changed key stands for: the setting of that key path, the default-preset
  // setting for the preset data key, else none.
  std::shared_ptr<ZVCameraSetting> changedSettingForState(std::string_view key) const;

  // ---- Accessors: camera info ---------------------------------------------------------------
  uint64_t model() const;
  // The model table's name, else the camera info's.
  std::optional<std::string> modelName() const;
  std::optional<std::string> serialNumber() const;
  std::optional<std::string> macAddress() const;
  std::optional<ZVVersion> firmwareVersion() const;
  std::optional<std::string> ssid() const;
  uint64_t numberOfLenses() const;
  // The serial number's last 4 characters (after the model number from model 18 on); none for a
  // shorter serial number; the MAC address without a serial number.
  std::optional<std::string> identifier() const;
  std::string description() const;
  static std::optional<std::string_view> productNameForModel(uint64_t model);
  static uint64_t modelForModelString(std::string_view modelString);

  // ---- Accessors: modes ---------------------------------------------------------------------
  ModeGroups supportedModeGroups() const;
  std::shared_ptr<ZVCameraMode> mode() const;
  std::shared_ptr<ZVCameraModeGroup> modeGroup() const;
  Modes supportedModes() const;

  // ---- Accessors: state store (defaults when never reported) --------------------------------
  bool isOn() const override;                                 // false
  bool isStreamingSupported() const override;                 // false
  bool isRecording() const override;                          // false
  bool isBusy() const override;                               // false
  bool isCameraHot() const;                                   // false
  int64_t batteryLevel() const;                               // -1
  std::optional<platform::Value> batteryPercentage() const;   // none
  int64_t wifiSignalStrength() const;                         // -1
  int64_t orientation() const;                                // -1
  int64_t storageCardStatus() const override;                 // -1
  int64_t secondaryStorageCardStatus() const;                 // -1
  int64_t storageCardStatusForKey(std::string_view key) const;  // -1
  platform::Value freeSpaceRemaining() const;                 // 0
  platform::Value videoTimeRemaining() const;                 // 0
  platform::Value photosOnCard() const;                       // 0
  platform::Value photosRemaining() const;                    // 0
  // Videos plus Trillowen items; an absent term counts 0.
  platform::Value videosOnCard() const;
  std::optional<platform::Value> videoRecordingElapsedTime() const;
  std::optional<platform::Value> timelapseIntervalCountdown() const;
  std::optional<platform::Value> tagoraTagCount() const;
  // "status/setup/date_time": "%yy%mm%dd%hh%mm%ss" in hexadecimal (year minus 2000), read in the
  // local time zone; none for any other shape.
  std::optional<Date> currentDateTime() const;
  bool isSystemReady() const override;                        // true
  bool isLinuxActive() const override;                        // true
  bool isCameraAttachedToMorvek() const override;             // true
  bool isBOSSReady() const;                                   // true
  bool isAnalyticsReady() const;                              // false
  uint64_t liveStreamStatus() const override;                 // 0
  bool isLiveStreamWithEncodeSupported() const;               // true
  bool isLiveStreamWithEncodeEnabled() const override;        // false
  int64_t liveStreamErrorCode() const;                        // 0
  int64_t liveStreamBitRate() const;                          // 0
  platform::Value::Array liveStreamSupportedResolutions() const;  // [7, 4]
  bool isDigitalZoomWhileEncodingSupported() const override;  // false
  bool isDigitalZoomActive() const override;                  // false
  // Model 22 only.
  bool hasSecondaryStorageCard() const;
  bool isLTPSupported() const;
  bool isCadrixActive() const;
  bool isCadrixDefault() const;
  // 0 front lens, 1 otherwise (also without a current option).
  int64_t lens() const;
  // -1 without a current option, 0 single lens, 1 otherwise.
  int64_t lensMode() const override;
  // The current mode's and mode group's types; 0 without a mode.
  int64_t modeType() const override;
  int64_t modeGroupType() const override;

  // ---- Capability and state flags -----------------------------------------------------------
  bool isBatteryLow() const;
  bool isWiFiSignalLow() const;
  // -1 never reported, else 1 or 0.
  int64_t wifiPowerStatus() const override;
  int64_t gpsLockStatus() const;
  bool isShutterAvailable() const;
  bool isControlsAvailable() const;
  bool isMediaAvailable() const;
  bool isTagoraAvailable() const;
  bool isTagoraDuringPlaybackAvailable() const;
  bool isTagoraPhotoAvailable() const;
  bool isImageStabilizationEnabled() const;
  bool isCadrixAudioEnabled() const;
  bool isPhotoWideDynamicRangeEnabled() const;
  bool isPhotoHighDynamicRangeEnabled() const;
  bool isPhotoRawEnabled() const;
  bool isPhotoNightRawEnabled() const;
  bool isPhotoTimeLapseRawEnabled() const;
  bool isPhotoNightLapseRawEnabled() const;
  bool isLocateActive() const;
  bool isThermalMitigationActive() const;
  bool isZipflowSpeed1XSupported() const;
  bool isZipflowSpeed1XAvailable() const;
  bool isZipflowSpeed1XActive() const;
  bool isCountdownTimerActive() const;

  // ---- Control ------------------------------------------------------------------------------
  // Completions get the response's error (none on success); they may be empty.
  void setPower(bool power, ErrorCompletion completion);
  void setWifiPower(bool power, ErrorCompletion completion);
  void setShutter(bool shutter, ErrorCompletion completion);
  void setDateTime(Date date, ErrorCompletion completion);
  void setLocate(bool locate, ErrorCompletion completion);
  void tagMomentWithCompletion(ErrorCompletion completion);
  // The general reset when the camera takes it, else the reset of the current mode group's
  // type when the camera takes any per-mode reset, else the legacy reset.
  void resetCadrixWithCompletion(ErrorCompletion completion);
  void resetOnScreenShortcutsWithCompletion(ErrorCompletion completion);
  void setModeGroup(const std::shared_ptr<ZVCameraModeGroup>& modeGroup, ErrorCompletion completion);
  void setMode(const std::shared_ptr<ZVCameraMode>& mode, ErrorCompletion completion);

  // ---- Settings -----------------------------------------------------------------------------
  std::shared_ptr<ZVCameraSetting> settingForKey(std::string_view keyPath) const override;
  void setOption(const std::shared_ptr<ZVCameraSettingOption>& option, const std::shared_ptr<ZVCameraSetting>& setting,
                 ErrorCompletion completion);
  // The option whose value is the stored value (read unsigned; never reported reads 0).
  std::shared_ptr<ZVCameraSettingOption> currentOptionForSetting(const std::shared_ptr<ZVCameraSetting>& setting) const;
  // Refused with SDK error 7 on the oldest models, whose settings keep their own names.
  bool setSettingsDisplayNameProvider(const std::shared_ptr<ZVCameraSettingsDisplayNameProvider>& provider,
                                      platform::ErrorPtr* error = nullptr);

  // ---- Settings display ---------------------------------------------------------------------
  ZVCameraDescriptor::Groups settingsDisplayGroups() const;
  ZVCameraDescriptor::Groups modeSettingsDisplayGroups() const;
  ZVCameraDescriptor::Groups generalSettingsDisplayGroups() const;

  // ---- Polling, setup, power policy, lens calibration ---------------------------------------
  // Seconds; the updaters take nanoseconds.
  void setPollingInterval(double seconds);
  // The SSID and password rules of the Wi-Fi configuration.
  static platform::Value wifiConstraints();
  // On success the camera info takes the new SSID before the completion runs.
  void setWiFiSSID(const std::string& ssid, const std::string& password, ErrorCompletion completion);
  void setWiFiSSID(const std::string& ssid, ErrorCompletion completion);
  void setPowerPolicy(ZVPowerPolicy powerOnPolicy, ZVPowerPolicy powerOffPolicy, ErrorCompletion completion);
  // The geometry calibration when the camera takes it, else the calibration file, else SDK
  // error 7.
  void requestLensCalibrationData(DataCompletion completion);

  // ---- Exposure -----------------------------------------------------------------------------
  // The camera advertises the exposure command; available while a sender takes it now.
  bool isExposureSupported() const;
  bool isExposureAvailable() const;
  // "status/liveview/exposure_select_type"; 0 when absent.
  uint64_t exposureMode() const;
  bool isExposureEnabled() const;
  // The single-precision coordinates the camera reports, widened; 0 when absent.
  platform::Point exposurePointOfInterest() const;
  // Each keeps the other half of the exposure as it is now.
  void setExposureMode(uint64_t mode, ErrorCompletion completion);
  void setExposurePointOfInterest(platform::Point point, ErrorCompletion completion);
  void resetExposureWithCompletion(ErrorCompletion completion);
  void setZipflowSpeed1X(bool enable, ErrorCompletion completion);

  // ---- Remote control -----------------------------------------------------------------------
  void switchToWifiRemoteWithCompletion(ErrorCompletion completion);
  void pairToWifiRemoteWithCompletion(ErrorCompletion completion);

  // ---- Cross-client association -------------------------------------------------------------
  // The data: the client identifier text.
  void requestClientIdentifierWithCompletion(DataCompletion completion);
  void setAuthorizationCode(const std::string& code, ErrorCompletion completion);
  // The state as a number (0 without data) and the error.
  void requestAssociationStateWithIdentifier(const std::string& identifier,
                                             std::function<void(int64_t state, platform::ErrorPtr error)> completion);
  void setAssociationState(bool associated, const std::string& identifier, ErrorCompletion completion);

  // ---- Sensor data --------------------------------------------------------------------------
  void registerDeviceName(const std::string& name, uint8_t numberOfStreams, ErrorCompletion completion);
  void registerFOURCC(const std::string& fourCC, uint8_t index, uint8_t stream, uint8_t type, uint8_t typeSize,
                      uint8_t typeCount, bool sticky, ErrorCompletion completion);
  void writeSensorData(const platform::Bytes& data, uint8_t index, ErrorCompletion completion);

  // ---- Mobile offload -----------------------------------------------------------------------
  // The start command when the camera is on, the power-on start when it is off.
  void startMobileOffloadWithPowerOnStatus(bool poweredOn, ErrorCompletion completion);
  void stopMobileOffloadWithCompletion(ErrorCompletion completion);
  // The data: the offload state.
  void requestMobileOffloadStatusWithCompletion(DataCompletion completion);
  void clearMobileOffloadNewMediaFlagWithCompletion(ErrorCompletion completion);

  // ---- Beacon -------------------------------------------------------------------------------
  // The beacon's UUID, none for no beacon (or the null beacon), and the error.
  using BeaconCompletion = std::function<void(std::optional<std::string> uuid, platform::ErrorPtr error)>;
  bool isBeaconingSupported() const;
  void requestCurrentBeaconUUIDWithCompletion(BeaconCompletion completion);
  // The camera's beacon UUID; a camera without one gets a fresh random beacon (major and minor 0)
  // first. A camera gone before the answer: SDK error 6, nothing sent.
  void configureBeaconWithCompletion(BeaconCompletion completion);
  void clearBeaconWithCompletion(ErrorCompletion completion);
  void enableBeaconing(bool enable, ErrorCompletion completion);

  // ---- Analytics ----------------------------------------------------------------------------
  std::shared_ptr<ZVAnalyticsFetcherDelegate> analyticsFetcherDelegate() const;
  void setAnalyticsDelegate(std::weak_ptr<ZVAnalyticsFetcherDelegate> delegate);
  std::shared_ptr<ZVCameraAnalyticsFetcher> analyticsFetcher() const;
  // After a status change: fetches when the camera has analytics ready, a delegate is set and
  // the fetcher is idle. On the main queue.
  void fetchCameraAnalytics();

  // ---- Sensor pairing (defined with the BLE sensor manager, Camera/BLE/Sensors/) --------------
  // Pairing mode, sensor scan, scan results, pairing and cancelling go through the camera's
  // sensor manager: each completion runs once, on the main queue. The white-list operations send
  // their command through processCommand and complete where the response arrives. Every sensor
  // command is refused with SDK error 8 "Camera is recording" while the camera records.
  using SensorScanResults = std::vector<std::shared_ptr<const ZVBLESensorScanResult>>;
  using PairedSensors = std::vector<std::shared_ptr<const ZVBLEPairedSensor>>;
  void enableSensorPairingMode(bool enable, ErrorCompletion completion);
  // Read from the state store on the caller's thread: pairing type 3 with state 1.
  bool isSensorPairingModeEnabled();
  void enableSensorScan(bool enable, ErrorCompletion completion);
  // The devices of the camera's first page of scan results; none on error.
  void requestSensorScanResultsWithCompletion(std::function<void(platform::ErrorPtr error, SensorScanResults)> completion);
  void pairSensor(std::shared_ptr<const ZVBLESensorScanResult> sensor, ErrorCompletion completion);
  void cancelSensorPairingWithCompletion(ErrorCompletion completion);
  // Without a sensor nothing is sent: SDK error 10 "Sensor parameter required".
  void forgetSensor(std::shared_ptr<const ZVBLEPairedSensor> sensor, ErrorCompletion completion);
  // The first page of the white list. A device that cannot be read ends the list there: the
  // error comes with the devices before it.
  void requestPairedSensorsWithCompletion(std::function<void(platform::ErrorPtr error, PairedSensors)> completion);
  void requestPairedInfoForSensor(
      std::shared_ptr<const ZVBLESensor> sensor,
      std::function<void(platform::ErrorPtr error, std::shared_ptr<const ZVBLEPairedSensor>)> completion);
  void enableAutoConnect(bool enable, std::shared_ptr<const ZVBLEPairedSensor> sensor, ErrorCompletion completion);
  // The camera's switch for reconnecting all its sensors by itself (false when the reply lacks it).
  void requestIsGlobalSensorAutoConnectEnabledWithCompletion(
      std::function<void(platform::ErrorPtr error, bool enabled)> completion);
  void enableGlobalSensorAutoConnect(bool enable, ErrorCompletion completion);

  // ---- Network management (defined with the provisioner, Camera/NetworkManagement/) ---------
  // The camera joins a Wi-Fi access point as a client. The list and the connect go through the
  // camera's provisioner and complete on the main queue; the release completes where its response
  // arrives. The password of a network is a secret: it goes to the command and nowhere else.
  using WiFiAPEntries = std::vector<ZVNetworkManagementAPEntry>;
  // Every access point of a fresh scan, in the camera's order (an empty list when it found none);
  // none with the error.
  void requestWiFiAPListWithCompletion(
      std::function<void(std::optional<WiFiAPEntries> entries, platform::ErrorPtr error)> completion);
  // With a password (an empty one too) a new network, without one a network the camera knows;
  // `intent` travels as the request's owner purpose (0 none, 16 live stream, ...).
  void connectToWiFiSSID(std::string ssid, std::optional<std::string> password, uint64_t intent,
                         ErrorCompletion completion);
  // The camera releases the network it joined.
  void disconnectFromWiFiWithCompletion(ErrorCompletion completion);

  // ---- ZVCameraCurrentValues: the preset feature's state ------------------------------------
  bool isActivePresetUserDefined() const override;
  bool isActivePresetModified() const override;
  std::vector<UserDefinedPreset> userDefinedPresets() const override;
  std::optional<std::vector<uint64_t>> supportedPresetGroupIdentifiers() const override;

 private:
  explicit ZVCamera(std::shared_ptr<ZVCameraDescriptor> descriptor);

  // The store value under the key, read as given; `fallback` when absent.
  bool storeBool(std::string_view key, bool fallback) const;
  int64_t storeInteger(std::string_view key, int64_t fallback) const;
  uint64_t storeUnsigned(std::string_view key, uint64_t fallback) const;
  platform::Value storeNumber(std::string_view key, platform::Value fallback) const;
  // RAW flag: the combined output setting when the camera has it, else the per-mode one.
  bool rawEnabled(std::string_view outputKey, std::string_view outputRawOption, std::string_view rawKey,
                  std::string_view rawOption) const;
  // The disconnection; a request while one runs starts nothing. `queueWhenRunning`: its completion
  // then runs when the running one ends (the report of a link loss is not repeated).
  void startDisconnection(std::function<void()> completion, bool queueWhenRunning);
  // Runs a fresh command; the completion gets the response's error.
  void send(std::shared_ptr<ZVCommand> command, ErrorCompletion completion);
  // The same with the response's data and error.
  void sendForData(std::shared_ptr<ZVCommand> command, DataCompletion completion);

  void updateSettingOptionsProviders();
  // Under intakeMutex_.
  void intake(const platform::Dictionary& parsed, bool fetchAnalytics);
  void processChangedKeys(const Keys& changedKeys, const platform::Dictionary& newState, const Values& oldValues,
                          const Values& newValues);
  void storeSettings(std::shared_ptr<const platform::Dictionary> settings);

  // Each only queues its work on the main queue.
  void dispatchStatusChange(Keys keys);
  void dispatchStateChangeNotice(platform::Value::Set keys);
  void dispatchDateAndTimeChange();
  void dispatchSupportedModeGroupsChange();
  void dispatchModeGroupChange();
  void dispatchModeChange();
  void dispatchModeGroupAndModeChange();
  void dispatchPowerStateChange();
  void dispatchSettingsChange(Keys keyPaths, std::vector<ZVCameraSetting::Options> oldValidOptions,
                              std::vector<ZVCameraSetting::Options> newValidOptions);
  // Runs `work` on the main queue with the camera, when it is still there.
  void onMain(std::function<void(const std::shared_ptr<ZVCamera>&)> work);
  // Posts on the current thread (the main queue).
  void post(std::string_view name, platform::Value userInfo);

  const std::shared_ptr<ZVCameraDescriptor> descriptor_;
  std::shared_ptr<ZVCameraModeProvider> modeProvider_;
  std::shared_ptr<ZVCommandBouncer> commandBouncer_;
  std::shared_ptr<ZVCameraFeatureManager> featureManager_;
  ZVStatusCommandPtr mediaOffloadStatusCommand_;

  // Guards the managers and the delegates.
  mutable std::mutex mutex_;
  std::shared_ptr<ZVCommandSenderManager> commandSenderManager_;
  std::shared_ptr<ZVStatusUpdaterManager> statusUpdateManager_;
  std::weak_ptr<ZVCameraDelegate> delegate_;
  std::weak_ptr<ZVCameraSettingDelegate> settingDelegate_;
  std::weak_ptr<ZVCameraMediaOffloadDelegate> mediaOffloadDelegate_;
  std::weak_ptr<ZVAnalyticsFetcherDelegate> analyticsFetcherDelegate_;
  std::shared_ptr<ZVCameraAnalyticsFetcher> analyticsFetcher_;
  std::optional<StatusCommands> statusCommands_;
  // Completions of disconnections asked for while one ran.
  std::vector<std::function<void()>> pendingDisconnectCompletions_;

  // Guards the lazily made members, apart from mutex_ so that their makers may use the camera.
  mutable std::mutex lazyMutex_;
  std::shared_ptr<ZVBLESensorManager> sensorManager_;
  std::shared_ptr<ZVNetworkManagementProvisioner> networkManagementProvisioner_;
  std::shared_ptr<ZVCameraPlayer> player_;

  // The store, replaced as a whole.
  mutable std::mutex settingsMutex_;
  std::shared_ptr<const platform::Dictionary> settings_;
  // One intake at a time, so that two status commands delivering at once lose no entry.
  std::mutex intakeMutex_;

  std::atomic<bool> disconnecting_{false};
};
