#pragma once
// A camera found on a USB-Ethernet link (network type 0): complete when reported, so it has no
// resolver and no extra attributes. Filled in by the scanner before it is reported, then read
// only.

#include "ZelvoSDK/classes/Camera/Discovery/ZVEthernetConnectable.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVScanResult.h"

class ZVEthernetScanResult : public ZVScanResult {
 public:
  explicit ZVEthernetScanResult(std::string identifier) : identifier_(std::move(identifier)) {}

  ZVNetworkType networkType() const override { return ZVNetworkTypeWiFi; }
  std::string identifier() const override { return identifier_; }
  std::optional<std::string> displayName() const override { return displayName_; }
  std::optional<ZVVersion> version() const override { return version_; }
  uint64_t model() const override { return model_; }
  std::shared_ptr<ZVConnectable> connectable() const override { return connectable_; }
  std::shared_ptr<ZVScanResultResolver> resolver() const override { return nullptr; }
  platform::Value extraAttributes() const override { return platform::Value(platform::Dictionary()); }

  const std::shared_ptr<ZVEthernetConnectable>& ethernetConnectable() const { return connectable_; }

  void setDisplayName(std::optional<std::string> displayName) { displayName_ = std::move(displayName); }
  void setVersion(std::optional<ZVVersion> version) { version_ = std::move(version); }
  void setModel(uint64_t model) { model_ = model; }
  void setConnectable(std::shared_ptr<ZVEthernetConnectable> connectable) { connectable_ = std::move(connectable); }

  std::string description() const;

 private:
  std::string identifier_;
  std::optional<std::string> displayName_;
  std::optional<ZVVersion> version_;
  uint64_t model_ = 0;
  std::shared_ptr<ZVEthernetConnectable> connectable_;
};
