/*
 * Sends control commands to one camera over HTTP and tracks whether that route is usable.
 * processCommand() hands the sender to the command, which can call back into the send methods;
 * these all end in the longest sendRequest() overload and from there in ZVHTTPCommandTransport.
 * Usability comes from the client and endpoint, the Ethernet flag and apAvailable_, which status
 * notifications keep up to date. Those notifications have no effect until setCamera() has named
 * the camera they must come from.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"

#include <algorithm>

#include "ZelvoSDK/classes/Camera/Control/ZVCommand.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraAccessPointChange.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCommandTransport.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLHTTPResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraNotifications.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"


std::shared_ptr<ZVControlCommandSender> ZVControlCommandSender::create(std::shared_ptr<ZVHTTPClient> httpClient,
                                                                       std::string ipAddress,
                                                                       std::optional<int64_t> port,
                                                                       std::string macAddress) {
  return create(std::move(httpClient), ZVCameraEndpoint(std::move(ipAddress), port), std::move(macAddress));
}

std::shared_ptr<ZVControlCommandSender> ZVControlCommandSender::create(std::shared_ptr<ZVHTTPClient> httpClient,
                                                                       ZVCameraEndpoint endpoint,
                                                                       std::string macAddress) {
  // The observer is added only once a shared pointer owns the sender, because its block needs a
  // weak pointer to it. A strong one would make the notification center keep the sender alive, and
  // the destructor, which removes the observer, would never run.
  auto sender = std::shared_ptr<ZVControlCommandSender>(
      new ZVControlCommandSender(std::move(httpClient), std::move(endpoint), std::move(macAddress)));
  std::weak_ptr<ZVControlCommandSender> weak = sender;
  // The camera isn't known yet, so this listens to the notifications of all objects, and
  // cameraStatusChanged() sorts out the ones from other cameras.
  sender->observer_ = platform::NotificationCenter::defaultCenter().addObserver(
      std::string(kZVCameraStatusChangedNotification), nullptr, [weak](const platform::Notification& notification) {
        if (auto self = weak.lock()) self->cameraStatusChanged(notification);
      });
  return sender;
}

std::shared_ptr<ZVControlCommandSender> ZVControlCommandSender::commandSenderForWiFiWithHTTPClient(
    std::shared_ptr<ZVHTTPClient> httpClient, std::string ipAddress, std::optional<int64_t> port,
    std::string macAddress) {
  auto sender = create(std::move(httpClient), std::move(ipAddress), port, std::move(macAddress));
  // Until the first notification says otherwise, the access point counts as available if there is
  // a client, an address and a port.
  sender->apAvailable_.store(sender->hasLink());
  return sender;
}

std::shared_ptr<ZVControlCommandSender> ZVControlCommandSender::commandSenderForEthernetWithHTTPClient(
    std::shared_ptr<ZVHTTPClient> httpClient, std::string ipAddress, std::optional<int64_t> port,
    std::string macAddress) {
  return commandSenderForEthernetWithHTTPClient(std::move(httpClient), ZVCameraEndpoint(std::move(ipAddress), port),
                                                std::move(macAddress));
}

std::shared_ptr<ZVControlCommandSender> ZVControlCommandSender::commandSenderForEthernetWithHTTPClient(
    std::shared_ptr<ZVHTTPClient> httpClient, ZVCameraEndpoint endpoint, std::string macAddress) {
  auto sender = create(std::move(httpClient), std::move(endpoint), std::move(macAddress));
  // This flag alone satisfies the second half of isEnabled(), so an Ethernet sender works although
  // its access point starts as unavailable. Later notifications may still change apAvailable_, but
  // that doesn't alter the outcome for this sender.
  sender->ethernetConnection_.store(true);
  sender->apAvailable_.store(false);
  return sender;
}

ZVControlCommandSender::ZVControlCommandSender(std::shared_ptr<ZVHTTPClient> httpClient, ZVCameraEndpoint endpoint,
                                               std::string macAddress)
    : endpoint_(std::move(endpoint)),
      macAddress_(std::move(macAddress)),
      httpClient_(std::move(httpClient)) {}

ZVControlCommandSender::~ZVControlCommandSender() {
  if (observer_) platform::NotificationCenter::defaultCenter().removeObserver(observer_);
}

// Locked because a notification may be reading camera_ on its posting thread. Passing null
// detaches the sender: no notification matches after that, and apAvailable_ keeps its last value.
void ZVControlCommandSender::setCamera(const std::shared_ptr<const ZVCameraAccessPointState>& camera) {
  std::lock_guard lock(cameraMutex_);
  camera_ = camera;
}

bool ZVControlCommandSender::hasLink() const { return httpClient_ && endpoint_.isReachable(); }

std::optional<platform::URL> ZVControlCommandSender::baseURL() const {
  const auto endpoint = endpoint_.http();
  return endpoint ? endpoint->baseURL() : std::nullopt;
}

std::optional<platform::URL> ZVControlCommandSender::secureBaseURL() const {
  const int32_t port = securePort_.load();
  const auto endpoint = endpoint_.secure(port >= 0 ? std::optional<int64_t>(port) : std::nullopt);
  return endpoint ? endpoint->baseURL() : std::nullopt;
}

std::optional<platform::URLRequest> ZVControlCommandSender::requestWithURL(const std::optional<platform::URL>& url) {
  if (!url) return std::nullopt;
  // Local cache data is bypassed because a control request has to reach the camera: a stored reply
  // would neither carry out a command nor show the current state.
  platform::URLRequest request(*url, platform::URLRequestCachePolicy::ReloadIgnoringLocalCacheData,
                               kRequestTimeoutInterval);
  request.setHTTPShouldUsePipelining(true);
  return request;
}

// The short overloads ask for no retries and a JSON reply. Without an identifier, as here, the
// caller has nothing to name the request by in cancelRequestWithCommandIdentifier().
void ZVControlCommandSender::sendRequest(std::optional<platform::URLRequest> request,
                                         ZVCommandCompletionBlock completionBlock) {
  sendRequest(std::move(request), ZVURLJSONResponseSerializer::serializer(), std::nullopt, 0, 0.0,
              std::move(completionBlock), nullptr);
}

void ZVControlCommandSender::sendRequest(std::optional<platform::URLRequest> request,
                                         std::optional<std::string> identifier,
                                         ZVCommandCompletionBlock completionBlock) {
  sendRequest(std::move(request), ZVURLJSONResponseSerializer::serializer(), std::move(identifier), 0, 0.0,
              std::move(completionBlock), nullptr);
}

void ZVControlCommandSender::sendRequest(std::optional<platform::URLRequest> request,
                                         std::optional<std::string> identifier,
                                         ZVCommandCompletionBlock completionBlock,
                                         ZVHTTPClientProgressBlock uploadProgressBlock) {
  sendRequest(std::move(request), ZVURLJSONResponseSerializer::serializer(), std::move(identifier), 0, 0.0,
              std::move(completionBlock), std::move(uploadProgressBlock));
}

// Differs from the shortest sendRequest() only in its serializer, for replies that are not to be
// read as JSON.
void ZVControlCommandSender::sendDataRequest(std::optional<platform::URLRequest> request,
                                             ZVCommandCompletionBlock completionBlock) {
  sendRequest(std::move(request), ZVURLHTTPResponseSerializer::serializer(), std::nullopt, 0, 0.0,
              std::move(completionBlock), nullptr);
}

void ZVControlCommandSender::sendRequest(std::optional<platform::URLRequest> request,
                                         ZVHTTPResponseSerializerPtr responseSerializer,
                                         std::optional<std::string> identifier, uint64_t retryCount,
                                         double retryInterval, ZVCommandCompletionBlock completionBlock,
                                         ZVHTTPClientProgressBlock uploadProgressBlock) {
  // The client and the request are passed on unchecked, even when the client is null or the
  // request is none, as requestWithURL() returns for a missing URL.
  ZVHTTPCommandTransport::send(httpClient_, std::move(request), std::move(responseSerializer), std::move(identifier),
                               retryCount, retryInterval, std::move(completionBlock), std::move(uploadProgressBlock));
}

void ZVControlCommandSender::cancelRequestWithCommandIdentifier(const std::string& identifier) {
  if (httpClient_) httpClient_->cancelRequest(identifier);
}

// The link comes first: without a client, address or port the sender is disabled whatever the
// flags say. With a link, either flag is enough, so a Wi-Fi sender is switched off by apAvailable_
// turning false and an Ethernet sender is not.
bool ZVControlCommandSender::isEnabled() const {
  if (!hasLink()) return false;
  return hasEthernetConnection() || isAPAvailable();
}

bool ZVControlCommandSender::canProcessCommandWithIdentifier(std::string_view identifier) const {
  return canProcessCommandWithIdentifierSupportedCommands(identifier, ZVCommandSenderConfig::supportedWiFiCommands());
}

bool ZVControlCommandSender::canProcessInternalCommandWithIdentifier(std::string_view identifier) const {
  return canProcessCommandWithIdentifierSupportedCommands(identifier,
                                                          ZVCommandSenderConfig::supportedInternalWiFiCommands());
}

bool ZVControlCommandSender::canProcessCommandWithIdentifierSupportedCommands(
    std::string_view identifier, const ZVCommandIdentifierTable& supportedCommands) const {
  // While the sender is disabled it declines even the commands in the table. The answer holds only
  // for the moment, since a notification on another thread can change apAvailable_ right after it.
  return isEnabled() && supportedCommands.contains(identifier);
}

void ZVControlCommandSender::processCommand(const std::shared_ptr<ZVCommand>& command,
                                            ZVCommandCompletionBlock completionBlock) {
  // Has to come before the command is dereferenced. Whether the sender is enabled is not looked at
  // here, so callers ask canProcessCommandWithIdentifier() first.
  if (refuseMissingCommand(command, completionBlock)) return;
  // The command chooses the request that suits this kind of sender. It receives a shared pointer
  // and can thus keep the sender alive while it works, which also means that the sender itself
  // must be owned by one.
  command->executeWithZVControlCommandSender(shared_from_this(), std::move(completionBlock));
}

void ZVControlCommandSender::cameraStatusChanged(const platform::Notification& notification) {
  std::weak_ptr<const ZVCameraAccessPointState> camera;
  {
    // Only the copy is made under the lock. The camera is read and the log line written after its
    // release, so neither holds up setCamera(), and a camera that calls setCamera() in return
    // can't deadlock.
    std::lock_guard lock(cameraMutex_);
    camera = camera_;
  }
  for (const auto& change : ZVCameraAccessPointChange::changesIn(notification, camera)) {
    // Each entry overwrites the one before. If the access point reports power 1 while the
    // application core is inactive and both keys changed, the flag goes to true and then to false,
    // and the sender ends up without its access point.
    apAvailable_.store(change.apAvailable);
    // isEnabled() is asked after the store, so the line shows the effect of this change; for an
    // Ethernet sender with a link it stays "enabled" either way.
    ZVLOG(ZVLOG_ZelvoSDK_WiFi_Command_Sender, ZVSDKLogLevelDebug, "%s change detected. WiFi command sender is %s",
          change.what, isEnabled() ? "enabled" : "disabled");
  }
}
