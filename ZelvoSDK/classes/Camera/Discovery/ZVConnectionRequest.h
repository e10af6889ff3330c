#pragma once
// One camera and the ways to reach it: the connectables, one per link, and the networks the
// connector is to open (by default those of the connectables, in their order, repeats kept).
// Built once per scan result and handed to one connector, which may add a connectable and
// rewrite the requested networks. Thread-safe (a mutex guards the fields).

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"

class ZVConnectionRequest {
 public:
  using Connectables = std::vector<std::shared_ptr<ZVConnectable>>;
  using NetworkTypes = std::vector<ZVNetworkType>;

  ZVConnectionRequest(std::optional<std::string> identifier, std::optional<Connectables> connectables);
  static std::shared_ptr<ZVConnectionRequest> create(std::optional<std::string> identifier,
                                                     std::optional<Connectables> connectables);

  // A request without identifier whose one connectable is the platform's Wi-Fi connectable for
  // that access point; without connectables when the platform has none (as on this host).
  static std::shared_ptr<ZVConnectionRequest> wifiConnectionRequestWithIPAddress(const std::string& ipAddress,
                                                                                 const std::string& macAddress);
  static std::shared_ptr<ZVConnectionRequest> wifiConnectionRequestWithDefaultAddress();

  std::optional<std::string> identifier() const;
  void setIdentifier(std::optional<std::string> identifier);

  Connectables connectables() const;
  // Also sets the requested networks to the connectables' network types, in order.
  void setConnectables(std::optional<Connectables> connectables);

  NetworkTypes requestedNetworks() const;
  void setRequestedNetworks(NetworkTypes requestedNetworks);

  // The connectables whose network type is in `networkTypes`, in the request's order.
  Connectables connectablesByNetworkTypes(const NetworkTypes& networkTypes) const;
  // Whether connectablesByNetworkTypes finds exactly as many connectables as `networkTypes` has
  // entries.
  bool hasConnectablesWithNetworkTypes(const NetworkTypes& networkTypes) const;

  std::string description() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> identifier_;
  Connectables connectables_;
  NetworkTypes requestedNetworks_;
};

using ZVConnectionRequestPtr = std::shared_ptr<ZVConnectionRequest>;
