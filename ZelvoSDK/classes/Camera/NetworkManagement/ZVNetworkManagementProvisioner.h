#pragma once
// Lets a connected camera join a Wi-Fi access point as a client: starts an access-point scan on
// the camera, collects the scan's entries through its fetcher, and asks the camera to connect to
// a network it already knows or to a new one. One per camera, made on first use.
//
// Threads: any thread may call. Scans and connects are started on the provisioner's serial
// queue; replies arrive on the transport's queue; every completion runs on the main queue. The
// camera is held weakly; a reply that comes after the provisioner is gone is dropped.
// The password of a network is a secret: it is handed to the command and nowhere else.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVNetworkManagementScanResultFetcher.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"

class ZVCamera;

class ZVNetworkManagementProvisioner : public std::enable_shared_from_this<ZVNetworkManagementProvisioner> {
 public:
  using Entries = ZVNetworkManagementScanResultFetcher::Entries;
  using APListCompletion = std::function<void(std::optional<Entries> entries, platform::ErrorPtr error)>;
  using ErrorCompletion = std::function<void(platform::ErrorPtr error)>;

  static std::shared_ptr<ZVNetworkManagementProvisioner> create(const std::shared_ptr<ZVCamera>& camera);

  std::shared_ptr<ZVCamera> camera() const { return camera_.lock(); }
  const std::shared_ptr<ZVNetworkManagementScanResultFetcher>& fetcher() const { return fetcher_; }

  // Scans and collects every entry: an empty list for a scan that found nothing; none with the
  // error of the scan or of the fetch.
  void requestWiFiAPList(APListCompletion completionBlock);
  // With a password (an empty one too) the camera joins a new network; without one, a network it
  // knows. The intent travels as the request's owner purpose.
  void connectToWiFiSSID(std::string ssid, std::optional<std::string> password, uint64_t intent,
                         ErrorCompletion completionBlock);

 private:
  explicit ZVNetworkManagementProvisioner(const std::shared_ptr<ZVCamera>& camera);

  std::weak_ptr<ZVCamera> camera_;
  std::shared_ptr<ZVNetworkManagementScanResultFetcher> fetcher_;
  platform::DispatchQueuePtr queue_;
};
