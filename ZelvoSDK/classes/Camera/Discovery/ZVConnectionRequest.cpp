/*
 * Keeps the identifier, connectables and requested networks of a request behind one mutex. Getters
 * hand out copies and setters replace whole values, so callers work on their own list without
 * holding the lock. Setting the connectables also rewrites the requested networks, so a different
 * choice of networks has to be set afterwards. The Wi-Fi factories ask ZVConnectableProvider and
 * give a request with an empty list when it answers null.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectionRequest.h"

#include <algorithm>
#include <cstdio>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectableProvider.h"
#include "platform/foundation/PrintableText.h"

ZVConnectionRequest::ZVConnectionRequest(std::optional<std::string> identifier,
                                         std::optional<Connectables> connectables) {
  // Uses the setters so that a request drops null entries and derives its requested networks at
  // construction too.
  setIdentifier(std::move(identifier));
  setConnectables(std::move(connectables));
}

std::shared_ptr<ZVConnectionRequest> ZVConnectionRequest::create(std::optional<std::string> identifier,
                                                                 std::optional<Connectables> connectables) {
  return std::make_shared<ZVConnectionRequest>(std::move(identifier), std::move(connectables));
}

namespace {

std::shared_ptr<ZVConnectionRequest> requestWithConnectable(std::shared_ptr<ZVConnectable> connectable) {
  // Null becomes an absent list, which setConnectables stores as an empty one.
  if (!connectable) return ZVConnectionRequest::create(std::nullopt, std::nullopt);
  return ZVConnectionRequest::create(std::nullopt, ZVConnectionRequest::Connectables{std::move(connectable)});
}

}  // namespace

std::shared_ptr<ZVConnectionRequest> ZVConnectionRequest::wifiConnectionRequestWithIPAddress(
    const std::string& ipAddress, const std::string& macAddress) {
  return requestWithConnectable(ZVConnectableProvider::wifiConnectableWithIPAddress(ipAddress, macAddress));
}

std::shared_ptr<ZVConnectionRequest> ZVConnectionRequest::wifiConnectionRequestWithDefaultAddress() {
  return requestWithConnectable(ZVConnectableProvider::defaultWiFiConnectable());
}

std::optional<std::string> ZVConnectionRequest::identifier() const {
  std::lock_guard lock(mutex_);
  return identifier_;
}

void ZVConnectionRequest::setIdentifier(std::optional<std::string> identifier) {
  std::lock_guard lock(mutex_);
  identifier_ = std::move(identifier);
}

ZVConnectionRequest::Connectables ZVConnectionRequest::connectables() const {
  std::lock_guard lock(mutex_);
  return connectables_;
}

void ZVConnectionRequest::setConnectables(std::optional<Connectables> connectables) {
  Connectables list = connectables ? std::move(*connectables) : Connectables{};
  // Null entries must go before the list is stored: the loop below, the lookup by network type and
  // description() dereference entries unchecked.
  list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
  // The types are collected before locking, so no connectable's code runs under mutex_; the two
  // fields then change together under one lock.
  NetworkTypes networks;
  for (const auto& connectable : list) networks.push_back(connectable->networkType());
  std::lock_guard lock(mutex_);
  connectables_ = std::move(list);
  requestedNetworks_ = std::move(networks);
}

ZVConnectionRequest::NetworkTypes ZVConnectionRequest::requestedNetworks() const {
  std::lock_guard lock(mutex_);
  return requestedNetworks_;
}

void ZVConnectionRequest::setRequestedNetworks(NetworkTypes requestedNetworks) {
  std::lock_guard lock(mutex_);
  requestedNetworks_ = std::move(requestedNetworks);
}

ZVConnectionRequest::Connectables ZVConnectionRequest::connectablesByNetworkTypes(
    const NetworkTypes& networkTypes) const {
  Connectables found;
  // Walks a copy, so another thread may replace the list meanwhile.
  for (const auto& connectable : connectables()) {
    if (std::find(networkTypes.begin(), networkTypes.end(), connectable->networkType()) != networkTypes.end()) {
      found.push_back(connectable);
    }
  }
  return found;
}

bool ZVConnectionRequest::hasConnectablesWithNetworkTypes(const NetworkTypes& networkTypes) const {
  // Only the counts are compared. Two connectables of one requested type give 2 against 1, hence
  // false; one connectable against a list naming its type twice gives 1 against 2, also false. An
  // empty list gives 0 against 0, hence true.
  return connectablesByNetworkTypes(networkTypes).size() == networkTypes.size();
}

std::string ZVConnectionRequest::description() const {
  // Both getters lock mutex_, which is not recursive, so it must not be held here.
  const auto id = identifier();
  const auto list = connectables();
  char head[64];
  std::snprintf(head, sizeof head, "<ZVConnectionRequest: %p, identifier: ", static_cast<const void*>(this));
  std::string text = head;
  text += id ? platform::PrintableText::of(*id) : std::string("(null)");
  text += ", connectables: (";
  for (size_t i = 0; i < list.size(); ++i) text += (i ? ", " : "") + list[i]->description();
  text += ")>";
  return text;
}
