/*
 * Takes a connection request through to a ready camera or to an error for the delegate. connect()
 * may first join the camera's Wi-Fi with the help of a BLE link; then the links of the requested
 * networks are opened side by side and retried while all of them fail. The opened links supply the
 * command senders and status updaters of one camera, which is initialised, validated and started.
 * The steps run as callbacks on several queues, so an accepted request gets a number from
 * attempt_, and isCurrent() checks it together with the state to stop work that was cancelled or
 * replaced.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraConnector.h"

#include <algorithm>
#include <cctype>

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraIdentifierValidator.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraModelNumberValidator.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraNetworkValidator.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVWiFiHotspotHelperProvider.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/CrossClient/ZVAnalyticsSetClientInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Init/ZVInitCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiAPEnableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderManager.h"
#include "ZelvoSDK/classes/Camera/Status/ZVStatusUpdaterManager.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/QueueCheck.h"
#include "platform/foundation/Bundle.h"

namespace {

const int32_t& logComponent() { return ZVLOG_ZelvoSDK_Camera_Connector; }

std::string describe(const platform::ErrorPtr& error) {
  return error ? error->localizedDescription() : std::string("(null)");
}

// The state of one attempt over the links: what failed and what opened, in arrival order.
struct AttemptOutcome {
  // Links may report from different threads, so once they have been started the fields below are
  // touched only under this lock.
  std::mutex mutex;
  size_t pending = 0;
  std::vector<platform::ErrorPtr> failures;
  std::vector<std::shared_ptr<ZVConnectable>> connected;
};

}  // namespace

std::shared_ptr<ZVCameraConnector> ZVCameraConnector::create() {
  return std::shared_ptr<ZVCameraConnector>(new ZVCameraConnector());
}

std::shared_ptr<ZVCameraConnectorDelegate> ZVCameraConnector::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVCameraConnector::setDelegate(std::weak_ptr<ZVCameraConnectorDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}

std::shared_ptr<ZVConnectionRequest> ZVCameraConnector::connectionRequest() const {
  std::lock_guard lock(mutex_);
  return connectionRequest_;
}

std::vector<std::shared_ptr<ZVCameraPropertyValidator>> ZVCameraConnector::cameraPropertyValidators() const {
  std::lock_guard lock(mutex_);
  return cameraPropertyValidators_;
}

// Both parts are needed: cancel() changes only the state, and a new request changes the number.
// Example: attempt 3 is cancelled and attempt 4 starts; the state is Connecting again, but 3 no
// longer equals 4, so the late steps of attempt 3 stop.
bool ZVCameraConnector::isCurrent(uint64_t attempt) const {
  return connectionState_.load() == ConnectionStateConnecting && attempt_.load() == attempt;
}

// kCanceledFormat must contain "%@": without it find() returns npos and replace() throws.
platform::ErrorPtr ZVCameraConnector::canceledError() const {
  std::string message(kCanceledFormat);
  const auto request = connectionRequest();
  message.replace(message.find("%@"), 2, request ? request->description() : std::string("(null)"));
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, message);
}

void ZVCameraConnector::connect(std::shared_ptr<ZVConnectionRequest> request) {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  {
    std::lock_guard lock(mutex_);
    // validateCamera() asks the validators in this order.
    cameraPropertyValidators_ = {std::make_shared<ZVCameraIdentifierValidator>(),
                                 std::make_shared<ZVCameraModelNumberValidator>(),
                                 std::make_shared<ZVCameraNetworkValidator>()};
  }
  // A request made during a running attempt is dropped with a log line; the running one goes on
  // and the delegate is not told.
  if (connectionState_.load() == ConnectionStateConnecting) {
    ZVLOG(logComponent(), ZVSDKLogLevelDebug, "Connection request already in progress");
    return;
  }
  if (!request) request = ZVConnectionRequest::create(std::nullopt, std::nullopt);
  const auto requested = request->requestedNetworks();
  const bool wantsWiFi = std::find(requested.begin(), requested.end(), ZVNetworkTypeWiFi) != requested.end();
  // The detour over the hotspot helper is taken only when Wi-Fi is asked for and no Wi-Fi link is
  // known yet. Without a supported helper or a BLE link to work with, the request goes on with the
  // links it has.
  if (wantsWiFi && !request->hasConnectablesWithNetworkTypes({ZVNetworkTypeWiFi})) {
    auto helper = ZVWiFiHotspotHelperProvider::wifiHotspotHelper();
    const auto ble = request->connectablesByNetworkTypes({ZVNetworkTypeBLE});
    if (helper && helper->isSupported() && !ble.empty()) {
      std::weak_ptr<ZVCameraConnector> weak = weak_from_this();
      helper->joinCameraWiFiWithConnectable(
          ble.front(), [weak, request, requested](std::shared_ptr<ZVConnectable> joined, platform::ErrorPtr error) {
            auto self = weak.lock();
            if (!self) return;
            if (error || !joined) {
              // A failed join is not fatal by itself: if the request still has a link for one of
              // its requested networks, the attempt goes on with that one.
              if (request->connectablesByNetworkTypes(request->requestedNetworks()).empty()) {
                // Nothing else to try: the request ends here.
                self->connectionDidFailWithError(self->attempt_.load(), error);
                return;
              }
            } else {
              auto connectables = request->connectables();
              connectables.push_back(std::move(joined));
              request->setConnectables(std::move(connectables));
              request->setRequestedNetworks(requested);
            }
            self->connectWithConnectionRequest(request);
          });
      return;
    }
  }
  connectWithConnectionRequest(std::move(request));
}

void ZVCameraConnector::connectWithConnectionRequest(std::shared_ptr<ZVConnectionRequest> request) {
  connectionState_ = ConnectionStateConnecting;
  const uint64_t attempt = ++attempt_;
  {
    std::lock_guard lock(mutex_);
    connectionRequest_ = request;
  }
  std::weak_ptr<ZVCameraConnector> weak = weak_from_this();
  // The first round starts with the full retry count and no earlier error; later rounds keep the
  // same attempt number, so a cancel stops them too.
  connectWithConnectionRequest(attempt, request, kNumberOfRetries, nullptr,
                               [weak, attempt](platform::ErrorPtr error, Connectables connected) {
                                 if (auto self = weak.lock()) self->attemptDidEnd(attempt, error, connected);
                               });
}

void ZVCameraConnector::connectWithConnectionRequest(uint64_t attempt, const std::shared_ptr<ZVConnectionRequest>& request,
                                                     int64_t numberOfRetries, platform::ErrorPtr error,
                                                     AttemptCompletion completionBlock) {
  // Asked again before each round, because the request may have been cancelled or replaced while
  // the previous round was on its way.
  if (!isCurrent(attempt)) {
    completionBlock(canceledError(), {});
    return;
  }
  ZVLOG(logComponent(), ZVSDKLogLevelTrace, "Connection request - count %lld", static_cast<long long>(numberOfRetries));
  // The count runs down through zero, so there is one try more than its starting value: from 2 the
  // rounds are 2, 1 and 0, and the call with -1 ends the attempt with the first link error of the
  // last round.
  if (numberOfRetries < 0) {
    completionBlock(error, {});
    return;
  }
  const auto connectables = request->connectablesByNetworkTypes(request->requestedNetworks());
  auto outcome = std::make_shared<AttemptOutcome>();
  // Set to the full number before any link is started. Counting up inside the loop would let a
  // link that reports at once bring the count to zero while others have not begun.
  outcome->pending = connectables.size();
  std::weak_ptr<ZVCameraConnector> weak = weak_from_this();
  auto finished = [weak, attempt, request, numberOfRetries, outcome, total = connectables.size(), completionBlock] {
    platform::DispatchQueue::global()->async([weak, attempt, request, numberOfRetries, outcome, total, completionBlock] {
      std::vector<platform::ErrorPtr> failures;
      Connectables connected;
      {
        std::lock_guard lock(outcome->mutex);
        failures = outcome->failures;
        connected = outcome->connected;
      }
      // Only a round in which each link failed is repeated. With three links, two failures and one
      // success, 2 differs from 3 and the attempt goes on with the one open link. With no links at
      // all, total is 0 and the round ends without an error and with an empty list.
      if (total > 0 && failures.size() == total && failures.front()) {
        // The next round starts on the main queue, at once and without a delay. It carries the
        // failure that arrived first, which becomes the reported error if no tries are left.
        platform::DispatchQueue::main()->async([weak, attempt, request, numberOfRetries, first = failures.front(), completionBlock] {
          if (auto self = weak.lock()) {
            self->connectWithConnectionRequest(attempt, request, numberOfRetries - 1, first, completionBlock);
          }
        });
        return;
      }
      completionBlock(nullptr, connected);
    });
  };
  if (connectables.empty()) {
    finished();
    return;
  }
  for (const auto& connectable : connectables) {
    // Each link has to call its block exactly once: a call left out keeps pending above zero, and
    // the round then never ends.
    connectable->connectWithCompletionBlock([outcome, connectable, finished](platform::ErrorPtr linkError) {
      bool last = false;
      {
        std::lock_guard lock(outcome->mutex);
        if (linkError) {
          outcome->failures.push_back(std::move(linkError));
        } else {
          outcome->connected.push_back(connectable);
        }
        // Decided under the lock so that exactly one link sees the count reach zero; finished() is
        // then called with the lock released.
        last = --outcome->pending == 0;
      }
      if (last) finished();
    });
  }
}

// True only for a request whose single link is BLE and cannot carry commands and control. With a
// second link in the request the answer is false, whatever that link is.
bool ZVCameraConnector::isNetworkChangeRequiredForConnectionRequest(const ZVConnectionRequest& request) {
  const auto connectables = request.connectables();
  if (connectables.size() != 1 || connectables.front()->networkType() != ZVNetworkTypeBLE) return false;
  // Kept in a local variable because support points into it.
  const platform::Value properties = connectables.front()->properties();
  const platform::Value* support = properties.find(ZVConnectablePropertyKey_BLECommandAndControlSupport);
  // A link that does not state the property counts as one without support.
  return !support || !support->toBool();
}

void ZVCameraConnector::attemptDidEnd(uint64_t attempt, const platform::ErrorPtr& error, const Connectables& connected) {
  if (error) {
    connectionDidFailWithError(attempt, error);
    return;
  }
  auto senders = std::make_shared<ZVCommandSenderManager>();
  auto updaters = ZVStatusUpdaterManager::create();
  // Only links that opened are registered, so a link that failed in this round takes no part in
  // the camera's commands or status.
  for (const auto& connectable : connected) {
    senders->registerCommandSender(connectable->commandSender());
    updaters->registerStatusUpdater(connectable->statusUpdater());
  }
  const auto request = connectionRequest();
  std::weak_ptr<ZVCameraConnector> weak = weak_from_this();
  // Such a link can only be used to switch on the camera's Wi-Fi access point. This branch
  // therefore ends in a failure even when the command succeeds: the delegate then gets the error
  // that asks for a change of network interface.
  if (request && isNetworkChangeRequiredForConnectionRequest(*request)) {
    const auto first = connected.empty() ? nullptr : connected.front();
    enableWiFiAPWithCommandSender(first ? first->commandSender() : nullptr, [weak, attempt, first](platform::ErrorPtr commandError) {
      auto self = weak.lock();
      if (!self || !self->isCurrent(attempt)) return;
      platform::ErrorPtr failure =
          commandError ? commandError
                       : ZVSDKError::errorWithCode(ZVSDKErrorCodeRequestRequiresNetworkInterfaceChange,
                                                   std::string(kNetworkInterfaceChangeMessage));
      if (!first) {
        self->connectionDidFailWithError(attempt, failure);
        return;
      }
      // The link is closed before the failure is reported, and an error from closing it is
      // ignored, so the delegate gets the reason found above.
      first->disconnectWithCompletionBlock([weak, attempt, failure](platform::ErrorPtr) {
        if (auto self = weak.lock()) self->connectionDidFailWithError(attempt, failure);
      });
    });
    return;
  }
  createCameraWithCommandSenderManager(
      attempt, senders, updaters, [weak, attempt, connected](platform::ErrorPtr creationError, std::shared_ptr<ZVCamera> camera) {
        auto self = weak.lock();
        if (!self) return;
        // Cancelled or replaced while the camera was being set up: its links are closed here, and
        // this branch reports nothing.
        if (!self->isCurrent(attempt)) {
          disconnectConnectables(connected, nullptr);
          return;
        }
        platform::ErrorPtr failure = creationError;
        // A rejection counts through the error that the validator stores in failure; the returned
        // bool is not read here.
        if (!failure && camera) self->validateCamera(*camera, &failure);
        if (failure || !camera) {
          // A missing camera without an error still needs a reason to report.
          if (!failure) failure = ZVSDKError::unknownErrorWithMessage(std::nullopt);
          disconnectConnectables(connected, [weak, attempt, failure] {
            if (auto self = weak.lock()) self->connectionDidFailWithError(attempt, failure);
          });
          return;
        }
        // The camera is set up and its status updates are started before the delegate is told of
        // it.
        self->finishInitializationForCamera(camera);
        self->connectionDidSucceedWithCamera(attempt, camera);
      });
}

void ZVCameraConnector::enableWiFiAPWithCommandSender(const std::shared_ptr<ZVCommandSender>& commandSender,
                                                      std::function<void(platform::ErrorPtr)> completionBlock) {
  if (!commandSender) {
    completionBlock(ZVSDKError::unsupportedErrorWithMessage(std::string("Command is not supported in this configuration")));
    return;
  }
  commandSender->processCommand(std::make_shared<ZVWiFiAPEnableCommand>(), [completionBlock](ZVCommandResponsePtr response) {
    // No response counts as success here, unlike the init command, where it becomes an unknown
    // error.
    completionBlock(response ? response->error() : nullptr);
  });
}

void ZVCameraConnector::createCameraWithCommandSenderManager(uint64_t attempt, std::shared_ptr<ZVCommandSenderManager> senders,
                                                             std::shared_ptr<ZVStatusUpdaterManager> updaters,
                                                             CameraCompletion completionBlock) {
  // Builds the camera in three steps, each needing the one before: the init command returns the
  // description, the parsed description creates the camera, and a first snapshot fills it. An
  // error in any of them ends the chain with a null camera.
  processInitCommand(
      attempt, std::make_shared<ZVInitCommand>(), senders, kNumberOfRetries, nullptr,
      [senders, updaters, completionBlock](ZVCommandResponsePtr response) {
        const platform::ErrorPtr error = response ? response->error() : ZVSDKError::unknownErrorWithMessage(std::nullopt);
        if (error) {
          ZVLOG(logComponent(), ZVSDKLogLevelError, "init command failed with error  %s", describe(error).c_str());
          completionBlock(error, nullptr);
          return;
        }
        ZVLOG(logComponent(), ZVSDKLogLevelDebug, "init command succeeded");
        platform::ErrorPtr parseError;
        auto descriptor = ZVCameraDescriptionJSONParser::parse(response->data(), &parseError);
        if (!descriptor) {
          ZVLOG(logComponent(), ZVSDKLogLevelError, "failed to get camera descriptor %s", describe(parseError).c_str());
          completionBlock(parseError ? parseError : ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidData, std::nullopt), nullptr);
          return;
        }
        auto camera = ZVCamera::create(descriptor);
        // Both managers are attached before the snapshot is requested, because they are the
        // camera's way to the opened links.
        camera->setCommandSenderManager(senders);
        camera->setStatusUpdateManager(updaters);
        // The block holds the camera, which has no other owner here until the snapshot has been
        // answered.
        camera->requestSnapshotWithcompletion([camera, completionBlock](platform::ErrorPtr snapshotError) {
          if (snapshotError) {
            completionBlock(snapshotError, nullptr);
            return;
          }
          ZVLOG(logComponent(), ZVSDKLogLevelDebug, "request snapshot succeeded");
          completionBlock(nullptr, camera);
        });
      });
}

// Sends the init command and repeats it while the reply is missing or carries an error. The count
// works as it does for the links: from 2 the command is sent up to three times, and the call with
// -1 hands on the last reply, which may be null.
void ZVCameraConnector::processInitCommand(uint64_t attempt, std::shared_ptr<ZVCommand> initCommand,
                                           std::shared_ptr<ZVCommandSenderManager> senders, int64_t numberOfRetries,
                                           ZVCommandResponsePtr response, ZVCommandCompletionBlock completionBlock) {
  if (!isCurrent(attempt)) {
    completionBlock(ZVCommandResponse::commandResponseWithData({}, canceledError()));
    return;
  }
  ZVLOG(logComponent(), ZVSDKLogLevelTrace, "Processing Init command - count %lld", static_cast<long long>(numberOfRetries));
  if (numberOfRetries < 0) {
    completionBlock(response);
    return;
  }
  std::weak_ptr<ZVCameraConnector> weak = weak_from_this();
  senders->processCommand(initCommand, ZVNetworkTypeWiFi,
                          [weak, attempt, initCommand, senders, numberOfRetries, completionBlock](ZVCommandResponsePtr reply) {
                            if (reply && !reply->error()) {
                              completionBlock(reply);
                              return;
                            }
                            // The next try hops to the main queue instead of calling itself from
                            // inside the reply block.
                            platform::DispatchQueue::main()->async(
                                [weak, attempt, initCommand, senders, numberOfRetries, reply, completionBlock] {
                                  if (auto self = weak.lock()) {
                                    self->processInitCommand(attempt, initCommand, senders, numberOfRetries - 1, reply,
                                                             completionBlock);
                                  }
                                });
                          });
}

bool ZVCameraConnector::validateCamera(const ZVCamera& camera, platform::ErrorPtr* error) const {
  // Stops at the first validator that refuses, so error holds that one's reason. The list is a
  // copy taken under the lock, and the validators run without holding it.
  for (const auto& validator : cameraPropertyValidators()) {
    if (!validator->validateCamera(camera, error)) return false;
  }
  return true;
}

bool ZVCameraConnector::shouldSetAnalyticsClientInfo() const {
  auto identifier = platform::Bundle::main() ? platform::Bundle::main()->identifier() : std::nullopt;
  std::string lower = identifier.value_or(std::string());
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The identifier was lowered first, so the prefix has to be lower-case to match. The added dot
  // keeps longer names apart: if the prefix were "com.maker", "COM.Maker.App" would match and give
  // false, while "com.makers.app" would not and gives true. A missing identifier is an empty
  // string and gives true as well.
  return lower.find(std::string(kMakerBundlePrefix) + ".") == std::string::npos;
}

void ZVCameraConnector::finishInitializationForCamera(const std::shared_ptr<ZVCamera>& camera) {
  // The clock and the client info are sent without a completion block, so their outcome does not
  // affect the connection.
  camera->setDateTime(std::chrono::system_clock::now(), nullptr);
  if (shouldSetAnalyticsClientInfo()) camera->processCommand(std::make_shared<ZVAnalyticsSetClientInfoCommand>(), nullptr);
  camera->startStatusUpdates();
}

// Closes the links side by side and calls completionBlock once on the main queue after the last
// one has reported. Errors from closing are ignored, an empty list completes straight away, and a
// null completionBlock is allowed.
void ZVCameraConnector::disconnectConnectables(const Connectables& connectables, std::function<void()> completionBlock) {
  struct Pending {
    std::mutex mutex;
    size_t count = 0;
  };
  auto pending = std::make_shared<Pending>();
  // The full number is stored before the loop, so a link that reports at once cannot end the count
  // early.
  pending->count = connectables.size();
  auto done = [completionBlock] {
    if (completionBlock) platform::DispatchQueue::main()->async(completionBlock);
  };
  if (connectables.empty()) {
    done();
    return;
  }
  for (const auto& connectable : connectables) {
    connectable->disconnectWithCompletionBlock([pending, done](platform::ErrorPtr) {
      bool last = false;
      {
        std::lock_guard lock(pending->mutex);
        last = --pending->count == 0;
      }
      if (last) done();
    });
  }
}

void ZVCameraConnector::connectionDidSucceedWithCamera(uint64_t attempt, const std::shared_ptr<ZVCamera>& camera) {
  if (attempt_.load() != attempt) return;  // a newer request runs: this one's outcome is nobody's
  // Back to Idle before the delegate is called, so the delegate can start a new request from
  // inside its callback.
  connectionState_ = ConnectionStateIdle;
  auto self = shared_from_this();
  // The strong pointer keeps the delegate alive until the main queue has run the call; with no
  // delegate the outcome is not reported.
  if (auto target = delegate()) {
    platform::DispatchQueue::main()->async([self, target, camera] { target->connectorDidConnectToCamera(self, camera); });
  }
}

void ZVCameraConnector::connectionDidFailWithError(uint64_t attempt, const platform::ErrorPtr& error) {
  // Only the number is compared, not the state: cancel() leaves attempt_ alone, so the error of an
  // attempt cancelled while its links were opening still gets through.
  if (attempt_.load() != attempt) {
    ZVLOG(logComponent(), ZVSDKLogLevelDebug, "dropping the outcome of an earlier request: %s", describe(error).c_str());
    return;
  }
  connectionState_ = ConnectionStateIdle;
  platform::ErrorPtr delivered = error;
  // The request for a network interface change passes unchanged so that the delegate can recognise
  // it. Other errors, a cancellation and a null error among them, are replaced by the general
  // connection error, with the original handed along.
  if (!error || error->domain() != ZVSDKErrorDomain || error->code() != ZVSDKErrorCodeRequestRequiresNetworkInterfaceChange) {
    delivered = ZVSDKError::errorWithCode(ZVSDKErrorCodeConnectionRequestError, std::string(kConnectionRequestErrorMessage), error);
  }
  auto self = shared_from_this();
  if (auto target = delegate()) {
    platform::DispatchQueue::main()->async([self, target, delivered] { target->connectorDidFailToConnectWithError(self, delivered); });
  }
}

void ZVCameraConnector::cancel() {
  ZV_DCHECK_ON(platform::DispatchQueue::main());
  if (connectionState_.load() != ConnectionStateConnecting) return;
  if (auto request = connectionRequest()) {
    // Goes over all links of the request, including those of networks that were not requested.
    for (const auto& connectable : request->connectables()) connectable->finish();
  }
  // Leaving Connecting makes isCurrent() false, and the running attempt stops at its next check.
  connectionState_ = ConnectionStateIdle;
}
