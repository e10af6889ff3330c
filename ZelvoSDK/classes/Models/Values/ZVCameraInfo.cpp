/*
 * Turns a loosely typed info dictionary into a typed record and answers questions about it.
 * infoWithProperties reads the keys and hands the results to the constructor, which corrects the
 * MAC address because that needs the model number as well. From then on only the SSID can change,
 * so ssid() and changeSSID share a mutex while the other fields are read without one. Comparison
 * and description therefore fetch the SSID through ssid() instead of touching the member.
 */
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfo.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"

namespace {

// The first model whose cameras report the MAC address without the locally administered bit.
constexpr uint64_t kFirstModelWithLocalMAC = 12;

// The cast to unsigned char is needed because toupper is undefined for negative char values.
// Absent text stays absent.
std::optional<std::string> upperCased(std::optional<std::string> text) {
  if (text) {
    for (char& c : *text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

// Two absent texts do not match, so an info that lacks one of the compared texts is unequal even
// to itself.
bool equalTexts(const std::optional<std::string>& mine, const std::optional<std::string>& theirs) {
  return mine && theirs && *mine == *theirs;
}

std::string quoted(const std::optional<std::string>& text) { return "\"" + text.value_or("") + "\""; }

const char* yesNo(bool flag) { return flag ? "YES" : "NO"; }

}  // namespace

ZVCameraInfo::ZVCameraInfo(std::optional<ZVVersion> version, uint64_t model, std::optional<std::string> modelName,
                           std::optional<std::string> serialNumber, std::optional<std::string> ssid,
                           std::optional<std::string> macAddress, uint32_t capabilities, bool defaultCredentialFlag,
                           uint64_t lensCount, bool updateRequired, std::optional<NetworkTypes> requiredNetworks)
    : version_(std::move(version)),
      model_(model),
      modelName_(std::move(modelName)),
      serialNumber_(std::move(serialNumber)),
      ssid_(std::move(ssid)),
      capabilities_(capabilities),
      defaultCredentials_(defaultCredentialFlag),
      lensCount_(lensCount),
      updateRequired_(updateRequired),
      requiredNetworks_(std::move(requiredNetworks)) {
  // The body runs after the initialiser list, so model_ already holds its value here. Without an
  // address macAddress_ stays absent.
  if (macAddress) macAddress_ = fixMACAddress(*macAddress, model_);
}

std::shared_ptr<ZVCameraInfo> ZVCameraInfo::infoWithProperties(const platform::Value* properties) {
  // An absent info reads like an empty one, so that every field takes its default.
  static const platform::Value kEmpty{platform::Dictionary{}};
  const platform::Value* info = properties != nullptr && properties->isDictionary() ? properties : &kEmpty;
  const auto firmwareVersion = jsonStringForKey(info, kZVCameraInfoFirmwareVersionKey);
  const auto requiredNetworks = jsonArrayForKey(info, kZVCameraInfoRequiredNetworksKey);
  // The MAC is upper-cased before the constructor sees it, which matches the upper-case octet
  // fixMACAddress writes. A lens count that is not given becomes 1. Only the low byte of the
  // update value counts: 1 gives true, 256 gives false.
  return std::make_shared<ZVCameraInfo>(
      ZVVersion::versionWithString(firmwareVersion), jsonUInt32ForKey(info, kZVCameraInfoModelNumberKey),
      jsonStringForKey(info, kZVCameraInfoModelNameKey), jsonStringForKey(info, kZVCameraInfoSerialNumberKey),
      jsonStringForKey(info, kZVCameraInfoSSIDKey), upperCased(jsonStringForKey(info, kZVCameraInfoMacAddressKey)),
      jsonUInt32ForKey(info, kZVCameraInfoCapabilitiesKey), jsonBoolForKey(info, kZVCameraInfoDefaultCredentialsKey),
      jsonUInt32ForKey(info, kZVCameraInfoLensCountKey, 1),
      (jsonUInt32ForKey(info, kZVCameraInfoUpdateRequiredKey) & 0xFF) != 0,
      requiredNetworksFromJSONArray(jsonReceiver(requiredNetworks)));
}

std::optional<ZVCameraInfo::NetworkTypes> ZVCameraInfo::requiredNetworksFromJSONArray(const platform::Value* array) {
  const auto* elements = array != nullptr ? array->arrayPtr() : nullptr;
  if (elements == nullptr) return std::nullopt;
  NetworkTypes networks;
  for (const auto& element : *elements) {
    // The type is checked before string() is asked for, so a number or null in the list is passed
    // over and the rest still counts.
    if (!element.isString()) continue;
    const ZVNetworkType type = networkTypeFromString(element.string());
    if (type != ZVNetworkTypeNone) networks.push_back(type);
  }
  // A list with no recognised name becomes absent, so isEqualToCameraInfo sees no difference
  // between it and a list that was never sent.
  if (networks.empty()) return std::nullopt;
  return networks;
}

std::string ZVCameraInfo::fixMACAddress(std::string_view macAddress, uint64_t model) {
  if (model < kFirstModelWithLocalMAC || macAddress.size() < 2) return std::string(macAddress);
  const std::string firstOctet(macAddress.substr(0, 2));
  // Setting a bit with OR leaves an octet that already has it unchanged: D4 becomes D6, and D6
  // stays D6.
  const unsigned long octet = std::strtoul(firstOctet.c_str(), nullptr, 16) | 0x02;
  char hex[3];
  // The mask limits the value to one byte, so two digits and the terminator exactly fill the three
  // characters of hex.
  std::snprintf(hex, sizeof hex, "%02lX", octet & 0xFF);
  return std::string(hex) + std::string(macAddress.substr(2));
}

std::optional<std::string> ZVCameraInfo::ssid() const {
  // The copy is made while the lock is held; a returned reference would be read after its release,
  // when changeSSID may be replacing the text.
  std::lock_guard lock(ssidMutex_);
  return ssid_;
}

void ZVCameraInfo::changeSSID(std::optional<std::string> ssid) {
  std::lock_guard lock(ssidMutex_);
  ssid_ = std::move(ssid);
}

bool ZVCameraInfo::isEqualToCameraInfo(const ZVCameraInfo& other) const {
  const bool versionsEqual = version_ && other.version_ && version_->isEqualToVersion(*other.version_);
  // Each ssid() call takes and releases its own lock, so the two locks are never held together and
  // comparing two infos in opposite directions cannot deadlock. A version missing on either side
  // makes the infos unequal.
  return equalTexts(ssid(), other.ssid()) && equalTexts(modelName_, other.modelName_) &&
         equalTexts(serialNumber_, other.serialNumber_) && equalTexts(macAddress_, other.macAddress_) &&
         defaultCredentials_ == other.defaultCredentials_ && versionsEqual && lensCount_ == other.lensCount_ &&
         updateRequired_ == other.updateRequired_ && requiredNetworks_ == other.requiredNetworks_;
}

std::string ZVCameraInfo::description() const {
  std::string networks;
  // value_or returns a list by value, which the loop keeps alive until it ends; an absent list
  // prints as empty brackets.
  for (const auto network : requiredNetworks_.value_or(NetworkTypes{})) {
    if (!networks.empty()) networks += " ";
    networks += networtTypeAsString(network).value_or("");
  }
  const std::optional<std::string> version =
      version_ ? std::optional<std::string>(version_->fullVersionStringValue()) : std::nullopt;
  return "model:" + std::to_string(model_) + " version:" + quoted(version) + " modelName:" + quoted(modelName_) +
         " serialNumber:" + quoted(serialNumber_) + " ssid:" + quoted(ssid()) + " macAddress:" + quoted(macAddress_) +
         " capabilities:" + std::to_string(capabilities_) + " defaultCredentials:" + yesNo(defaultCredentials_) +
         " updateRequired:" + yesNo(updateRequired_) + " lensCount:" + std::to_string(lensCount_) +
         " requiredNetworks:[" + networks + "]";
}
