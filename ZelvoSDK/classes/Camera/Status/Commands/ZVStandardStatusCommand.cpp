/*
 * Turns three transports' replies into one snapshot shape, a dictionary with a status part and an
 * optional settings part, and hands it to the camera. Each execute form starts an asynchronous
 * request, blocks on a waiter that the request's completion fills, and returns the result through
 * its out-parameters. BLE changes take a second path: notification fragments go into the response
 * receiver, which calls back with a whole message that is decoded and sorted by its identifier
 * into status or settings. Both BLE paths share one query serializer, and the registrations are
 * written only after the observer that receives their answers has been set.
 */
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVStandardStatusCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraQueryCapabilityRequestSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraQueryResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraEndpoint.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolFields.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolParser.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVLegacyStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusSnapshotWaiter.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/PrintableText.h"

namespace {

// The first form is requested on every legacy poll. Its reply decides whether a second request
// follows and which of the two camera forms that one uses.
constexpr ZVLegacyForm kMorvekStatusForm{.path = "/morvek/se"};
constexpr ZVLegacyForm kCameraSettingsForm{.path = "/camera/se"};
constexpr ZVLegacyForm kCameraExtendedSettingsForm{.path = "/camera/sx"};

// Without settings the key is left out altogether, so deliverToCamera skips updateSettings. An
// empty settings dictionary is still stored and does reach updateSettings.
platform::Value snapshotOf(platform::Value status, std::optional<platform::Value> settings) {
  platform::Dictionary snapshot;
  snapshot.set(kZVStatusSnapshotStatusKey, std::move(status));
  if (settings) snapshot.set(kZVStatusSnapshotSettingsKey, std::move(*settings));
  return platform::Value(std::move(snapshot));
}

// Carries no settings part, so delivering it changes the power state without touching the settings
// the camera already has.
platform::Value poweredOffSnapshot() {
  return snapshotOf(platform::Value::dictionary({{kZVCameraCustomStatus_PoweredOn, false}}), std::nullopt);
}

// The result of an execution, handed out through the out-parameters that are given.
bool handOut(const ZVStatusSnapshotWaiter::Result& result, platform::Value* status, platform::ErrorPtr* error) {
  // On failure the caller's status is overwritten with an empty value, so nothing from an earlier
  // call can be taken for a result. On success the error is likewise reset to null.
  if (status != nullptr) *status = result.error ? platform::Value() : result.status;
  if (error != nullptr) *error = result.error;
  return !result.error;
}

// A missing key and a value that is not a number, such as a string, both read as false.
bool isTrue(const platform::Value* value) { return value != nullptr && value->isNumber() && value->toBool(); }

// Built on first use and shared from then on; the language makes that initialisation safe when two
// threads arrive together. Query answers and notifications are both decoded by it, so their
// entries have the same form.
const std::shared_ptr<ZVBLEResponseSerializer>& querySerializer() {
  static const std::shared_ptr<ZVBLEResponseSerializer> serializer =
      std::make_shared<ZVBLECameraQueryResponseSerializer>();
  return serializer;
}

// Only a query that waits names the response characteristic. The registration commands use the
// second form, because their answers are picked up by the notification observer instead.
ZVBLECameraRequest queryTarget(const std::shared_ptr<ZVBLEPeripheral>& peripheral, bool waitsForAnswer) {
  if (waitsForAnswer) {
    return ZVBLECameraRequest(peripheral, {ZVBLECommandSender::queryUUID()}, ZVBLECommandSender::queryResponseUUID(),
                              ZVBLECommandSender::controlServiceUUID());
  }
  return ZVBLECameraRequest(peripheral, {ZVBLECommandSender::queryUUID()}, ZVBLECommandSender::controlServiceUUID());
}

}  // namespace

// The constructor is private, so std::make_shared cannot reach it. The object has to be owned by a
// shared_ptr before any register method runs, since those call shared_from_this.
std::shared_ptr<ZVStandardStatusCommand> ZVStandardStatusCommand::create(const std::shared_ptr<ZVCamera>& camera) {
  return std::shared_ptr<ZVStandardStatusCommand>(new ZVStandardStatusCommand(camera));
}

ZVStandardStatusCommand::~ZVStandardStatusCommand() = default;

std::string_view ZVStandardStatusCommand::identifier() const { return kZVCameraCommand_Status; }

// Made on first use and not in the constructor, where weak_from_this would still be empty and the
// receiver would have no delegate. The delegate is weak because the command owns the receiver; a
// strong one would keep both alive for good. The returned reference stays valid after the lock is
// released, as the member is set once and not replaced.
const std::shared_ptr<ZVBLECameraResponseReceiver>& ZVStandardStatusCommand::bleResponseReceiver() {
  std::lock_guard lock(mutex_);
  if (!bleResponseReceiver_) {
    bleResponseReceiver_ = ZVBLECameraResponseReceiver::create();
    bleResponseReceiver_->setDelegate(std::weak_ptr<ZVBLEResponseReceiverDelegate>(weak_from_this()));
  }
  return bleResponseReceiver_;
}

// The queue runs one operation at a time. Queries and registration writes all go through this
// manager, so a write queued behind a query waits for its turn.
const std::shared_ptr<ZVBLERequestOperationManager>& ZVStandardStatusCommand::bleOperationManager() {
  std::lock_guard lock(mutex_);
  if (!bleOperationManager_) {
    bleOperationManager_ = ZVBLERequestOperationManager::manager();
    bleOperationManager_->operationQueue()->setMaxConcurrentOperationCount(1);
  }
  return bleOperationManager_;
}

// ---- Registration --------------------------------------------------------------------------

void ZVStandardStatusCommand::registerControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater) {
  // The updater keeps the handler, so a strong capture would keep the command alive for as long as
  // it is registered. Once the command is gone, the handler does nothing and leaves both
  // out-parameters as they were.
  std::weak_ptr<ZVStandardStatusCommand> weak = shared_from_this();
  statusUpdater->setTaskHandler(
      [weak](const std::shared_ptr<ZVControlStatusUpdater>& updater, platform::Value* status, platform::ErrorPtr* error) {
        if (auto self = weak.lock()) self->executeWithZVControlStatusUpdater(updater, status, error);
      },
      identifier());
}

// The key must be the one used for registering, or the handler would stay in place.
void ZVStandardStatusCommand::unregisterControlStatusUpdater(
    const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater) {
  statusUpdater->removeTaskHandlerWithKey(identifier());
}

void ZVStandardStatusCommand::registerLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater) {
  // Weak for the same reason as in the control updater's handler. No key is given here, which is
  // why unregistering sets a null handler instead of removing one by name.
  std::weak_ptr<ZVStandardStatusCommand> weak = shared_from_this();
  statusUpdater->setTaskHandler(
      [weak](const std::shared_ptr<ZVLegacyStatusUpdater>& updater, platform::Value* status, platform::ErrorPtr* error) {
        if (auto self = weak.lock()) self->executeWithLegacyStatusUpdater(updater, status, error);
      });
}

void ZVStandardStatusCommand::unregisterLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater) {
  statusUpdater->setTaskHandler(nullptr);
}

void ZVStandardStatusCommand::registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  enableNotificationsWithUpdater(statusUpdater, nullptr);
}

void ZVStandardStatusCommand::unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  disableNotificationsForPeripheral(statusUpdater->peripheral());
}

// ---- Executions ----------------------------------------------------------------------------

void ZVStandardStatusCommand::deliverToCamera(const platform::Value& snapshot) const {
  const auto camera = camera_.lock();
  if (!camera) return;
  // Each part is passed on only if the snapshot has it. A powered-off snapshot has no settings, so
  // updateSettings is not called and the status alone changes.
  if (const platform::Value* status = snapshot.find(kZVStatusSnapshotStatusKey)) camera->updateStatus(*status);
  if (const platform::Value* settings = snapshot.find(kZVStatusSnapshotSettingsKey)) camera->updateSettings(*settings);
}

bool ZVStandardStatusCommand::executeWithZVControlStatusUpdater(
    const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater, platform::Value* status, platform::ErrorPtr* error) {
  // The completion shares ownership of the waiter, so a reply that comes after the time limit
  // still finds a live object. This method must not run on the main queue: the reply is delivered
  // there, and the wait would hold it back until the limit ran out.
  auto waiter = ZVStatusSnapshotWaiter::create();
  // One reading of the endpoint: the link may be lost between two.
  const auto endpoint = statusUpdater->endpoint();
  // A missing endpoint is passed on as a missing request, which ends in a network error through
  // the same completion. The waiter is therefore released at once and not after the full time
  // limit.
  requestZVControlSnapshotWithHTTPClient(
      statusUpdater->httpClient(),
      endpoint ? requestWithIPAddress(endpoint->address(), endpoint->port()) : std::nullopt,
      [waiter](const platform::ErrorPtr& e, const platform::Value& s) { waiter->complete(e, s); });
  // The slowest failing request takes 4 * 5 + 3 * 2 = 26 seconds, which is within the 30 allowed.
  // Raising the retry count, the interval or the request's time-out means raising this limit too.
  const auto result = waiter->wait(platform::secondsToDuration(kControlExecutionTimeout), "Status request");
  // Despite its name, result.status holds the whole snapshot, settings included. A failed poll
  // delivers nothing, so the camera keeps its last values.
  if (!result.error) deliverToCamera(result.status);
  return handOut(result, status, error);
}

bool ZVStandardStatusCommand::executeWithLegacyStatusUpdater(const std::shared_ptr<ZVLegacyStatusUpdater>& statusUpdater,
                                                             platform::Value* status, platform::ErrorPtr* error) {
  auto waiter = ZVStatusSnapshotWaiter::create();
  // The camera is needed here only for its descriptor, which names the settings to pick out.
  // Without one, every parsed value stays in the status part.
  const auto camera = camera_.lock();
  requestLegacySnapshotWithCommandSender(
      statusUpdater->commandSender(), camera ? camera->descriptor() : nullptr,
      [waiter](const platform::ErrorPtr& e, const platform::Value& s) { waiter->complete(e, s); });
  const auto result = waiter->wait(platform::secondsToDuration(kLegacyExecutionTimeout), "Legacy status request");
  if (!result.error) deliverToCamera(result.status);
  return handOut(result, status, error);
}

bool ZVStandardStatusCommand::executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater,
                                                          platform::Value* status, platform::ErrorPtr* error) {
  auto waiter = ZVStatusSnapshotWaiter::create();
  requestBLESnapshotWithPeripheral(statusUpdater->peripheral(),
                                   [waiter](const platform::ErrorPtr& e, const platform::Value& s) {
                                     // The completion shares the waiter, so an answer arriving
                                     // after the wait has ended is harmless to memory; complete
                                     // reports by its return value that the waiter was already
                                     // finished.
                                     if (!waiter->complete(e, s)) {
                                       ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelError,
                                             "BLE snapshot completion called after already finished!");
                                     }
                                   });
  return handOut(waiter->wait(platform::secondsToDuration(kBLEExecutionTimeout), "BLE status request"), status, error);
}

// ---- HTTP control API ----------------------------------------------------------------------

std::optional<platform::URLRequest> ZVStandardStatusCommand::requestWithIPAddress(
    const std::optional<std::string>& ipAddress, const std::optional<int64_t>& port) {
  if (!ipAddress) return std::nullopt;
  return ZVControlCommandSender::requestWithURL(ZVCameraEndpoint(*ipAddress, port).httpURL("/zv/zvControl/status"));
}

void ZVStandardStatusCommand::requestZVControlSnapshotWithHTTPClient(const std::shared_ptr<ZVHTTPClient>& httpClient,
                                                                     std::optional<platform::URLRequest> request,
                                                                     SnapshotCompletion completion) {
  // Without a client or an address (the link is gone) there is nothing to ask.
  if (!httpClient || !request) {
    // The failure is posted and not called directly, so the completion runs on the main queue like
    // every other outcome and never inside this call.
    platform::DispatchQueue::main()->async([completion] {
      completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "No camera address for the status request"),
                 platform::Value());
    });
    return;
  }
  httpClient->sendRequest(
      std::move(request), ZVURLJSONResponseSerializer::serializer(),
      [completion](const std::shared_ptr<ZVHTTPClient>&, const platform::Value& reply) {
        // A reply that arrived but has the wrong form is reported as invalid data, unlike a failed
        // transfer, which becomes a network error below. The logged text is limited to 1024.
        if (!reply.isDictionary()) {
          ZVLOG(ZVLOG_ZelvoSDK_WiFi_Status_Updater, ZVSDKLogLevelDebug,
                "Received invalid responseObject from status request: %s",
                platform::PrintableText::of(reply.description(), 1024).c_str());
          completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "status response not a dictionary"),
                     platform::Value());
          return;
        }
        // A camera about to shut down counts as off, whatever else it reports.
        const platform::Value* state = reply.find("state");
        if (state && isTrue(state->find(kZVCameraStatus_ShutdownPending))) {
          completion(nullptr, poweredOffSnapshot());
          return;
        }
        // The reply already has the snapshot's layout, so a copy is enough, and only the power
        // entry is added. If the reply has no status dictionary, nothing is added and the reply is
        // passed on as it came.
        platform::Value result = reply;
        if (platform::Value* status = result.dictionaryPtr()->find(kZVStatusSnapshotStatusKey);
            status && status->isDictionary()) {
          status->dictionaryPtr()->set(kZVCameraCustomStatus_PoweredOn, true);
        }
        completion(nullptr, result);
      },
      [completion](const std::shared_ptr<ZVHTTPClient>&, const platform::ErrorPtr& error) {
        completion(ZVSDKError::errorWithNetworkError(error), platform::Value());
      },
      kHTTPRetryCount, kHTTPRetryInterval);
}

// ---- Legacy protocol -----------------------------------------------------------------------

void ZVStandardStatusCommand::requestLegacySnapshotWithCommandSender(
    const std::shared_ptr<ZVLegacyCommandSender>& commandSender, std::shared_ptr<const ZVCameraDescriptor> descriptor,
    SnapshotCompletion completion) {
  if (!commandSender) {
    platform::DispatchQueue::main()->async([completion] {
      completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "No legacy link for the status request"),
                 platform::Value());
    });
    return;
  }
  // The two requests are chained: the camera form is sent from inside this completion, because the
  // first reply tells whether the camera is on and which form it understands. The captures keep
  // the sender and descriptor alive until then.
  ZVLegacyCommandExecutor::execute(
      kMorvekStatusForm, {}, commandSender,
      [commandSender, descriptor, completion](const ZVCommandResponsePtr& morvekResponse) {
        if (morvekResponse->error()) {
          completion(morvekResponse->error(), platform::Value());
          return;
        }
        // A reply without bytes or one that does not parse becomes an empty dictionary, not an
        // error, and so takes the branch for a camera that is not powered on.
        const platform::Bytes* morvekBytes = morvekResponse->data().bytesPtr();
        platform::Dictionary accessory =
            ZVLegacyProtocolParser::parseMorvekStatus(morvekBytes ? platform::ByteView(*morvekBytes) : platform::ByteView())
                .value_or(platform::Dictionary());
        const platform::Value* poweredOn = accessory.find(kZVCameraCustomStatus_PoweredOn);
        // A missing entry counts the same as false. The accessory's own values then make up the
        // whole status, without settings, and the second request is not sent.
        if (!poweredOn || !poweredOn->toBool()) {
          completion(nullptr, snapshotOf(platform::Value(accessory), std::nullopt));
          return;
        }
        const platform::Value* protocol = accessory.find(kFieldMorvekSaysCameraProtocolVersion);
        // Version 1 or higher selects the extended form; 0, a missing entry or a non-number
        // selects the basic one. The flag is captured below because the reply has to be parsed by
        // the parser that matches the form requested.
        const bool extended = protocol && protocol->isNumber() && protocol->toInt64() >= 1;
        ZVLegacyCommandExecutor::execute(
            extended ? kCameraExtendedSettingsForm : kCameraSettingsForm, {}, commandSender,
            [accessory, extended, descriptor, completion](const ZVCommandResponsePtr& cameraResponse) {
              if (cameraResponse->error()) {
                // Only an explicit false turns the failure into the "not attached" error. If the
                // first reply said nothing about it, the request's own error is passed on.
                const platform::Value* attached = accessory.find(kFieldMorvekSaysCameraAttached);
                if (attached && !attached->toBool()) {
                  completion(ZVSDKError::errorWithCode(
                                 ZVSDKErrorCodeLegacyAccessoryNotAttached,
                                 ZVSDKError::mainBundleLocalizedString("Camera is not attached to Morvek")),
                             platform::Value());
                } else {
                  completion(cameraResponse->error(), platform::Value());
                }
                return;
              }
              const platform::Bytes* bytes = cameraResponse->data().bytesPtr();
              const platform::ByteView view = bytes ? platform::ByteView(*bytes) : platform::ByteView();
              auto parsed = extended ? ZVLegacyProtocolParser::parseCameraExtendedSettings(view)
                                     : ZVLegacyProtocolParser::parseCameraSettings(view);
              if (!parsed) {
                completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, "Invalid legacy camera status"),
                           platform::Value());
                return;
              }
              // The order of the next steps matters. The accessory's entries are merged first and
              // win over equal keys, so that the conversion sees both replies; the conversion
              // comes before the split, because the split removes entries from this dictionary.
              for (const auto& [key, value] : accessory) parsed->set(key, value);
              convertLegacySettings(*parsed);
              platform::Dictionary settings;
              if (descriptor) {
                // Moves each value from its key path in the reply to the setting's identifier. The
                // copy must come before the erase, since the pointer refers into the dictionary
                // being changed. Whatever no setting claims remains as status. If two settings
                // shared a key path, only the first one visited would get the value.
                for (const auto& [identifier, setting] : descriptor->settings()) {
                  if (!setting || setting->keyPath().empty()) continue;
                  if (const platform::Value* value = parsed->find(setting->keyPath())) {
                    settings.set(identifier, *value);
                    parsed->erase(setting->keyPath());
                  }
                }
              }
              // Settings are given even when empty, so after a full legacy reply the camera
              // receives both an updateStatus and an updateSettings call.
              completion(nullptr, snapshotOf(platform::Value(std::move(*parsed)), platform::Value(std::move(settings))));
            });
      });
}

// The two special values are tested first, as they would otherwise fall through to 3. The upper
// bounds are inclusive: 10 gives 0, 11 and 40 give 1, 41 and 70 give 2, and 71 gives 3. Negative
// input gives 0.
int64_t ZVStandardStatusCommand::ZVBatteryLevelForKM2BatteryLevel(int64_t level) {
  if (level == 255) return 4;
  if (level == 254) return 98;
  if (level <= 10) return 0;
  if (level <= 40) return 1;
  if (level <= 70) return 2;
  return 3;
}

// Run this once for each reply. The battery step is not repeatable: a raw level of 55 becomes 2,
// and a second pass would take that 2 for a raw level and make it 0.
void ZVStandardStatusCommand::convertLegacySettings(platform::Dictionary& settings) {
  // An absent or non-numeric entry gives no value, which compares unequal to every number. The
  // comparisons with 0 below are therefore false for a missing count, not true.
  auto integer = [&](std::string_view key) -> std::optional<int64_t> {
    const platform::Value* value = settings.find(key);
    if (!value || !value->isNumber()) return std::nullopt;
    return value->toInt64();
  };
  auto flag = [&](std::string_view key) { return isTrue(settings.find(key)); };

  // Encoding is also inferred when mode group 2 is combined with the busy flag; busy in another
  // group does not count. The entry is written in every case, so it is present afterwards even if
  // the reply lacked it.
  const bool encoding = flag(kZVCameraStatus_SystemEncodingActive) ||
                        (integer(kZVCameraStatus_AppModeGroup) == 2 && flag(kZVCameraStatus_SystemBusy));
  settings.set(kZVCameraStatus_SystemEncodingActive, encoding);

  // The first match wins: a card error gives 3 even if the video count is 65535, and that count
  // gives 2 even if nothing remains. The value 1 needs both the remaining time and the remaining
  // photos to be 0; with 0 photos but 30 of video time the status stays 0.
  int64_t sdStatus = 0;
  if (flag(kFieldCardError)) {
    sdStatus = 3;
  } else if (integer(kZVCameraStatus_StorageNumTotalVideos) == 65535) {
    sdStatus = 2;
  } else if (integer(kZVCameraStatus_StorageRemainingVideoTime) == 0 &&
             integer(kZVCameraStatus_StorageRemainingPhotos) == 0) {
    sdStatus = 1;
  }
  settings.set(kZVCameraStatus_StorageSdStatus, sdStatus);

  // A missing model counts as 0 and is converted; from model 2 on, the levels stay as received.
  // Each level is copied out before its key is overwritten, and an absent one is not created.
  if (integer(kFieldMorvekSaysCameraModel).value_or(0) <= 1) {
    for (std::string_view key : {kZVCameraStatus_SystemInternalBatteryLevel, kFieldMorvekBatteryLevel}) {
      if (const auto level = integer(key)) settings.set(key, ZVBatteryLevelForKM2BatteryLevel(*level));
    }
  }
}

// ---- BLE -----------------------------------------------------------------------------------

std::shared_ptr<ZVBLECameraRequestOperation> ZVStandardStatusCommand::queryRequestWithQueryID(
    uint8_t queryId, const std::shared_ptr<ZVBLEPeripheral>& peripheral,
    ZVBLERequestOperationManager::SuccessBlock success, ZVBLERequestOperationManager::FailureBlock failure) {
  ZVBLECameraQueryCapabilityRequestSerializer serializer;
  ZVBLECameraRequestPtr request =
      serializer.mutableRequestWithCameraRequest(queryTarget(peripheral, true), 0, queryId, queryId, {});
  return bleOperationManager()->WRITE_NOTIFY(std::move(request), querySerializer(), std::move(success),
                                             std::move(failure));
}

// No success or failure handler is given, so the outcome of the write is not seen here. The answer
// to a registration arrives through the observer set in enableNotificationsWithUpdater.
void ZVStandardStatusCommand::sendCommandWithQueryID(uint8_t queryId, const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  ZVBLECameraQueryCapabilityRequestSerializer serializer;
  bleOperationManager()->WRITE(queryTarget(peripheral, false), queryId, {}, serializer, nullptr, nullptr);
}

void ZVStandardStatusCommand::requestBLESnapshotWithPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral,
                                                               SnapshotCompletion completion) {
  // The status query is sent only once the settings query has succeeded, and the first answer is
  // carried along in the second's captures. A failure of either ends the snapshot with its own
  // message and the underlying error, so half a snapshot is not delivered.
  std::weak_ptr<ZVStandardStatusCommand> weak = shared_from_this();
  queryRequestWithQueryID(
      kQueryAllSettings, peripheral,
      [weak, peripheral, completion](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::Value& settings) {
        const auto self = weak.lock();
        if (!self) return;
        self->queryRequestWithQueryID(
            kQueryAllStatus, peripheral,
            [settings, completion](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::Value& reply) {
              // An answer that is not a dictionary becomes an empty one, and the power entry is
              // added all the same: having answered both queries, the camera is on.
              platform::Dictionary status = reply.dictionaryPtr() ? *reply.dictionaryPtr() : platform::Dictionary();
              status.set(kZVCameraCustomStatus_PoweredOn, true);
              completion(nullptr, snapshotOf(platform::Value(std::move(status)),
                                             settings.isDictionary() ? settings : platform::Value(platform::Dictionary())));
            },
            [completion](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::ErrorPtr& error) {
              completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "Error retrieving status", error),
                         platform::Value());
            });
      },
      [completion](const std::shared_ptr<ZVBLECameraRequestOperation>&, const platform::ErrorPtr& error) {
        completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeNetwork, "Error retrieving settings", error),
                   platform::Value());
      });
}

void ZVStandardStatusCommand::enableNotificationsWithUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater,
                                                             std::function<void(const platform::ErrorPtr&)> completion) {
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelDebug, "registering status commands over BLE.");
  const auto& peripheral = statusUpdater->peripheral();
  if (!peripheral) return;
  std::weak_ptr<ZVStandardStatusCommand> weak = shared_from_this();
  // The observer holds the receiver strongly but the command weakly. As the receiver's delegate is
  // weak too, observing does not keep the command alive.
  const auto receiver = bleResponseReceiver();
  peripheral->observeNotificationForCharacteristicUUID(
      ZVBLECommandSender::queryResponseUUID(), ZVBLECommandSender::controlServiceUUID(), weak_from_this(),
      [weak, receiver](std::optional<platform::Bytes> data, platform::ErrorPtr error) {
        const auto self = weak.lock();
        if (!self) return;
        if (error) {
          ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelError, "Status update error: %s",
                platform::describeError(error).c_str());
          // Only this error marks the camera as off. Other errors are logged and leave the
          // camera's status alone.
          if (error->is(platform::kBluetoothErrorDomain, 7)) {
            if (const auto camera = self->camera_.lock()) {
              camera->updateStatus(platform::Value::dictionary({{kZVCameraCustomStatus_PoweredOn, false}}));
            }
          }
          return;
        }
        // One message may be spread over several notifications. The receiver collects them and
        // calls receiverDidFinishLoading once the message is complete, so fragments must be passed
        // on in the order they arrive.
        receiver->appendData(data);
      },
      [completion](platform::ErrorPtr error) {
        if (error) {
          ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelError, "Enabling notifications error: %s",
                platform::describeError(error).c_str());
        }
        if (completion) completion(error);
      });
  // Sent after the observer is set, because the answers carry the current values and come in
  // through it. They give the camera its starting state before anything has changed.
  sendCommandWithQueryID(kRegisterStatus, peripheral);
  sendCommandWithQueryID(kRegisterSettings, peripheral);
}

void ZVStandardStatusCommand::disableNotificationsForPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  if (!peripheral) return;
  // The two UUIDs and the observer must match those given when observing began. The observer is
  // removed before the writes, so the answers to the unregistrations are no longer handled here.
  peripheral->removeObserverForCharacteristicUUID(ZVBLECommandSender::queryResponseUUID(),
                                                  ZVBLECommandSender::controlServiceUUID(), weak_from_this());
  sendCommandWithQueryID(kUnregisterStatus, peripheral);
  sendCommandWithQueryID(kUnregisterSettings, peripheral);
}

void ZVStandardStatusCommand::receiverDidFinishLoading(ZVBLEResponseReceiver& receiver) {
  platform::ErrorPtr error;
  const platform::Bytes data = receiver.responseData();
  // A message that cannot be decoded is not treated here: the response and error go on together,
  // and handleStateChangesWithResponse drops the message.
  const auto response = querySerializer()->responseObjectWithData(data, &error);
  if (response) {
    ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelTrace, "response - id:0x%llx|0x%llx\n%s",
          static_cast<unsigned long long>(response->feature()), static_cast<unsigned long long>(response->identifier()),
          platform::PrintableText::of(response->data().description(), 1024).c_str());
  }
  handleStateChangesWithResponse(response, error);
}

// A message that could not be put together is only logged. The camera keeps its values until a
// later notification or snapshot replaces them.
void ZVStandardStatusCommand::receiver(ZVBLEResponseReceiver&, const platform::ErrorPtr& error) {
  ZVLOG(ZVLOG_ZelvoSDK_BLE_Status_Updater, ZVSDKLogLevelError, "%s", platform::describeError(error).c_str());
}

void ZVStandardStatusCommand::handleStateChangesWithResponse(const ZVBLECameraResponsePtr& response,
                                                             const platform::ErrorPtr& error) {
  // A decoding error, a missing response and an error reported by the response itself all end here
  // without changing the camera.
  if (error || !response || response->error()) return;
  const auto camera = camera_.lock();
  if (!camera) return;
  const platform::Dictionary* entries = response->data().dictionaryPtr();
  if (!entries) return;
  switch (response->identifier()) {
    // The answer to a registration and a later notification have the same content, so 0x52 and
    // 0x92 are handled alike, as are 0x53 and 0x93 below.
    case kRegisterSettings:
    case kSettingsNotification:
      camera->updateSettings(response->data());
      break;
    case kRegisterStatus:
    case kStatusNotification: {
      platform::Dictionary status = *entries;
      // A status message proves the camera is on. This also reverses the false that a notification
      // error may have set earlier; a settings message does not touch the power state.
      status.set(kZVCameraCustomStatus_PoweredOn, true);
      camera->updateStatus(platform::Value(std::move(status)));
      break;
    }
    default:
      break;  // the snapshot answers (0x12, 0x13) come this way too
  }
}
