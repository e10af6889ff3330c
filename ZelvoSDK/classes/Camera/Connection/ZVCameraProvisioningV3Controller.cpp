/*
 * Pairs a camera over BLE and then runs single steps on that link: reading Wi-Fi settings, setting
 * the SSID and reading camera info. Pairing must come first, because runStep refuses to work until
 * pairingSucceeded_ is set and a target is stored. The steps pass through runStep, which connects,
 * runs the step and calls finish before the caller hears the result. finish consults
 * autoDisconnect_, which beginSession and endSession switch, to decide whether the link is dropped
 * between steps.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningV3Controller.h"

#include <utility>

#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningControllerHelper.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVCameraInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Pairing/ZVPairingCompleteCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV2Command.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"

namespace {

// An empty completion is skipped, so callers may pass none.
void call(const ZVCameraProvisioningV3Controller::ErrorCompletion& completion, platform::ErrorPtr error) {
  if (completion) completion(std::move(error));
}

// Null stands both for a response without an error and for no response at all; callers treat the
// two alike.
platform::ErrorPtr errorOf(const ZVCommandResponsePtr& response) { return response ? response->error() : nullptr; }

}  // namespace

std::shared_ptr<ZVCameraProvisioningV3Controller> ZVCameraProvisioningV3Controller::create() {
  return std::shared_ptr<ZVCameraProvisioningV3Controller>(new ZVCameraProvisioningV3Controller());
}

void ZVCameraProvisioningV3Controller::beginSession() { autoDisconnect_ = false; }

void ZVCameraProvisioningV3Controller::endSession() {
  // The flag must be set before finish, which would otherwise leave the link connected.
  autoDisconnect_ = true;
  finish(nullptr);
}

void ZVCameraProvisioningV3Controller::finish(std::function<void()> completion) {
  // In a session, or with no target, the completion runs at once, before finish returns; otherwise
  // it waits for the disconnect.
  if (!autoDisconnect_ || !targetConnectable_) {
    if (completion) completion();
    return;
  }
  // The disconnect's own error is dropped, so it cannot hide the result of the step.
  targetConnectable_->disconnectWithCompletionBlock([completion](platform::ErrorPtr) {
    if (completion) completion();
  });
}

void ZVCameraProvisioningV3Controller::pairWithConnectionRequest(std::shared_ptr<ZVConnectionRequest> request,
                                                                 ErrorCompletion completion) {
  connectionRequest_ = std::move(request);
  // Cleared before the search, so a request without BLE also blocks later steps, even though
  // targetConnectable_ still holds the earlier link.
  pairingSucceeded_ = false;
  const auto target = connectionRequest_
                          ? ZVCameraProvisioningControllerHelper::firstConnectable(*connectionRequest_, ZVNetworkTypeBLE)
                          : nullptr;
  if (!target) {
    call(completion, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidRequest,
                                               std::string("BLE network not found in connection request.")));
    return;
  }
  targetConnectable_ = target;
  // The callback's copy of self keeps the controller alive while pairing is under way.
  auto self = shared_from_this();
  // A connect error goes straight to the caller without finish; only the later stages go through
  // it.
  ZVCameraProvisioningControllerHelper::connectAndPair(
      target, [completion](platform::ErrorPtr connectError) { call(completion, connectError); },
      [self, target, completion](platform::ErrorPtr pairError) {
        if (pairError) {
          self->finish([completion, pairError] { call(completion, pairError); });
          return;
        }
        auto command =
            std::make_shared<ZVPairingCompleteCommand>(true, ZVUtilities::mobileDeviceModelAsFriendlyString());
        // Pairing alone is not enough here: pairingSucceeded_ becomes true only when the camera's
        // answer to this command carries no error.
        ZVCameraProvisioningControllerHelper::processCommand(
            target, command, [self, completion](ZVCommandResponsePtr response) {
              const platform::ErrorPtr error = errorOf(response);
              self->pairingSucceeded_ = !error;
              self->finish([completion, error] { call(completion, error); });
            });
      });
}

void ZVCameraProvisioningV3Controller::runStep(std::function<void(ErrorCompletion stepDone)> step,
                                               ErrorCompletion completion) {
  // Checked before connecting, so a refused step causes no link traffic and its function is never
  // called.
  if (!pairingSucceeded_ || !targetConnectable_) {
    call(completion, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState,
                                               ZVSDKError::mainBundleLocalizedString("Pairing must occur first")));
    return;
  }
  auto self = shared_from_this();
  // The step reports through stepDone, and that error reaches the caller only after finish has
  // dropped or kept the link.
  ZVCameraProvisioningControllerHelper::connectAndRun(
      targetConnectable_, [completion](platform::ErrorPtr connectError) { call(completion, connectError); },
      std::move(step), [self, completion](platform::ErrorPtr stepError) {
        self->finish([completion, stepError] { call(completion, stepError); });
      });
}

void ZVCameraProvisioningV3Controller::requestWiFiSettings(SettingsCompletion completion) {
  // A step can hand on only an error, so the settings travel in this shared holder: the step fills
  // it and the completion below reads it.
  auto settings = std::make_shared<std::optional<ZVCameraWiFiSettings>>();
  runStep(
      ZVCameraProvisioningControllerHelper::settingsStep(targetConnectable_, settings),
      [settings, completion](platform::ErrorPtr error) {
        if (!completion) return;
        // An empty holder gives no SSID and no password even when the error is null, and it must
        // be tested before being dereferenced.
        if (error || !*settings) {
          completion(error, std::nullopt, std::nullopt);
          return;
        }
        completion(nullptr, (*settings)->ssid(), (*settings)->password());
      });
}

void ZVCameraProvisioningV3Controller::setWiFiSSID(std::string ssid, ErrorCompletion completion) {
  // Copied now, so the step sends its command on the same link that runStep connects.
  const auto target = targetConnectable_;
  runStep(
      [target, ssid = std::move(ssid)](ErrorCompletion stepDone) {
        ZVCameraProvisioningControllerHelper::processCommand(
            target, std::make_shared<ZVWifiConfigureV2Command>(ssid),
            [stepDone](ZVCommandResponsePtr response) { stepDone(errorOf(response)); });
      },
      std::move(completion));
}

void ZVCameraProvisioningV3Controller::requestCameraInfo(InfoCompletion completion) {
  // Shared between the step, which stores the response data, and the completion, which reads it
  // after finish.
  auto data = std::make_shared<platform::Value>();
  const auto target = targetConnectable_;
  runStep(
      [target, data](ErrorCompletion stepDone) {
        ZVCameraProvisioningControllerHelper::processCommand(target, std::make_shared<ZVCameraInfoCommand>(),
                                                             [data, stepDone](ZVCommandResponsePtr response) {
                                                               // Stored before stepDone, because the completion
                                                               // that reads it may run inside that call.
                                                               if (response) *data = response->data();
                                                               stepDone(errorOf(response));
                                                             });
      },
      [data, completion](platform::ErrorPtr error) {
        if (!completion) return;
        if (error) {
          completion(error, nullptr);
          return;
        }
        // Only the part of the response under the info key is turned into the camera info.
        completion(nullptr, ZVCameraInfo::infoWithProperties(data->find(kZVCameraDescriptionJSONInfoKey)));
      });
}
