/*
 * Reaches a camera through the legacy HTTP commands, using one command sender for commands and
 * another for status polling, each on its own HTTP client. Connecting asks the camera for its
 * password, gives it to both senders, then sends a power-on command; only when that succeeds is
 * the link marked ready. The senders and the status updater are made on first use and kept under
 * one mutex, which is not held while commands run or completions are called.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVLegacyConnectable.h"

#include <cstdio>

#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVGetMorvekPasswordCommand.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Camera/Status/ZVLegacyStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

ZVLegacyConnectable::ZVLegacyConnectable(std::string macAddress, std::string ipAddress, std::optional<int64_t> port,
                                         std::optional<int64_t> bossPort,
                                         const platform::URLSessionConfiguration& sessionConfiguration)
    : macAddress_(std::move(macAddress)),
      endpoint_(std::move(ipAddress), port, bossPort),
      httpCommandClient_(ZVHTTPCameraClient::create(sessionConfiguration)),
      httpStatusClient_(ZVHTTPCameraClient::create(sessionConfiguration)) {}

std::shared_ptr<ZVLegacyConnectable> ZVLegacyConnectable::create(std::string macAddress, std::string ipAddress,
                                                                 std::optional<int64_t> port,
                                                                 std::optional<int64_t> bossPort) {
  return create(std::move(macAddress), std::move(ipAddress), port, bossPort,
                ZVHTTPCameraClient::defaultSessionConfiguration());
}

std::shared_ptr<ZVLegacyConnectable> ZVLegacyConnectable::create(
    std::string macAddress, std::string ipAddress, std::optional<int64_t> port, std::optional<int64_t> bossPort,
    const platform::URLSessionConfiguration& sessionConfiguration) {
  // The constructor is private, so std::make_shared cannot be used here.
  return std::shared_ptr<ZVLegacyConnectable>(
      new ZVLegacyConnectable(std::move(macAddress), std::move(ipAddress), port, bossPort, sessionConfiguration));
}

bool ZVLegacyConnectable::isReady() const {
  std::lock_guard lock(mutex_);
  return ready_;
}

void ZVLegacyConnectable::setReady(bool ready) {
  std::lock_guard lock(mutex_);
  ready_ = ready;
}

// Shared by both senders: slot is a reference to the member that keeps the sender, so it may be
// read and written only under mutex_. It stays null when the endpoint lacks what it needs, and the
// next call tries again.
std::shared_ptr<ZVLegacyCommandSender> ZVLegacyConnectable::legacySender(std::shared_ptr<ZVLegacyCommandSender>& slot,
                                                                         const std::shared_ptr<ZVHTTPClient>& client) {
  std::lock_guard lock(mutex_);
  if (!slot && endpoint_.isReachable()) slot = ZVLegacyCommandSender::create(client, endpoint_);
  return slot;
}

std::shared_ptr<ZVCommandSender> ZVLegacyConnectable::commandSender() {
  return legacySender(commandSender_, httpCommandClient_);
}

std::shared_ptr<ZVLegacyCommandSender> ZVLegacyConnectable::statusCommandSender() {
  return legacySender(statusCommandSender_, httpStatusClient_);
}

std::shared_ptr<ZVStatusUpdater> ZVLegacyConnectable::statusUpdater() {
  // Fetched before locking, since legacySender() takes the same non-recursive mutex.
  auto sender = statusCommandSender();
  if (!sender) return nullptr;
  std::lock_guard lock(mutex_);
  // Made on the status sender, the one object the connect step gives the password to, so the
  // poller always polls with the accessory's password once it is known.
  if (!statusUpdater_) statusUpdater_ = ZVLegacyStatusUpdater::create(sender);
  return statusUpdater_;
}

void ZVLegacyConnectable::connectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) {
  auto done = [completionBlock](platform::ErrorPtr error) {
    if (completionBlock) completionBlock(std::move(error));
  };
  // Once ready, a further connect succeeds at once and sends nothing to the camera.
  if (isReady()) {
    done(nullptr);
    return;
  }
  auto sender = commandSender();
  if (!sender) {
    // Without an address or port there is nothing to connect to; say so rather than never answer.
    done(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest, std::string("No command sender")));
    return;
  }
  // The reply blocks hold the connectable weakly, so a pending command does not keep it alive; the
  // sender is captured strongly because the first reply uses it for the second command.
  std::weak_ptr<ZVLegacyConnectable> weak = weak_from_this();
  sender->processCommand(std::make_shared<ZVGetMorvekPasswordCommand>(), [weak, sender, done](ZVCommandResponsePtr response) {
    auto self = weak.lock();
    if (!self) return;
    if (response->error()) {
      // A failed password request ends the attempt before any password is set or power command
      // sent.
      self->setReady(false);
      done(response->error());
      return;
    }
    // When the reply carries no string, both senders are given an absent password and the
    // connection still goes on to the power command.
    const std::string* password = response->data().stringPtr();
    std::optional<std::string> text = password ? std::optional<std::string>(*password) : std::nullopt;
    // The cast holds because commandSender() returns only what legacySender() made, a
    // ZVLegacyCommandSender. Both senders get the password before the power command is sent.
    std::static_pointer_cast<ZVLegacyCommandSender>(sender)->setPassword(text);
    if (auto status = self->statusCommandSender()) status->setPassword(text);
    sender->processCommand(ZVPowerCommand::create(true), [weak, done](ZVCommandResponsePtr power) {
      auto self = weak.lock();
      if (!self) return;
      // If power-on fails, ready_ stays unset, so the next connect starts again with the password
      // request.
      if (!power->error()) self->setReady(true);
      done(power->error());
    });
  });
}

void ZVLegacyConnectable::disconnectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) {
  // Sends nothing and leaves ready_ as it is, so a connect after this still takes the short way.
  if (completionBlock) completionBlock(nullptr);
}

void ZVLegacyConnectable::pairWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) {
  if (completionBlock) completionBlock(nullptr);
}

std::string ZVLegacyConnectable::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<ZVLegacyConnectable: %p, identifier: ", static_cast<const void*>(this));
  // The properties are written as fixed text, not read from the object.
  return head + macAddress_ + ", properties: (null)>";
}
