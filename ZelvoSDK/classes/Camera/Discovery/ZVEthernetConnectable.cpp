/*
 * Gives access to a camera over a link that needs no handshake: connect, disconnect and pair just
 * report success. The real work is in commandSender() and statusUpdater(), which build their
 * object on first use and keep it under one mutex. Commands and status polling each get their own
 * HTTP client, made up front from the same session settings. A status updater is made only when a
 * command sender can be, so both depend on the endpoint having an address and a port.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVEthernetConnectable.h"

#include <cstdio>

#include "ZelvoSDK/classes/Camera/Discovery/ZVNetworkMonitorProvider.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPCameraClient.h"
#include "ZelvoSDK/classes/Camera/Status/ZVControlStatusUpdater.h"

ZVEthernetConnectable::ZVEthernetConnectable(std::string localAddress, std::string remoteAddress,
                                             std::optional<int64_t> port, std::string macAddress)
    : ZVEthernetConnectable(std::move(localAddress), std::move(remoteAddress), port, std::move(macAddress),
                            ZVHTTPCameraClient::defaultSessionConfiguration()) {}

ZVEthernetConnectable::ZVEthernetConnectable(std::string localAddress, std::string remoteAddress,
                                             std::optional<int64_t> port, std::string macAddress,
                                             const platform::URLSessionConfiguration& sessionConfiguration)
    : localAddress_(std::move(localAddress)),
      endpoint_(std::move(remoteAddress), port),
      macAddress_(std::move(macAddress)),
      httpCommandClient_(ZVHTTPCameraClient::create(sessionConfiguration)),
      httpStatusClient_(ZVHTTPCameraClient::create(sessionConfiguration)) {}

std::shared_ptr<ZVCommandSender> ZVEthernetConnectable::commandSender() {
  std::lock_guard lock(mutex_);
  // The endpoint is const, so when it is not reachable every call answers null; otherwise the
  // first call makes the sender and later ones return the same object.
  if (!commandSender_ && endpoint_.isReachable()) {
    commandSender_ = ZVControlCommandSender::commandSenderForEthernetWithHTTPClient(httpCommandClient_, endpoint_, macAddress_);
  }
  return commandSender_;
}

void ZVEthernetConnectable::connectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) {
  // Runs before this method returns, on the caller's stack, so a caller must not hold a lock that
  // its own completion block takes.
  if (completionBlock) completionBlock(nullptr);
}

void ZVEthernetConnectable::disconnectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) {
  if (completionBlock) completionBlock(nullptr);
}

void ZVEthernetConnectable::pairWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) {
  if (completionBlock) completionBlock(nullptr);
}

std::string ZVEthernetConnectable::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<ZVEthernetConnectable: %p, identifier: ", static_cast<const void*>(this));
  return head + macAddress_ + ", local address: " + localAddress_ + ", remote address: " + endpoint_.address() + ">";
}

std::shared_ptr<ZVStatusUpdater> ZVEthernetConnectable::statusUpdater() {
  // Has to come before the lock: commandSender() takes the same non-recursive mutex, and calling
  // it with the mutex held would deadlock.
  if (!commandSender()) return nullptr;
  std::lock_guard lock(mutex_);
  if (!statusUpdater_) {
    // The updater watches the address pair and ends the link when the USB cable goes.
    statusUpdater_ = ZVControlStatusUpdater::statusUpdaterForEthernetWithHTTPClient(
        httpStatusClient_, endpoint_,
        ZVNetworkMonitorProvider::networkMonitorWithLocalAddress(localAddress_, endpoint_.address()));
  }
  return statusUpdater_;
}
