/*
 * Runs provisioning as separate sessions over one chosen link. Pairing picks the link and stores
 * it with a success flag; the later operations go through a common step runner that refuses to
 * start without both, then connects, runs the step, disconnects and reports. Results travel
 * through callbacks that hold the link themselves, so a running session does not depend on the
 * member that names it. Joining a network on the host is apart from this and needs neither pairing
 * nor link.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningController.h"

#include <utility>

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningControllerHelper.h"
#include "ZelvoSDK/classes/Camera/Connection/ZVWiFiHotspotHelperProvider.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiAPEnableCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV1Command.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

platform::ErrorPtr pairingFirstError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState,
                                   ZVSDKError::mainBundleLocalizedString("Pairing must occur first"));
}

// Lets callers pass an empty completion: the operation still runs and its outcome is dropped.
void call(const ZVCameraProvisioningController::ErrorCompletion& completion, platform::ErrorPtr error) {
  if (completion) completion(std::move(error));
}

}  // namespace

std::shared_ptr<ZVCameraProvisioningController> ZVCameraProvisioningController::create() {
  return std::shared_ptr<ZVCameraProvisioningController>(new ZVCameraProvisioningController());
}

void ZVCameraProvisioningController::pairWithConnectionRequest(std::shared_ptr<ZVConnectionRequest> request,
                                                               ErrorCompletion completion) {
  connectionRequest_ = std::move(request);
  // The old result is cleared before a new link is chosen, so a pairing made over an earlier link
  // never unlocks operations on the new one.
  pairingSucceeded_ = false;
  targetConnectable_ = nullptr;
  if (connectionRequest_) {
    // BLE wins whenever the request holds both kinds of link; Wi-Fi is looked up only when no BLE
    // link was found.
    targetConnectable_ = ZVCameraProvisioningControllerHelper::firstConnectable(*connectionRequest_, ZVNetworkTypeBLE);
    if (!targetConnectable_) {
      targetConnectable_ =
          ZVCameraProvisioningControllerHelper::firstConnectable(*connectionRequest_, ZVNetworkTypeWiFi);
    }
  }
  // Without a link there is nothing to pair over: say so rather than never answering.
  if (!targetConnectable_) {
    call(completion, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest,
                                               std::string("No BLE or Wi-Fi network found in connection request.")));
    return;
  }
  // The local copy keeps this session on its own link to the end, whatever the member is set to
  // later.
  const auto target = targetConnectable_;
  auto self = shared_from_this();
  ZVCameraProvisioningControllerHelper::connectAndPair(
      target, [completion](platform::ErrorPtr connectError) { call(completion, connectError); },
      [self, target, completion](platform::ErrorPtr pairError) {
        // Set before the disconnect starts, so a completion that goes straight on to the next
        // operation finds the flag up to date.
        self->pairingSucceeded_ = !pairError;
        // The disconnect's own error is ignored: the caller hears whether pairing worked, and only
        // after the link has answered the disconnect.
        target->disconnectWithCompletionBlock([completion, pairError](platform::ErrorPtr) { call(completion, pairError); });
      });
}

void ZVCameraProvisioningController::runStep(std::function<void(ErrorCompletion stepDone)> step,
                                             ErrorCompletion completion) {
  // Both are needed: the flag says pairing worked, the link is what the step runs over. The step
  // is not called when either is missing.
  if (!pairingSucceeded_ || !targetConnectable_) {
    call(completion, pairingFirstError());
    return;
  }
  const auto target = targetConnectable_;
  ZVCameraProvisioningControllerHelper::connectAndRun(
      target, [completion](platform::ErrorPtr connectError) { call(completion, connectError); }, std::move(step),
      [target, completion](platform::ErrorPtr stepError) {
        // The step's error is carried past the disconnect, so a command that failed is still
        // reported when closing the link went well.
        target->disconnectWithCompletionBlock([completion, stepError](platform::ErrorPtr) { call(completion, stepError); });
      });
}

void ZVCameraProvisioningController::requestWiFiSettings(SettingsCompletion completion) {
  // The step's callback carries only an error, so the settings travel in this holder: the step
  // fills it, and the completion reads it after the disconnect.
  auto settings = std::make_shared<std::optional<ZVCameraWiFiSettings>>();
  // The step is built before the pairing check. With no link chosen yet it merely stores a null
  // pointer, and the step runner answers without running it.
  runStep(
      ZVCameraProvisioningControllerHelper::settingsStep(targetConnectable_, settings),
      [settings, completion](platform::ErrorPtr error) {
        if (!completion) return;
        // A reply without settings also ends here, possibly with a null error, so the caller has
        // to look at the values as well as the error.
        if (error || !*settings) {
          completion(error, std::nullopt, std::nullopt, false);
          return;
        }
        completion(nullptr, (*settings)->ssid(), (*settings)->password(), (*settings)->hasDefaultCredentials());
      });
}

void ZVCameraProvisioningController::setWiFiSSID(std::string ssid, std::string password, ErrorCompletion completion) {
  const auto target = targetConnectable_;
  // The name and password are moved into the step and so live until the link is open and the
  // command can be built.
  runStep(
      [target, ssid = std::move(ssid), password = std::move(password)](ErrorCompletion stepDone) {
        ZVCameraProvisioningControllerHelper::processCommand(
            target, std::make_shared<ZVWifiConfigureV1Command>(ssid, password),
            [stepDone](ZVCommandResponsePtr response) { stepDone(response ? response->error() : nullptr); });
      },
      std::move(completion));
}

void ZVCameraProvisioningController::enableWiFi(ErrorCompletion completion) {
  const auto target = targetConnectable_;
  runStep(
      [target](ErrorCompletion stepDone) {
        ZVCameraProvisioningControllerHelper::processCommand(
            target, std::make_shared<ZVWiFiAPEnableCommand>(),
            [stepDone](ZVCommandResponsePtr response) { stepDone(response ? response->error() : nullptr); });
      },
      std::move(completion));
}

void ZVCameraProvisioningController::joinWiFiWithSSID(std::string ssid, std::string password,
                                                      ErrorCompletion completion) {
  const auto helper = ZVWiFiHotspotHelperProvider::wifiHotspotHelper();
  // Checked before the request is handed over; once a helper exists, it alone answers the
  // completion.
  if (!helper) {
    call(completion, ZVSDKError::unsupportedErrorWithMessage(
                         ZVSDKError::mainBundleLocalizedString("Request is unsupported.")));
    return;
  }
  helper->joinWiFiHotspotWithSSID(ssid, password, std::move(completion));
}
