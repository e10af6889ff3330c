// Network management, the client's side: the access-point list and the connect hand over to the
// camera's provisioner; the release is one command. Lives beside the provisioner, which the camera
// layer only knows by name.

#include <utility>

#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementReleaseCommand.h"
#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVNetworkManagementProvisioner.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

// The provisioner is registered by this layer, so it is always there; should a host have replaced
// the registration with none, the operation still completes once, on the main queue.
void refuseWithoutProvisioner(std::function<void(platform::ErrorPtr)> refuse) {
  if (!refuse) return;
  platform::DispatchQueue::main()->async([refuse = std::move(refuse)] {
    refuse(ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported, std::string("Network management is unsupported")));
  });
}

}  // namespace

void ZVCamera::requestWiFiAPListWithCompletion(
    std::function<void(std::optional<WiFiAPEntries> entries, platform::ErrorPtr error)> completion) {
  if (const auto provisioner = networkManagementProvisioner()) {
    provisioner->requestWiFiAPList(std::move(completion));
    return;
  }
  if (completion) refuseWithoutProvisioner([completion](platform::ErrorPtr error) { completion(std::nullopt, error); });
}

void ZVCamera::connectToWiFiSSID(std::string ssid, std::optional<std::string> password, uint64_t intent,
                                 ErrorCompletion completion) {
  if (const auto provisioner = networkManagementProvisioner()) {
    provisioner->connectToWiFiSSID(std::move(ssid), std::move(password), intent, std::move(completion));
    return;
  }
  refuseWithoutProvisioner(std::move(completion));
}

void ZVCamera::disconnectFromWiFiWithCompletion(ErrorCompletion completion) {
  send(std::make_shared<ZVNetworkManagementReleaseCommand>(), std::move(completion));
}
