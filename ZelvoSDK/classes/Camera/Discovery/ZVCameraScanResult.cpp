/*
 * Holds the merged state of one camera, compares two such states and completes one through its
 * resolver. The camera scanner copies a result before merging new data and uses the comparison to
 * decide whether its delegate hears of a change. Resolving asks the resolver only while the model
 * or the firmware version is missing, then writes the answer back into this object.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVCameraScanResult.h"

#include <algorithm>
#include <cstdio>

#include "ZelvoSDK/classes/Camera/Discovery/ZVScanResult.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraModelTable.h"
#include "ZelvoSDK/classes/Models/Values/ZVMobileOffloadStatus.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/foundation/PrintableText.h"

namespace {

// Attribute values compare as values; an offload status (a fresh object with every
// advertisement) compares by its flags, so an unchanged camera does not look changed.
bool sameAttribute(const platform::Value& a, const platform::Value& b) {
  const auto statusA = a.objectAs<ZVMobileOffloadStatus>();
  const auto statusB = b.objectAs<ZVMobileOffloadStatus>();
  if (statusA && statusB) return *statusA == *statusB;
  return a == b;
}

// Keys are unique, so equal sizes and a one-way lookup are enough: {A, B} against {A, C} passes
// the size test but fails at B. When either side is not a dictionary, the values are compared
// directly.
bool sameAttributes(const platform::Value& a, const platform::Value& b) {
  const auto* da = a.dictionaryPtr();
  const auto* db = b.dictionaryPtr();
  if (!da || !db) return a == b;
  if (da->size() != db->size()) return false;
  for (const auto& [key, value] : *da) {
    const platform::Value* other = db->find(key);
    if (!other || !sameAttribute(value, *other)) return false;
  }
  return true;
}

}  // namespace

// The enable_shared_from_this base is built afresh, so the copy belongs to its own shared_ptr and
// not to the owner of the source.
ZVCameraScanResult::ZVCameraScanResult(const ZVCameraScanResult& other)
    : std::enable_shared_from_this<ZVCameraScanResult>(),
      identifier_(other.identifier_),
      displayName_(other.displayName_),
      model_(other.model_),
      firmwareVersion_(other.firmwareVersion_),
      networkTypes_(other.networkTypes_),
      resolver_(other.resolver_),
      extraAttributes_(other.extraAttributes_) {}

bool ZVCameraScanResult::hasNetwork(ZVNetworkType networkType) const {
  return std::find(networkTypes_.begin(), networkTypes_.end(), networkType) != networkTypes_.end();
}

// The text has a fixed order, WiFi first, whichever network reported the camera first. A camera
// with neither network gives none.
std::optional<std::string> ZVCameraScanResult::networkTypeAsString() const {
  const bool wifi = hasNetwork(ZVNetworkTypeWiFi);
  const bool ble = hasNetwork(ZVNetworkTypeBLE);
  if (wifi && ble) return std::string(kZVNetworkTypeWiFiString) + " | " + std::string(kZVNetworkTypeBLEString);
  if (wifi) return std::string(kZVNetworkTypeWiFiString);
  if (ble) return std::string(kZVNetworkTypeBLEString);
  return std::nullopt;
}

// Network types compare as a list, so WiFi then BLE differs from BLE then WiFi. A change of name
// or firmware version alone leaves two results equal.
bool ZVCameraScanResult::isEqualToCameraScanResult(const ZVCameraScanResult& other) const {
  return identifier_ == other.identifier_ && model_ == other.model_ && networkTypes_ == other.networkTypes_ &&
         sameAttributes(extraAttributes_, other.extraAttributes_);
}

void ZVCameraScanResult::resolveWithTimeout(double timeout, Completion completion) {
  // Zero stands for an unknown model. The display name is not tested, so a result with model and
  // version but no name counts as complete.
  if (model_ != 0 && firmwareVersion_) {
    if (completion) completion(nullptr);
    return;
  }
  if (!resolver_) {
    if (completion) {
      completion(ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported, "unable to resolve camera scan result"));
    }
    return;
  }
  std::weak_ptr<ZVCameraScanResult> weak = weak_from_this();
  resolver_->resolveWithTimeout(timeout, [weak, completion](std::shared_ptr<ZVScanResult> resolved,
                                                            platform::ErrorPtr error) {
    auto self = weak.lock();
    if (!self) return;
    // Model and version are taken over as resolved, even when the version is none. The old display
    // name stays if the model table does not know the model.
    if (!error && resolved) {
      if (const auto name = ZVCameraModelTable::productNameForModel(resolved->model())) {
        self->displayName_ = std::string(*name);
      }
      self->model_ = resolved->model();
      self->firmwareVersion_ = resolved->version();
    }
    if (completion) completion(error);
  });
}

std::string ZVCameraScanResult::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<ZVCameraScanResult: %p", static_cast<const void*>(this));
  std::string text = head;
  text += ", identifier: " + platform::PrintableText::of(identifier_);
  text += ", networkType: " + networkTypeAsString().value_or("(null)");
  text += ", model: " + std::to_string(model_);
  // Both branches must end as std::string, and the literal here converts because the other branch
  // is one.
  text += ", version: " + (firmwareVersion_ ? platform::PrintableText::of(firmwareVersion_->stringValue()) : "(null)");
  text += ", displayName: " + (displayName_ ? platform::PrintableText::of(*displayName_) : std::string("(null)"));
  char resolver[32];
  std::snprintf(resolver, sizeof resolver, "%p", static_cast<const void*>(resolver_.get()));
  // Prints only the resolver's address, so the text does not descend into the resolver's own
  // description.
  text += std::string(", resolver: ") + (resolver_ ? resolver : "(null)") + ">";
  return text;
}
