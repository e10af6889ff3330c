#pragma once
// The BLE transport of command dispatch (network type 1) for one camera peripheral. It decides
// which commands may travel over BLE, hands each command to the command's own BLE form, offers
// the commands request factories addressed to the right characteristic pair, runs their
// requests one at a time (setting the clock on a queue of its own) and turns results and errors
// into command responses.
//
// Factories and the support questions may be called from any thread: they read only what is
// fixed at creation. Sending queues an operation; completions run on the main queue.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestOperationManager.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLEResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraAdvertisementInfo.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraMutableRequest.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderConfig.h"
#include "platform/bluetooth/BluetoothUUID.h"
#include "platform/dispatch/OperationQueue.h"

class ZVBLEPeripheral;
class ZVBLECameraRequestSerializer;

class ZVBLECommandSender final : public ZVCommandSender, public std::enable_shared_from_this<ZVBLECommandSender> {
 public:
  // The camera's characteristic pairs (write, response) and services.
  static const platform::BluetoothUUID& controlServiceUUID();
  static const platform::BluetoothUUID& networkManagementServiceUUID();
  static const platform::BluetoothUUID& commandUUID();
  static const platform::BluetoothUUID& commandResponseUUID();
  static const platform::BluetoothUUID& settingsUUID();
  static const platform::BluetoothUUID& settingsResponseUUID();
  static const platform::BluetoothUUID& queryUUID();
  static const platform::BluetoothUUID& queryResponseUUID();
  static const platform::BluetoothUUID& sensorDataUUID();
  static const platform::BluetoothUUID& sensorDataResponseUUID();
  static const platform::BluetoothUUID& networkManagementUUID();
  static const platform::BluetoothUUID& networkManagementResponseUUID();
  // The camera's own Wi-Fi access point: its name and password (read and written as UTF-8 text,
  // unframed), its power switch (one byte) and its state (notifies one-byte states).
  static const platform::BluetoothUUID& accessPointServiceUUID();
  static const platform::BluetoothUUID& accessPointSSIDUUID();
  static const platform::BluetoothUUID& accessPointPasswordUUID();
  static const platform::BluetoothUUID& accessPointPowerUUID();
  static const platform::BluetoothUUID& accessPointStateUUID();
  // Reading it starts the host's pairing with the camera.
  static const platform::BluetoothUUID& pairingUUID();

  static std::shared_ptr<ZVBLECommandSender> create(std::shared_ptr<ZVBLEPeripheral> peripheral,
                                                    std::shared_ptr<const ZVBLECameraAdvertisementInfo> advertisement);
  ~ZVBLECommandSender() override;

  const std::shared_ptr<ZVBLEPeripheral>& peripheral() const { return peripheral_; }
  const std::shared_ptr<const ZVBLECameraAdvertisementInfo>& advertisement() const { return advertisement_; }
  const std::shared_ptr<ZVBLERequestOperationManager>& operationManager() const { return operationManager_; }
  const std::shared_ptr<platform::OperationQueue>& dateTimeCommandOperationQueue() const {
    return dateTimeCommandOperationQueue_;
  }

  // ZVCommandSender
  ZVNetworkType networkType() const override { return ZVNetworkTypeBLE; }
  // Public commands need the advertised command-and-control capability.
  bool canProcessCommandWithIdentifier(std::string_view identifier) const override;
  bool canProcessInternalCommandWithIdentifier(std::string_view identifier) const override;
  void processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completionBlock) override;
  // Cancels every operation of both queues; each completes once with SDK error 6, or with error
  // 3 when it is waiting for an answer that its response timer still covers.
  void cancelPendingOperations() override;

  bool supportCommandAndControl() const;
  // No without a peripheral; otherwise whether the table lists the identifier.
  bool canProcessCommandWithIdentifierSupportedCommands(std::string_view identifier,
                                                        const ZVCommandIdentifierTable& supportedCommands) const;

  // Request factories: the serializer lays out the payload; none, with SDK error 10 in `error`
  // when given, when the parameters have no wire form.
  std::shared_ptr<ZVBLECameraMutableRequest> commandRequestWithFeatureId(uint64_t featureId, uint64_t commandId,
                                                                         uint64_t responseId,
                                                                         const std::vector<platform::Bytes>& parameters,
                                                                         ZVBLECameraRequestSerializer& requestSerializer,
                                                                         platform::ErrorPtr* error = nullptr) const;
  // Feature 0, answered under the command id.
  std::shared_ptr<ZVBLECameraMutableRequest> commandRequestWithCommandId(uint64_t commandId,
                                                                         const std::vector<platform::Bytes>& parameters,
                                                                         ZVBLECameraRequestSerializer& requestSerializer,
                                                                         platform::ErrorPtr* error = nullptr) const;
  std::shared_ptr<ZVBLECameraMutableRequest> settingsRequestWithFeatureId(uint64_t featureId, uint64_t commandId,
                                                                          uint64_t responseId,
                                                                          const std::vector<platform::Bytes>& parameters,
                                                                          ZVBLECameraRequestSerializer& requestSerializer,
                                                                          platform::ErrorPtr* error = nullptr) const;
  std::shared_ptr<ZVBLECameraMutableRequest> queryRequestWithFeatureId(uint64_t featureId, uint64_t commandId,
                                                                       uint64_t responseId,
                                                                       const std::vector<platform::Bytes>& parameters,
                                                                       ZVBLECameraRequestSerializer& requestSerializer,
                                                                       platform::ErrorPtr* error = nullptr) const;
  std::shared_ptr<ZVBLECameraMutableRequest> sensorDataCommandRequestWithFeatureId(
      uint64_t featureId, uint64_t commandId, uint64_t responseId, const std::vector<platform::Bytes>& parameters,
      ZVBLECameraRequestSerializer& requestSerializer, platform::ErrorPtr* error = nullptr) const;
  // Feature 0, answered under the command id, on the command pair (not the sensor-data pair).
  std::shared_ptr<ZVBLECameraMutableRequest> sensorDataCommandRequestWithCommandId(
      uint64_t commandId, const std::vector<platform::Bytes>& parameters,
      ZVBLECameraRequestSerializer& requestSerializer, platform::ErrorPtr* error = nullptr) const;
  std::shared_ptr<ZVBLECameraMutableRequest> networkManagementWithFeatureId(
      uint64_t featureId, uint64_t commandId, uint64_t responseId, const std::vector<platform::Bytes>& parameters,
      ZVBLECameraRequestSerializer& requestSerializer, platform::ErrorPtr* error = nullptr) const;

  // Writes the request and waits for its answer, decoded by a base ZVBLECameraResponseSerializer
  // or the one given. The completion gets the decoded data, or the error with Bluetooth errors
  // mapped to SDK codes; a request that was not built fails with SDK error 10.
  void sendRequest(ZVBLECameraRequestPtr request, ZVCommandCompletionBlock completionBlock);
  void sendRequest(ZVBLECameraRequestPtr request, ZVBLEResponseSerializerPtr responseSerializer,
                   ZVCommandCompletionBlock completionBlock);
  // A prepared operation (a request task in a ZVAsyncOperation, for instance). One named after
  // the set-date-and-time command goes to the clock's queue, every other to the request queue.
  void addOperationRequest(const std::shared_ptr<platform::Operation>& operation);

 private:
  ZVBLECommandSender(std::shared_ptr<ZVBLEPeripheral> peripheral,
                     std::shared_ptr<const ZVBLECameraAdvertisementInfo> advertisement);

  std::shared_ptr<ZVBLECameraMutableRequest> requestOnPair(const platform::BluetoothUUID& write,
                                                           const platform::BluetoothUUID& response,
                                                           const platform::BluetoothUUID& service, uint64_t featureId,
                                                           uint64_t commandId, uint64_t responseId,
                                                           const std::vector<platform::Bytes>& parameters,
                                                           ZVBLECameraRequestSerializer& requestSerializer,
                                                           platform::ErrorPtr* error) const;

  const std::shared_ptr<ZVBLEPeripheral> peripheral_;
  const std::shared_ptr<const ZVBLECameraAdvertisementInfo> advertisement_;
  const std::shared_ptr<ZVBLERequestOperationManager> operationManager_;
  const std::shared_ptr<platform::OperationQueue> dateTimeCommandOperationQueue_;
};
