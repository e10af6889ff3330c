#pragma once
// What a camera says about itself: firmware version, model number and name, serial number, the
// name and MAC address of its access point, capability bits, lens count, whether it needs a
// firmware update, and the networks it requires. Built from an "info" dictionary (the camera
// description's, the camera info reply's) through infoWithProperties, which never fails: every
// missing, null or wrongly typed value takes its default.
// Any thread: changeSSID is the one change after creation, made where the camera's Wi-Fi setup
// completes while readers ask from anywhere, so the SSID has a lock of its own and is read as a
// copy; every other field is fixed at creation.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"
#include "ZelvoSDK/classes/Models/Values/ZVVersion.h"
#include "platform/foundation/Value.h"

class ZVCameraInfo {
 public:
  using NetworkTypes = std::vector<ZVNetworkType>;

  // The MAC address, when there is one, goes through fixMACAddress with the model number.
  ZVCameraInfo(std::optional<ZVVersion> version, uint64_t model, std::optional<std::string> modelName,
               std::optional<std::string> serialNumber, std::optional<std::string> ssid,
               std::optional<std::string> macAddress, uint32_t capabilities, bool defaultCredentialFlag,
               uint64_t lensCount, bool updateRequired, std::optional<NetworkTypes> requiredNetworks);

  // The dictionary's keys are the kZVCameraInfo…Key constants. An absent or non-dictionary value
  // gives an info of defaults only (lens count 1).
  static std::shared_ptr<ZVCameraInfo> infoWithProperties(const platform::Value* properties);
  // Each element's network type by name (networkTypeFromString), unknown names and non-texts
  // left out, order and repeats kept; none instead of an empty list.
  static std::optional<NetworkTypes> requiredNetworksFromJSONArray(const platform::Value* array);
  // Cameras of model 12 and later report their access point's MAC with the locally administered
  // bit of the first octet clear; it is set here (D4… becomes D6…). Older models, and texts
  // shorter than two characters, are returned unchanged.
  static std::string fixMACAddress(std::string_view macAddress, uint64_t model);

  const std::optional<ZVVersion>& version() const { return version_; }
  uint64_t model() const { return model_; }
  const std::optional<std::string>& modelName() const { return modelName_; }
  const std::optional<std::string>& serialNumber() const { return serialNumber_; }
  std::optional<std::string> ssid() const;
  const std::optional<std::string>& macAddress() const { return macAddress_; }
  uint32_t capabilities() const { return capabilities_; }
  bool hasDefaultCredentials() const { return defaultCredentials_; }
  uint64_t lensCount() const { return lensCount_; }
  bool isUpdateRequired() const { return updateRequired_; }
  const std::optional<NetworkTypes>& requiredNetworks() const { return requiredNetworks_; }

  // After the camera accepted a new access-point name.
  void changeSSID(std::optional<std::string> ssid);

  // Access-point name, model name, serial number and MAC present on both and equal, the same
  // default-credentials flag, lens count and update flag, equal versions (isEqualToVersion) and
  // equal required-network lists (both absent counts as equal). Model number and capabilities
  // play no part.
  bool isEqualToCameraInfo(const ZVCameraInfo& other) const;
  // One line of name:value pairs, texts in double quotes, flags as YES or NO.
  std::string description() const;

 private:
  std::optional<ZVVersion> version_;
  uint64_t model_ = 0;
  std::optional<std::string> modelName_;
  std::optional<std::string> serialNumber_;
  mutable std::mutex ssidMutex_;
  std::optional<std::string> ssid_;  // under ssidMutex_
  std::optional<std::string> macAddress_;
  uint32_t capabilities_ = 0;
  bool defaultCredentials_ = false;
  uint64_t lensCount_ = 1;
  bool updateRequired_ = false;
  std::optional<NetworkTypes> requiredNetworks_;
};
