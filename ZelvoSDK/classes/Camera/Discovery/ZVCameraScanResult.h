#pragma once
// One camera as the camera scanner sees it over one or more networks: the merge of what the
// network scanners reported under one camera identifier. Copyable (the copy shares the
// resolver). Two results are equal when identifier, model, network types (in order) and extra
// attributes match; display name, firmware version and resolver do not count.
// A value: the camera scanner fills it on the thread its network scanners call it on.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ZelvoSDK/classes/Camera/Discovery/ZVScanResultResolver.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"
#include "ZelvoSDK/classes/Models/Values/ZVVersion.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVCameraScanResult : public std::enable_shared_from_this<ZVCameraScanResult> {
 public:
  using Completion = std::function<void(platform::ErrorPtr error)>;

  explicit ZVCameraScanResult(std::string identifier) : identifier_(std::move(identifier)) {}
  ZVCameraScanResult(const ZVCameraScanResult& other);
  ZVCameraScanResult& operator=(const ZVCameraScanResult&) = delete;
  // An independent copy with every property.
  std::shared_ptr<ZVCameraScanResult> copy() const { return std::make_shared<ZVCameraScanResult>(*this); }

  const std::string& identifier() const { return identifier_; }
  const std::optional<std::string>& displayName() const { return displayName_; }
  void setDisplayName(std::optional<std::string> name) { displayName_ = std::move(name); }
  uint64_t model() const { return model_; }
  void setModel(uint64_t model) { model_ = model; }
  const std::optional<ZVVersion>& firmwareVersion() const { return firmwareVersion_; }
  void setFirmwareVersion(std::optional<ZVVersion> version) { firmwareVersion_ = std::move(version); }
  // In the order the networks first reported the camera, without duplicates.
  const std::vector<ZVNetworkType>& networkTypes() const { return networkTypes_; }
  void setNetworkTypes(std::vector<ZVNetworkType> types) { networkTypes_ = std::move(types); }
  const std::shared_ptr<ZVScanResultResolver>& resolver() const { return resolver_; }
  void setResolver(std::shared_ptr<ZVScanResultResolver> resolver) { resolver_ = std::move(resolver); }
  // A dictionary.
  const platform::Value& extraAttributes() const { return extraAttributes_; }
  void setExtraAttributes(platform::Value attributes) { extraAttributes_ = std::move(attributes); }

  bool hasNetwork(ZVNetworkType networkType) const;
  // "WiFi", "BLE", "WiFi | BLE", or none.
  std::optional<std::string> networkTypeAsString() const;

  bool isEqualToCameraScanResult(const ZVCameraScanResult& other) const;
  bool operator==(const ZVCameraScanResult& other) const { return isEqualToCameraScanResult(other); }

  // Fills in model, firmware version and display name through the resolver, unless the result is
  // complete already (then at once, without error). Without a resolver: SDK error 7. A result
  // released before the resolver answers calls nothing. Must be owned by a shared_ptr.
  void resolveWithTimeout(double timeout, Completion completion);

  std::string description() const;

 private:
  const std::string identifier_;
  std::optional<std::string> displayName_;
  uint64_t model_ = 0;
  std::optional<ZVVersion> firmwareVersion_;
  std::vector<ZVNetworkType> networkTypes_;
  std::shared_ptr<ZVScanResultResolver> resolver_;
  platform::Value extraAttributes_{platform::Dictionary()};
};
