#pragma once
// One access point a camera scan found. An immutable value: any thread.

#include <cstdint>
#include <string>

class ZVNetworkManagementAPEntry {
 public:
  ZVNetworkManagementAPEntry(std::string ssid, int64_t signalStrength, int64_t frequencyMHz, bool open,
                             bool configured, bool preferred, bool associated)
      : ssid_(std::move(ssid)),
        signalStrength_(signalStrength),
        frequencyMHz_(frequencyMHz),
        open_(open),
        configured_(configured),
        preferred_(preferred),
        associated_(associated) {}

  const std::string& ssid() const { return ssid_; }
  // In bars, as the camera shows them.
  int64_t signalStrength() const { return signalStrength_; }
  int64_t frequencyMHz() const { return frequencyMHz_; }
  // No authentication needed.
  bool open() const { return open_; }
  // The camera knows the network's credentials.
  bool configured() const { return configured_; }
  // The best of the networks with this SSID.
  bool preferred() const { return preferred_; }
  // The camera is joined to it.
  bool associated() const { return associated_; }

 private:
  std::string ssid_;
  int64_t signalStrength_;
  int64_t frequencyMHz_;
  bool open_;
  bool configured_;
  bool preferred_;
  bool associated_;
};
