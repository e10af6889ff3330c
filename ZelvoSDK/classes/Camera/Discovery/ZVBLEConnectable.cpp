/*
 * Drives the BLE link to one peripheral and turns each outcome into a completion call. The
 * operations depend on their order: a successful connect sets the ready flag, and pairing without
 * that flag ends in an error before any read is issued. The advertisement passed in at creation is
 * turned once into the properties, and it also decides whether a status updater is made. The
 * command sender and the updater are created on first request under the mutex, then reused.
 */
#include "ZelvoSDK/classes/Camera/Discovery/ZVBLEConnectable.h"

#include <cstdio>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLERequestOperationManager.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraAdvertisementInfo.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECameraRequest.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Status/ZVBLEStatusUpdater.h"
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheral.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/foundation/PrintableText.h"

namespace {

// What the user's refusal of the pairing looks like: the read fails for want of encryption.
constexpr int64_t kATTErrorInsufficientEncryption = 15;

// Both keys are set in every case: without an advertisement each one reads false instead of being
// absent.
platform::Value propertiesOf(const std::shared_ptr<const ZVBLECameraAdvertisementInfo>& advertisement) {
  const auto has = [&](uint64_t bit) { return advertisement && advertisement->hasCapability(bit); };
  platform::Dictionary properties;
  properties.set(ZVConnectablePropertyKey_BLECommandAndControlSupport,
                 has(ZVBLECameraAdvertisementInfo::kCapabilityCommandAndControl));
  properties.set(ZVConnectablePropertyKey_BLEWirelessTwoDotZeroSupport,
                 has(ZVBLECameraAdvertisementInfo::kCapabilityWirelessTwoDotZero));
  return platform::Value(properties);
}

}  // namespace

// The constructor is private, so std::make_shared can't reach it. The object must be owned by a
// shared_ptr, because connecting takes a weak reference to it.
std::shared_ptr<ZVBLEConnectable> ZVBLEConnectable::create(
    std::shared_ptr<ZVBLEPeripheral> peripheral, std::shared_ptr<const ZVBLECameraAdvertisementInfo> advertisement) {
  return std::shared_ptr<ZVBLEConnectable>(new ZVBLEConnectable(std::move(peripheral), std::move(advertisement)));
}

// The initialisers read the members, not the parameters, which have been moved from by then. This
// relies on the declaration order in the class: peripheral_ before identifier_, advertisement_
// before properties_.
ZVBLEConnectable::ZVBLEConnectable(std::shared_ptr<ZVBLEPeripheral> peripheral,
                                   std::shared_ptr<const ZVBLECameraAdvertisementInfo> advertisement)
    : peripheral_(std::move(peripheral)),
      advertisement_(std::move(advertisement)),
      identifier_(peripheral_ ? peripheral_->identifier() : std::string()),
      properties_(propertiesOf(advertisement_)) {}

ZVBLEConnectable::~ZVBLEConnectable() = default;

std::shared_ptr<ZVCommandSender> ZVBLEConnectable::commandSender() {
  std::lock_guard lock(mutex_);
  // Made under the lock, so two threads asking first at the same time get the same sender.
  if (!commandSender_) commandSender_ = ZVBLECommandSender::create(peripheral_, advertisement_);
  return commandSender_;
}

std::shared_ptr<ZVStatusUpdater> ZVBLEConnectable::statusUpdater() {
  std::lock_guard lock(mutex_);
  // If any of these conditions fails, the member stays null and null is what the caller gets.
  if (!statusUpdater_ && peripheral_ && advertisement_ &&
      advertisement_->hasCapability(ZVBLECameraAdvertisementInfo::kCapabilityCommandAndControl)) {
    statusUpdater_ = ZVBLEStatusUpdater::create(peripheral_);
  }
  return statusUpdater_;
}

void ZVBLEConnectable::connectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) {
  if (!peripheral_) {
    if (completionBlock) completionBlock(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, "Peripheral not connected"));
    return;
  }
  peripheral_->reset();
  // A pending connect doesn't keep this object alive. If it is gone when the answer comes, only
  // the flag update is skipped; the completion block still runs.
  std::weak_ptr<ZVBLEConnectable> weak = weak_from_this();
  peripheral_->connectWithCompletionBlock([weak, completionBlock](platform::ErrorPtr error) {
    // The flag is set before the block runs, so the block can start pairing at once. A failed
    // connect also clears a flag left by an earlier success.
    if (auto self = weak.lock()) self->ready_ = error == nullptr;
    if (completionBlock) completionBlock(error);
  });
}

void ZVBLEConnectable::disconnectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) {
  if (!peripheral_) {
    // With no peripheral there is nothing to close, so this reports success, whereas connecting
    // reports an error.
    if (completionBlock) completionBlock(nullptr);
    return;
  }
  peripheral_->disconnectWithCompletionBlock([completionBlock](platform::ErrorPtr error) {
    if (completionBlock) completionBlock(error);
  });
}

void ZVBLEConnectable::pairWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) {
  if (!ready_) {
    if (completionBlock) {
      completionBlock(ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState,
                                                ZVSDKError::mainBundleLocalizedString("Device must be connected")));
    }
    return;
  }
  auto request = std::make_shared<const ZVBLECameraRequest>(
      peripheral_, std::vector<platform::BluetoothUUID>{ZVBLECommandSender::pairingUUID()},
      ZVBLECommandSender::accessPointServiceUUID());
  ZVBLERequestOperationManager::manager()->READ(
      request, [completionBlock](const auto&, const platform::Value&) {
        // The value read is ignored; that the read succeeded is the whole result.
        if (completionBlock) completionBlock(nullptr);
      },
      [completionBlock](const auto&, const platform::ErrorPtr& error) {
        ZVLOG(ZVLOG_ZelvoSDK_BLE, ZVSDKLogLevelError, "pairing failed with error %s",
              platform::PrintableText::of(platform::describeError(error)).c_str());
        // The domain is checked as well as the code, since 15 can mean something else in another
        // domain. ATT error 15 becomes PairingCancelled; ATT error 5, or a missing error, becomes
        // PairingError. The original error is passed along in both cases.
        const bool declined =
            error && error->domain() == platform::kBluetoothATTErrorDomain && error->code() == kATTErrorInsufficientEncryption;
        auto sdkError = declined ? ZVSDKError::errorWithCode(ZVSDKErrorCodePairingCancelled, "Pairing canceled", error)
                                 : ZVSDKError::errorWithCode(ZVSDKErrorCodePairingError, "Error during pair", error);
        if (completionBlock) completionBlock(sdkError);
      });
}

std::string ZVBLEConnectable::description() const {
  char head[64];
  std::snprintf(head, sizeof head, "<ZVBLEConnectable: %p", static_cast<const void*>(this));
  const auto json = properties_.toJSON();
  return std::string(head) + ", identifier: " + identifier_ + ", properties: " + json.value_or("(null)") + ">";
}
