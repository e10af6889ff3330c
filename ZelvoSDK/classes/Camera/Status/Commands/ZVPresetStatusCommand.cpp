/*
 * Keeps the camera's preset groups current from two sources, the HTTP control API and BLE. Either
 * way the raw bytes go through presetStatusWithData(), which runs the one shared parser under
 * mutex_ and wraps the groups in a status dictionary. The HTTP poll and BLE notifications then
 * write that dictionary to the camera's status, while a BLE snapshot hands it to its caller.
 * Executions over both transports block the calling thread until an answer or the time limit, so
 * they must not run on the queue that delivers the answer.
 */
#include "ZelvoSDK/classes/Camera/Status/Commands/ZVPresetStatusCommand.h"

#include <mutex>
#include <utility>

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraProtoBufResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraEndpoint.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLHTTPResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusSnapshotWaiter.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBufIdentifiers.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/proto/vorp_request_get_preset_status.pb.h"

namespace {

// Shared by the member registration_ and by queryRequestWithParameters(), so both address the same
// status.
constexpr ZVProtoBufStatusRegistration kRegistration = ZVProtoBufIdentifiers::kPresetStatus;
// Preset and preset-group-array changes.
constexpr VORP_EnumRegisterPresetStatus kRegisteredValues[] = {static_cast<VORP_EnumRegisterPresetStatus>(1),
                                                               static_cast<VORP_EnumRegisterPresetStatus>(2)};
constexpr double kRequestTimeout = 5;
// How long an execution waits for its one request, on the clock: well past the request's own
// time-out, so that only an answer that never comes ends it.
constexpr double kExecutionTimeout = 15;

}  // namespace

std::shared_ptr<ZVPresetStatusCommand> ZVPresetStatusCommand::create(const std::shared_ptr<ZVCamera>& camera) {
  return std::shared_ptr<ZVPresetStatusCommand>(new ZVPresetStatusCommand(camera));
}

ZVPresetStatusCommand::ZVPresetStatusCommand(const std::shared_ptr<ZVCamera>& camera)
    : camera_(camera),
      registration_(kRegistration, ZVBLEReply<ZVBLECameraProtoBufResponseSerializer>,
                    ZVBLEStatusRegistration::messageListing(kRegisteredValues,
                                                            &VORP_RequestGetPresetStatus::add_register_preset_status,
                                                            &VORP_RequestGetPresetStatus::add_unregister_preset_status)) {}

ZVPresetStatusCommand::~ZVPresetStatusCommand() = default;

void ZVPresetStatusCommand::registerWithCamera() {
  // The map of command classes deals in the base type, hence the cast. The camera is passed in on
  // creation and kept only weakly, so command and camera do not keep each other alive.
  ZVCamera::registerStatusCommandClass(kZVCameraCommand_PresetStatus, [](const std::shared_ptr<ZVCamera>& camera) {
    return std::static_pointer_cast<ZVStatusCommand>(create(camera));
  });
}

// ---- Reports --------------------------------------------------------------------------------

std::optional<platform::Value> ZVPresetStatusCommand::presetStatusWithData(platform::ByteView data) {
  // Nothing to parse is reported as no status, which leaves the stored presets as they are.
  if (data.empty()) return std::nullopt;
  const auto camera = camera_.lock();
  // A camera that is gone has no settings to caption the presets with.
  const ZVCameraSettingDictionary noSettings;
  const ZVCameraSettingDictionary& settings = camera ? camera->descriptor()->settings() : noSettings;
  std::optional<ZVCameraPresetGroups> groups;
  {
    // The parser keeps its groups between calls and presetGroups() reads them, so both take the
    // lock. It is released before the list is built, which works on the local result only.
    std::lock_guard lock(mutex_);
    groups = presetDataParser_.presetGroupsWithData(data, settings);
  }
  // No result differs from an empty one: if the parser returns zero groups, the status below still
  // carries an empty list and replaces the stored one.
  if (!groups) return std::nullopt;
  platform::Value::Array list;
  for (const auto& group : *groups) list.push_back(platform::Value::object(group));
  return platform::Value::dictionary(
      {{platform::Value(kZVCameraCustomStatus_PresetData), platform::Value(std::move(list))}});
}

void ZVPresetStatusCommand::updateCameraStatus(const platform::Value& status) const {
  if (!status.isDictionary()) return;
  if (const auto camera = camera_.lock()) camera->updateStatus(status);
}

// Decides whether a poll is worth a request. A camera that is gone or a setting without a value
// counts as unmodified, so the poll stays idle until the camera reports a change.
bool ZVPresetStatusCommand::shouldUpdatePresetStatus() const {
  const auto camera = camera_.lock();
  if (!camera) return false;
  const auto modified = camera->valueForSettingsKey(kZVCameraStatus_AppPresetModified);
  return modified && modified->toBool();
}

ZVCameraPresetGroups ZVPresetStatusCommand::presetGroups() const {
  // Returned by value, so the caller's copy stays unchanged when a later message is parsed.
  std::lock_guard lock(mutex_);
  return presetDataParser_.presetGroups();
}

// ---- HTTP control API -----------------------------------------------------------------------

std::optional<platform::URLRequest> ZVPresetStatusCommand::requestWithIPAddress(const std::string& ipAddress,
                                                                                int64_t port) {
  auto url = ZVCameraEndpoint(ipAddress, port).httpURL("/zv/zvControl/preset/get_presets");
  if (!url) return std::nullopt;
  // The local cache is bypassed because a stored answer would hide the very change that led to
  // this request.
  platform::URLRequest request(std::move(*url), platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                               kRequestTimeout);
  request.setHTTPShouldUsePipelining(true);
  return request;
}

void ZVPresetStatusCommand::registerControlStatusUpdater(const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater) {
  if (!statusUpdater) return;
  std::weak_ptr<ZVPresetStatusCommand> weak = shared_from_this();
  statusUpdater->setTaskHandler(
      [weak](const std::shared_ptr<ZVControlStatusUpdater>& updater, platform::Value* status,
             platform::ErrorPtr* error) {
        // Cleared before the checks below, so that a skipped poll reads as neither status nor
        // error instead of leaving the caller's old values in place.
        if (status) *status = {};
        if (error) *error = nullptr;
        const auto self = weak.lock();
        // This test belongs to the poll alone; a direct call of
        // executeWithZVControlStatusUpdater() fetches the presets whether or not they were
        // modified.
        if (!self || !self->shouldUpdatePresetStatus()) return;
        self->executeWithZVControlStatusUpdater(updater, status, error);
      },
      kZVCameraCommand_PresetStatus);
}

void ZVPresetStatusCommand::unregisterControlStatusUpdater(
    const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater) {
  // The key must match the one given to setTaskHandler(), since it is what finds the handler
  // again.
  if (statusUpdater) statusUpdater->removeTaskHandlerWithKey(kZVCameraCommand_PresetStatus);
}

bool ZVPresetStatusCommand::executeWithZVControlStatusUpdater(
    const std::shared_ptr<ZVControlStatusUpdater>& statusUpdater, platform::Value* status, platform::ErrorPtr* error) {
  const auto endpoint = statusUpdater ? statusUpdater->endpoint() : std::nullopt;
  // Each missing piece, be it the updater, the endpoint, its port or the URL, leaves the request
  // empty.
  auto request = endpoint && endpoint->port() ? requestWithIPAddress(endpoint->address(), *endpoint->port()) : std::nullopt;
  // The order of the tests matters: a null updater always gives an empty request, so the updater
  // is not dereferenced in that case.
  if (!request || !statusUpdater->httpClient()) {
    if (status) *status = {};
    if (error) *error = ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, "no camera address");
    return false;
  }
  // The task blocks the timer queue until the client has answered, as the poll expects; the
  // bound only guards against a client that never answers.
  auto waiter = ZVStatusSnapshotWaiter::create();
  // Both callbacks share ownership of the waiter. If the wait gives up after 15 seconds, an answer
  // that comes later still finds a live object.
  statusUpdater->httpClient()->sendRequest(
      std::move(request), ZVURLHTTPResponseSerializer::serializer(),
      [waiter](const std::shared_ptr<ZVHTTPClient>&, const platform::Value& body) { waiter->complete(nullptr, body); },
      [waiter](const std::shared_ptr<ZVHTTPClient>&, const platform::ErrorPtr& failure) {
        waiter->complete(failure, {});
      });
  auto [failure, body] = waiter->wait(platform::secondsToDuration(kExecutionTimeout), "Preset status request");
  platform::Value result;
  if (!failure) {
    const platform::Bytes* bytes = body.bytesPtr();
    // An empty or unparsable body is no failure: the status stays empty, the camera keeps its
    // presets and the method still returns true.
    if (bytes && !bytes->empty()) {
      if (auto presets = presetStatusWithData(*bytes)) {
        // The caller gets the presets nested under "status", whereas the camera's store takes the
        // inner dictionary with the preset key at its top level.
        result = platform::Value::dictionary({{platform::Value("status"), *presets}});
        updateCameraStatus(*presets);
      }
    }
  }
  if (status) *status = std::move(result);
  if (error) *error = failure;
  return failure == nullptr;
}

// ---- BLE ------------------------------------------------------------------------------------

std::shared_ptr<ZVBLECameraMutableRequest> ZVPresetStatusCommand::queryRequestWithParameters(
    const std::vector<platform::Bytes>& parameters, const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  // A temporary registration is enough to build a request; it is given no reply serializer because
  // nothing is sent through it.
  return ZVBLEStatusRegistration(kRegistration, nullptr).queryRequestWithParameters(parameters, peripheral);
}

void ZVPresetStatusCommand::sendRegistrationRequestWithPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral,
                                                                  bool enable, RegistrationCompletion completion) {
  std::weak_ptr<ZVPresetStatusCommand> weak = shared_from_this();
  registration_.sendRegistration(peripheral, enable,
                     [weak, completion](const platform::Value& answer, const platform::ErrorPtr& error) {
                       if (!completion) return;
                       const auto self = weak.lock();
                       const platform::Bytes* bytes = answer.bytesPtr();
                       // The completion is called even when the command is gone or the answer
                       // holds no bytes, then without a status. Dropping the call would leave a
                       // snapshot waiting for its full 15 seconds.
                       completion(!error && self && bytes ? self->presetStatusWithData(*bytes) : std::nullopt, error);
                     });
}

void ZVPresetStatusCommand::enableNotificationsWithUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  if (!statusUpdater) return;
  std::weak_ptr<ZVPresetStatusCommand> weak = shared_from_this();
  // The answer is the camera's current preset list, taken like any notification.
  registration_.enableNotifications(statusUpdater->peripheral(), [weak](const platform::Value& data) {
    const auto self = weak.lock();
    const platform::Bytes* bytes = data.bytesPtr();
    if (!self || !bytes) return;
    // Only a message that parses reaches the store; any other leaves the last known presets
    // standing.
    if (const auto status = self->presetStatusWithData(*bytes)) self->updateCameraStatus(*status);
  });
}

void ZVPresetStatusCommand::disableNotificationsForPeripheral(const std::shared_ptr<ZVBLEPeripheral>& peripheral) {
  // No handler is passed, so the answer to unregistering does not update the presets.
  registration_.disableNotifications(peripheral);
}

void ZVPresetStatusCommand::registerBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  enableNotificationsWithUpdater(statusUpdater);
}

void ZVPresetStatusCommand::unregisterBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater) {
  if (statusUpdater) disableNotificationsForPeripheral(statusUpdater->peripheral());
}

bool ZVPresetStatusCommand::executeWithBLEStatusUpdater(const std::shared_ptr<ZVBLEStatusUpdater>& statusUpdater,
                                                        platform::Value* status, platform::ErrorPtr* error) {
  return ZVBLEStatusRegistration::snapshotWithUpdater(
      statusUpdater,
      [this](const std::shared_ptr<ZVBLEPeripheral>& peripheral, RegistrationCompletion completion) {
        // A snapshot is a registration with enable set to true, as its answer carries the current
        // presets. This path does not write them to the camera; they go back through the
        // completion.
        sendRegistrationRequestWithPeripheral(peripheral, true, std::move(completion));
      },
      kExecutionTimeout, "Preset", status, error);
}
