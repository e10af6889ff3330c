/*
 * Pairs a camera over BLE once both a BLE and a Wi-Fi link to it are known, then closes the
 * on-boarding with the pairing-complete command. beginPairingWithConnectionRequest picks the two
 * targets, may join the camera's Wi-Fi to gain the missing one, and hands over to pairOverTargets,
 * which does the pairing. The outcome stays in pairingSucceeded_ and the target members, and
 * endPairing reads these to choose its link, so it belongs after the begin completion.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningV2Controller.h"

#include <utility>

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningControllerHelper.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVWiFiHotspotHelperProvider.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVPairingCompleteCommand.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"

namespace {

// The message passes through the localized-string lookup; the underlying error, if given, stays
// attached for the caller.
platform::ErrorPtr translated(int64_t code, std::string_view message, platform::ErrorPtr underlying = nullptr) {
  return ZVSDKError::errorWithCode(code, ZVSDKError::mainBundleLocalizedString(message), underlying);
}

constexpr std::string_view kConnectWiFiFirst = "Must connect to camera's WiFi first.";

// An empty completion is allowed; calling an empty std::function would throw.
void call(const ZVCameraProvisioningV2Controller::ErrorCompletion& completion, platform::ErrorPtr error) {
  if (completion) completion(std::move(error));
}

}  // namespace

std::shared_ptr<ZVCameraProvisioningV2Controller> ZVCameraProvisioningV2Controller::create() {
  // The constructor is private, so std::make_shared could not reach it.
  return std::shared_ptr<ZVCameraProvisioningV2Controller>(new ZVCameraProvisioningV2Controller());
}

void ZVCameraProvisioningV2Controller::beginPairingWithConnectionRequest(std::shared_ptr<ZVConnectionRequest> request,
                                                                         ErrorCompletion completion) {
  connectionRequest_ = std::move(request);
  // Results of an earlier run are cleared first; otherwise endPairing could send its command over
  // a link from the previous request.
  pairingSucceeded_ = false;
  targetBLEConnectable_ = nullptr;
  targetWIFIConnectable_ = nullptr;
  if (connectionRequest_) {
    targetBLEConnectable_ = ZVCameraProvisioningControllerHelper::firstConnectable(*connectionRequest_, ZVNetworkTypeBLE);
    targetWIFIConnectable_ =
        ZVCameraProvisioningControllerHelper::firstConnectable(*connectionRequest_, ZVNetworkTypeWiFi);
  }
  const auto helper = ZVWiFiHotspotHelperProvider::wifiHotspotHelper();
  // Joining is tried only when BLE is the sole link found. The helper may be null, so it is tested
  // before isSupported.
  if (!targetWIFIConnectable_ && targetBLEConnectable_ && helper && helper->isSupported()) {
    auto self = shared_from_this();
    helper->joinCameraWiFiWithConnectable(
        targetBLEConnectable_,
        [self, completion](std::shared_ptr<ZVConnectable> joined, platform::ErrorPtr error) {
          if (error || !joined) {
            call(completion, translated(ZVSDKErrorCodePairingWiFiNotAvailable, kConnectWiFiFirst, error));
            return;
          }
          self->targetWIFIConnectable_ = joined;
          if (self->connectionRequest_) {
            // The joined link is also added to the request, so its list matches the targets used.
            // The list is copied, extended and set back.
            auto connectables = self->connectionRequest_->connectables();
            connectables.push_back(joined);
            self->connectionRequest_->setConnectables(std::move(connectables));
          }
          self->pairOverTargets(completion);
        });
    return;
  }
  pairOverTargets(std::move(completion));
}

void ZVCameraProvisioningV2Controller::pairOverTargets(ErrorCompletion completion) {
  const auto ble = targetBLEConnectable_;
  const auto wifi = targetWIFIConnectable_;
  if (ble && wifi) {
    const platform::Value properties = ble->properties();
    const platform::Value* twoDotZero = properties.find(ZVConnectablePropertyKey_BLEWirelessTwoDotZeroSupport);
    // A missing property counts as no support, the same as a false one, and pairing stops before
    // BLE is connected.
    if (!twoDotZero || !twoDotZero->toBool()) {
      call(completion, translated(ZVSDKErrorCodePairingError, "Does not support Wireless 2.0 on-boarding."));
      return;
    }
    auto self = shared_from_this();
    ZVCameraProvisioningControllerHelper::connectAndPair(
        ble,
        [completion](platform::ErrorPtr connectError) {
          call(completion, ZVSDKError::errorWithCode(ZVSDKErrorCodePairingError, std::string("BLE connection error"),
                                                     connectError));
        },
        [self, ble, completion](platform::ErrorPtr pairError) {
          // Set before the completion runs, so a caller may start endPairing from inside it.
          self->pairingSucceeded_ = !pairError;
          if (!pairError) {
            call(completion, nullptr);  // the BLE link stays up for endPairing
            return;
          }
          // After a failed pairing the link is dropped first, and the caller then gets the pairing
          // error, not the result of the disconnect.
          ble->disconnectWithCompletionBlock([completion, pairError](platform::ErrorPtr) { call(completion, pairError); });
        });
    return;
  }
  if (wifi) {
    // With Wi-Fi alone the link is connected, but the completion gets the Bluetooth error whatever
    // the connect result was.
    wifi->connectWithCompletionBlock([completion](platform::ErrorPtr) {
      call(completion,
           translated(ZVSDKErrorCodePairingBluetoothNotAvailable, "No bluetooth device found.  Wi-Fi pairing available only."));
    });
    return;
  }
  // Reached with BLE alone or with no target at all.
  call(completion, translated(ZVSDKErrorCodePairingWiFiNotAvailable, kConnectWiFiFirst));
}

void ZVCameraProvisioningV2Controller::endPairing(ErrorCompletion completion) {
  auto command = std::make_shared<ZVPairingCompleteCommand>(true, ZVUtilities::mobileDeviceModelAsFriendlyString());
  if (pairingSucceeded_ && targetBLEConnectable_) {
    // The local copy keeps this link for the command and the disconnect, even if a new begin
    // replaces the member.
    const auto ble = targetBLEConnectable_;
    ZVCameraProvisioningControllerHelper::processCommand(ble, command, [ble, completion](ZVCommandResponsePtr response) {
      platform::ErrorPtr error = response ? response->error() : nullptr;
      ble->disconnectWithCompletionBlock([completion, error](platform::ErrorPtr) { call(completion, error); });
    });
    return;
  }
  // Used when BLE pairing has not succeeded, for example after a begin that found only Wi-Fi.
  if (targetWIFIConnectable_) {
    ZVCameraProvisioningControllerHelper::processCommand(
        targetWIFIConnectable_, command,
        [completion](ZVCommandResponsePtr response) { call(completion, response ? response->error() : nullptr); });
    return;
  }
  call(completion, translated(ZVSDKErrorCodePairingError, kConnectWiFiFirst));
}
