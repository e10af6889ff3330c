/*
 * Moves camera commands and their answers over Bluetooth LE for one peripheral. Support checks
 * gate a command by peripheral, identifier table and, for public commands, the advertised
 * capability; processCommand then hands the sender itself to the command. The request factories
 * funnel into requestOnPair, where a serializer builds the payload for a chosen characteristic
 * pair. sendRequest passes the built request to the operation manager and turns its outcome into a
 * ZVCommandResponse. Prepared operations enter through addOperationRequest instead, which picks
 * one of two queues, and cancelPendingOperations has to reach both.
 */
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

using platform::BluetoothUUID;

namespace {

// The camera's 128-bit family differs only in the last four digits of its first group.
BluetoothUUID familyUUID(const char* role) {
  // The role must be exactly four hex digits to complete the first group: "0072" gives
  // B5F90072-AA8D-11E3-9046-0002A5D5C51B. The leading std::string makes each + a string
  // concatenation rather than arithmetic on char pointers.
  return BluetoothUUID(std::string("B5F9") + role + "-AA8D-11E3-9046-0002A5D5C51B");
}

}  // namespace

// Each accessor builds its UUID on the first call and then returns the same object, so the
// reference can be kept. C++ makes that first initialization thread-safe, which lets factories on
// several threads share it, and it avoids depending on static initialization order across source
// files.
#define ZV_BLE_UUID(name, value)                \
  const BluetoothUUID& ZVBLECommandSender::name() { \
    static const BluetoothUUID uuid = value;    \
    return uuid;                                \
  }
// This service has a 16-bit identifier, so it cannot come from familyUUID like the rest of the
// list.
ZV_BLE_UUID(controlServiceUUID, BluetoothUUID::fromShort(0xFEA6))
ZV_BLE_UUID(networkManagementServiceUUID, familyUUID("0090"))
ZV_BLE_UUID(commandUUID, familyUUID("0072"))
ZV_BLE_UUID(commandResponseUUID, familyUUID("0073"))
ZV_BLE_UUID(settingsUUID, familyUUID("0074"))
ZV_BLE_UUID(settingsResponseUUID, familyUUID("0075"))
ZV_BLE_UUID(queryUUID, familyUUID("0076"))
ZV_BLE_UUID(queryResponseUUID, familyUUID("0077"))
ZV_BLE_UUID(sensorDataUUID, familyUUID("0078"))
ZV_BLE_UUID(sensorDataResponseUUID, familyUUID("0079"))
ZV_BLE_UUID(networkManagementUUID, familyUUID("0091"))
ZV_BLE_UUID(networkManagementResponseUUID, familyUUID("0092"))
ZV_BLE_UUID(accessPointServiceUUID, familyUUID("0001"))
ZV_BLE_UUID(accessPointSSIDUUID, familyUUID("0002"))
ZV_BLE_UUID(accessPointPasswordUUID, familyUUID("0003"))
ZV_BLE_UUID(accessPointPowerUUID, familyUUID("0004"))
ZV_BLE_UUID(accessPointStateUUID, familyUUID("0005"))
ZV_BLE_UUID(pairingUUID, familyUUID("0006"))
#undef ZV_BLE_UUID

std::shared_ptr<ZVBLECommandSender> ZVBLECommandSender::create(
    std::shared_ptr<ZVBLEPeripheral> peripheral, std::shared_ptr<const ZVBLECameraAdvertisementInfo> advertisement) {
  // The constructor is private, so make_shared cannot reach it. Creation has to end in a
  // shared_ptr because processCommand calls shared_from_this.
  return std::shared_ptr<ZVBLECommandSender>(new ZVBLECommandSender(std::move(peripheral), std::move(advertisement)));
}

ZVBLECommandSender::ZVBLECommandSender(std::shared_ptr<ZVBLEPeripheral> peripheral,
                                       std::shared_ptr<const ZVBLECameraAdvertisementInfo> advertisement)
    : peripheral_(std::move(peripheral)),
      advertisement_(std::move(advertisement)),
      operationManager_(ZVBLERequestOperationManager::manager()),
      dateTimeCommandOperationQueue_(platform::OperationQueue::create("ZVBLECommandSender.dateTime")) {
  // A limit of one on each queue keeps its operations from overlapping. The limits are separate,
  // so a clock operation can still run beside one ordinary request.
  operationManager_->operationQueue()->setMaxConcurrentOperationCount(1);
  dateTimeCommandOperationQueue_->setMaxConcurrentOperationCount(1);
}

ZVBLECommandSender::~ZVBLECommandSender() = default;

bool ZVBLECommandSender::supportCommandAndControl() const {
  // A sender created without an advertisement counts as lacking the capability, so it refuses
  // public commands but may still take internal ones.
  return advertisement_ && advertisement_->hasCapability(ZVBLECameraAdvertisementInfo::kCapabilityCommandAndControl);
}

bool ZVBLECommandSender::canProcessCommandWithIdentifier(std::string_view identifier) const {
  // Both conditions must hold: a listed identifier is refused when the capability is not
  // advertised, and an advertised capability does not help an unlisted one.
  return supportCommandAndControl() &&
         canProcessCommandWithIdentifierSupportedCommands(identifier, ZVCommandSenderConfig::supportedBLECommands());
}

bool ZVBLECommandSender::canProcessInternalCommandWithIdentifier(std::string_view identifier) const {
  // Leaves out the capability test on purpose of the interface: an internal command needs just a
  // peripheral and an entry in the internal table.
  return canProcessCommandWithIdentifierSupportedCommands(identifier, ZVCommandSenderConfig::supportedInternalBLECommands());
}

bool ZVBLECommandSender::canProcessCommandWithIdentifierSupportedCommands(
    std::string_view identifier, const ZVCommandIdentifierTable& supportedCommands) const {
  return peripheral_ && supportedCommands.contains(identifier);
}

void ZVBLECommandSender::processCommand(const std::shared_ptr<ZVCommand>& command,
                                        ZVCommandCompletionBlock completionBlock) {
  // Must run before the command is dereferenced. The completion is still intact here, since it is
  // moved only on the next line, so the refusal can use it.
  if (refuseMissingCommand(command, completionBlock)) return;
  // The command receives an owning reference, so it can keep the sender alive through asynchronous
  // work.
  command->executeWithBLECommandSender(shared_from_this(), std::move(completionBlock));
}

// The three UUIDs share one type, so swapping write, response and service would still compile;
// keep the order when adding a factory.
std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECommandSender::requestOnPair(
    const BluetoothUUID& write, const BluetoothUUID& response, const BluetoothUUID& service, uint64_t featureId,
    uint64_t commandId, uint64_t responseId, const std::vector<platform::Bytes>& parameters,
    ZVBLECameraRequestSerializer& requestSerializer, platform::ErrorPtr* error) const {
  // The target carries addressing only: peripheral, a list with one write characteristic, the
  // response characteristic and the service. The serializer combines it with the identifiers and
  // parameters, and its result and error go back to the caller unchanged.
  const ZVBLECameraRequest target(peripheral_, {write}, response, service);
  return requestSerializer.mutableRequestWithCameraRequest(target, featureId, commandId, responseId, parameters, error);
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECommandSender::commandRequestWithFeatureId(
    uint64_t featureId, uint64_t commandId, uint64_t responseId, const std::vector<platform::Bytes>& parameters,
    ZVBLECameraRequestSerializer& requestSerializer, platform::ErrorPtr* error) const {
  return requestOnPair(commandUUID(), commandResponseUUID(), controlServiceUUID(), featureId, commandId, responseId,
                       parameters, requestSerializer, error);
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECommandSender::commandRequestWithCommandId(
    uint64_t commandId, const std::vector<platform::Bytes>& parameters, ZVBLECameraRequestSerializer& requestSerializer,
    platform::ErrorPtr* error) const {
  // The command id is passed twice, as command and as expected response: id 5 becomes feature 0,
  // command 5, response 5. With feature 0, ZVBLECameraResponseReceiver matches the response id
  // against the first payload byte instead of the second.
  return commandRequestWithFeatureId(0, commandId, commandId, parameters, requestSerializer, error);
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECommandSender::settingsRequestWithFeatureId(
    uint64_t featureId, uint64_t commandId, uint64_t responseId, const std::vector<platform::Bytes>& parameters,
    ZVBLECameraRequestSerializer& requestSerializer, platform::ErrorPtr* error) const {
  return requestOnPair(settingsUUID(), settingsResponseUUID(), controlServiceUUID(), featureId, commandId, responseId,
                       parameters, requestSerializer, error);
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECommandSender::queryRequestWithFeatureId(
    uint64_t featureId, uint64_t commandId, uint64_t responseId, const std::vector<platform::Bytes>& parameters,
    ZVBLECameraRequestSerializer& requestSerializer, platform::ErrorPtr* error) const {
  return requestOnPair(queryUUID(), queryResponseUUID(), controlServiceUUID(), featureId, commandId, responseId,
                       parameters, requestSerializer, error);
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECommandSender::sensorDataCommandRequestWithFeatureId(
    uint64_t featureId, uint64_t commandId, uint64_t responseId, const std::vector<platform::Bytes>& parameters,
    ZVBLECameraRequestSerializer& requestSerializer, platform::ErrorPtr* error) const {
  // Unlike the variant that takes only a command id, this one uses the sensor-data pair, so the
  // two are not interchangeable.
  return requestOnPair(sensorDataUUID(), sensorDataResponseUUID(), controlServiceUUID(), featureId, commandId,
                       responseId, parameters, requestSerializer, error);
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECommandSender::sensorDataCommandRequestWithCommandId(
    uint64_t commandId, const std::vector<platform::Bytes>& parameters, ZVBLECameraRequestSerializer& requestSerializer,
    platform::ErrorPtr* error) const {
  // The sensor-data commands travel on the command pair.
  return commandRequestWithCommandId(commandId, parameters, requestSerializer, error);
}

std::shared_ptr<ZVBLECameraMutableRequest> ZVBLECommandSender::networkManagementWithFeatureId(
    uint64_t featureId, uint64_t commandId, uint64_t responseId, const std::vector<platform::Bytes>& parameters,
    ZVBLECameraRequestSerializer& requestSerializer, platform::ErrorPtr* error) const {
  // The one factory here that addresses the network management service; the others that name a
  // service use the control service.
  return requestOnPair(networkManagementUUID(), networkManagementResponseUUID(), networkManagementServiceUUID(),
                       featureId, commandId, responseId, parameters, requestSerializer, error);
}

void ZVBLECommandSender::sendRequest(ZVBLECameraRequestPtr request, ZVCommandCompletionBlock completionBlock) {
  // A fresh serializer per request means no decoding state is shared between requests.
  sendRequest(std::move(request), std::make_shared<ZVBLECameraResponseSerializer>(), std::move(completionBlock));
}

void ZVBLECommandSender::sendRequest(ZVBLECameraRequestPtr request, ZVBLEResponseSerializerPtr responseSerializer,
                                     ZVCommandCompletionBlock completionBlock) {
  // Taken before the request is moved away below, and copied into both handlers because they run
  // later. A null request is logged as "(null)" and still forwarded, so its failure arrives
  // through the same error handler.
  const std::string description = request ? request->description() : std::string("(null)");
  // Neither handler captures the sender, so a pending request does not by itself keep the sender
  // alive. Each holds its own copy of the completion.
  operationManager_->WRITE_NOTIFY(
      std::move(request), std::move(responseSerializer),
      [description, completionBlock](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::Value& result) {
        ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelDebug, "**** request (%s): completeted with success",
              description.c_str());
        // The completion is optional; without one, a successful result is only logged.
        if (completionBlock) completionBlock(ZVCommandResponse::commandResponseWithData(result, nullptr));
      },
      [description, completionBlock](const std::shared_ptr<ZVBLECameraRequestOperation>&,
                                     const platform::ErrorPtr& error) {
        ZVLOG(ZVLOG_ZelvoSDK_BLE_Command_Sender, ZVSDKLogLevelDebug, "**** request (%s): failed with error %s",
              description.c_str(), platform::describeError(error).c_str());
        // The log line above shows the error as it came from the operation; the caller receives
        // the mapped SDK error instead.
        ZVCommandResponse::completeWithError(completionBlock, ZVSDKError::errorWithBluetoothError(error));
      });
}

void ZVBLECommandSender::addOperationRequest(const std::shared_ptr<platform::Operation>& operation) {
  // A null operation is dropped silently, and its submitter gets no signal.
  if (!operation) return;
  // Routing depends solely on the operation's name, so a clock operation must be named before it
  // is added. Under another name it would wait behind the queued requests.
  if (operation->name() == kZVCameraCommand_SetDateAndTimeId) {
    dateTimeCommandOperationQueue_->addOperation(operation);
  } else {
    operationManager_->operationQueue()->addOperation(operation);
  }
}

void ZVBLECommandSender::cancelPendingOperations() {
  // Clock operations added above never enter the request queue, so cancelling just one queue would
  // leave the other's work in place.
  operationManager_->operationQueue()->cancelAllOperations();
  dateTimeCommandOperationQueue_->cancelAllOperations();
}
