// Setup, polling and power policy: the access point's name and password, the status polling
// interval, and what the camera does on power-on and power-off.

#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVSetPowerPolicyCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV1Command.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/WiFi/ZVWifiConfigureV2Command.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"

namespace {

constexpr double kNanosecondsPerSecond = 1e9;

}  // namespace

// The manager takes nanoseconds: 0.5 seconds becomes 500000000. Without a status update manager
// the interval is dropped and not remembered, so set the manager first.
void ZVCamera::setPollingInterval(double seconds) {
  if (const auto manager = statusUpdateManager()) manager->setUpdateInterval(seconds * kNanosecondsPerSecond);
}

platform::Value ZVCamera::wifiConstraints() { return ZVWifiConfigureV1Command::wifiCredentialConstraints(); }

// Sets name and password together. The descriptor's info takes the new name once the command has
// succeeded, so a failure leaves the old one. The camera is held weakly, so a pending command does
// not keep it alive, and the completion still runs when the camera is gone.
void ZVCamera::setWiFiSSID(const std::string& ssid, const std::string& password, ErrorCompletion completion) {
  std::weak_ptr<ZVCamera> weak = weak_from_this();
  send(std::make_shared<ZVWifiConfigureV1Command>(ssid, password),
       [weak, ssid, completion = std::move(completion)](platform::ErrorPtr error) {
         if (const auto self = weak.lock(); self && !error && self->descriptor_->info()) {
           self->descriptor_->info()->changeSSID(ssid);
         }
         if (completion) completion(error);
       });
}

// Changes the name alone through the V2 command, with the same update of the descriptor's info
// after success.
void ZVCamera::setWiFiSSID(const std::string& ssid, ErrorCompletion completion) {
  std::weak_ptr<ZVCamera> weak = weak_from_this();
  send(std::make_shared<ZVWifiConfigureV2Command>(ssid),
       [weak, ssid, completion = std::move(completion)](platform::ErrorPtr error) {
         if (const auto self = weak.lock(); self && !error && self->descriptor_->info()) {
           self->descriptor_->info()->changeSSID(ssid);
         }
         if (completion) completion(error);
       });
}

void ZVCamera::setPowerPolicy(ZVPowerPolicy powerOnPolicy, ZVPowerPolicy powerOffPolicy, ErrorCompletion completion) {
  send(std::make_shared<ZVSetPowerPolicyCommand>(powerOnPolicy, powerOffPolicy), std::move(completion));
}
