/*
 * Holds the connect, pair and command sequences that provisioning is built from. The two connect
 * functions split the outcome: a failed connect goes to one callback and everything after it to
 * the other, so the caller knows whether there is a link to close. Neither closes the link itself.
 * Commands go to the sender that the link offers at that moment, so a step has to run after the
 * connect has succeeded.
 */
#include "ZelvoSDK/classes/Camera/Connection/ZVCameraProvisioningControllerHelper.h"

#include <utility>

#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWiFiGetSettingsCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSender.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

void ZVCameraProvisioningControllerHelper::processCommand(const std::shared_ptr<ZVConnectable>& connectable,
                                                          std::shared_ptr<ZVCommand> command,
                                                          ZVCommandCompletionBlock completion) {
  // The sender is asked for anew with each command instead of being kept. A null link and a link
  // without a sender get the same error.
  const auto sender = connectable ? connectable->commandSender() : nullptr;
  if (!sender) {
    ZVCommandResponse::completeWithError(
        completion, ZVSDKError::errorWithCode(ZVSDKErrorCodeInvalidState, std::string("Camera link is not open")));
    return;
  }
  sender->processCommand(std::move(command), std::move(completion));
}

// Both callbacks are called or passed on without a check, so neither may be empty.
void ZVCameraProvisioningControllerHelper::connectAndPair(const std::shared_ptr<ZVConnectable>& connectable,
                                                          std::function<void(platform::ErrorPtr)> connectFailed,
                                                          std::function<void(platform::ErrorPtr)> paired) {
  connectable->connectWithCompletionBlock(
      [connectable, connectFailed = std::move(connectFailed), paired = std::move(paired)](platform::ErrorPtr connectError) {
        if (connectError) {
          connectFailed(connectError);
          return;
        }
        // The link is captured for this call, and is still open when the pairing outcome arrives;
        // disconnecting is left to the receiver.
        connectable->pairWithCompletionBlock(paired);
      });
}

void ZVCameraProvisioningControllerHelper::connectAndRun(
    const std::shared_ptr<ZVConnectable>& connectable, std::function<void(platform::ErrorPtr)> connectFailed,
    std::function<void(std::function<void(platform::ErrorPtr)>)> step, std::function<void(platform::ErrorPtr)> stepDone) {
  // Unlike the pairing variant, this callback does not hold the link: the step and its end
  // callback must hold it themselves if they use it.
  connectable->connectWithCompletionBlock([connectFailed = std::move(connectFailed), step = std::move(step),
                                           stepDone = std::move(stepDone)](platform::ErrorPtr connectError) {
    if (connectError) {
      connectFailed(connectError);
      return;
    }
    // The step gets the end callback as its argument and must call it once when finished, since
    // that is where the caller closes the link.
    step(stepDone);
  });
}

void ZVCameraProvisioningControllerHelper::requestWiFiSettings(const std::shared_ptr<ZVConnectable>& connectable,
                                                               SettingsCompletion completion) {
  processCommand(connectable, std::make_shared<ZVWiFiGetSettingsCommand>(),
                 [completion = std::move(completion)](ZVCommandResponsePtr response) {
                   if (!completion) return;
                   platform::ErrorPtr error = response ? response->error() : nullptr;
                   // The data is looked at only in a reply without an error; data of another type
                   // gives null here, just like no reply.
                   const auto settings = (response && !error) ? response->data().objectAs<ZVCameraWiFiSettings>() : nullptr;
                   // No settings does not imply an error: an error-free reply without usable
                   // settings passes on a null error and an empty value.
                   if (error || !settings) {
                     completion(error, std::nullopt);
                     return;
                   }
                   completion(nullptr, *settings);
                 });
}

std::shared_ptr<ZVConnectable> ZVCameraProvisioningControllerHelper::firstConnectable(const ZVConnectionRequest& request,
                                                                                     ZVNetworkType networkType) {
  // The order of the request's list decides: of two links of one type, the first is taken and the
  // second is not tried.
  const auto connectables = request.connectablesByNetworkTypes({networkType});
  return connectables.empty() ? nullptr : connectables.front();
}

std::function<void(std::function<void(platform::ErrorPtr)>)> ZVCameraProvisioningControllerHelper::settingsStep(
    std::shared_ptr<ZVConnectable> connectable, SettingsHolder settings) {
  // Nothing is sent when the step is made; it keeps the link and the holder until it is run.
  return [connectable = std::move(connectable), settings = std::move(settings)](
             std::function<void(platform::ErrorPtr)> stepDone) {
    requestWiFiSettings(connectable,
                        [settings, stepDone](platform::ErrorPtr error, std::optional<ZVCameraWiFiSettings> read) {
                          *settings = std::move(read);
                          // The holder is filled before the end is reported, because the receiver
                          // reads it from there on. After a failure it is emptied, so no older
                          // settings remain in it.
                          if (stepDone) stepDone(std::move(error));
                        });
  };
}
