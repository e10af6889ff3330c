/*
 * Lists the networks a camera can see and connects it to one. Each request hops to a private
 * serial queue, sends its command from there and hands the result to the completion on the main
 * queue. Listing takes two stages: the scan command yields an identifier and a count, with which
 * the fetcher then collects the entries. The blocks hold the provisioner weakly and give up once
 * it is released, so an owner has to keep it until the completion has arrived.
 */
#include "ZelvoSDK/classes/Camera/NetworkManagement/ZVNetworkManagementProvisioner.h"

#include <utility>

#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectAPCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementConnectNewAPCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/NetworkManagement/ZVNetworkManagementScanStartCommand.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/ZVCamera.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkManagementScanResult.h"

namespace {

// The provisioner's camera, the provisioner held only while it is read: a block on the queue that
// kept it while the command went out would keep it alive after its owner let go, and the reply
// would then be taken for it.
std::shared_ptr<ZVCamera> cameraOf(const std::weak_ptr<ZVNetworkManagementProvisioner>& weak) {
  const auto self = weak.lock();
  return self ? self->camera() : nullptr;
}

}  // namespace

// The object has to be owned by a shared pointer: without one weak_from_this gives an empty
// reference, and the queued requests would return before sending anything.
std::shared_ptr<ZVNetworkManagementProvisioner> ZVNetworkManagementProvisioner::create(
    const std::shared_ptr<ZVCamera>& camera) {
  return std::shared_ptr<ZVNetworkManagementProvisioner>(new ZVNetworkManagementProvisioner(camera));
}

// One fetcher serves every scan of this provisioner, and the serial queue takes requests in the
// order they were queued.
ZVNetworkManagementProvisioner::ZVNetworkManagementProvisioner(const std::shared_ptr<ZVCamera>& camera)
    : camera_(camera),
      fetcher_(ZVNetworkManagementScanResultFetcher::create(camera)),
      queue_(platform::DispatchQueue::createSerial("com.zelvo.sdk.network-management-provisioner")) {}

void ZVNetworkManagementProvisioner::requestWiFiAPList(APListCompletion completionBlock) {
  // Every outcome of the listing ends here, so the hop to the main queue and the test for an empty
  // completion are made once. The wrapper is copied into each later callback and owns the
  // completion, which has to outlive this call.
  auto done = [completionBlock = std::move(completionBlock)](std::optional<Entries> entries, platform::ErrorPtr error) {
    if (!completionBlock) return;
    platform::DispatchQueue::main()->async(
        [completionBlock, entries = std::move(entries), error] { completionBlock(entries, error); });
  };
  std::weak_ptr<ZVNetworkManagementProvisioner> weak = weak_from_this();
  queue_->async([weak, done] {
    const auto camera = cameraOf(weak);
    if (!camera) return;
    camera->processCommand(std::make_shared<ZVNetworkManagementScanStartCommand>(),
                           [weak, done](ZVCommandResponsePtr response) {
                             const auto self = weak.lock();
                             if (!self) return;
                             // The error is tested first to keep two outcomes apart: a failed scan
                             // gives no list and its error, while a scan that found nothing gives
                             // an empty list and no error.
                             if (response && response->error()) {
                               done(std::nullopt, response->error());
                               return;
                             }
                             const auto scan =
                                 response ? response->data().objectAs<ZVNetworkManagementScanResult>() : nullptr;
                             // A response without a scan result is treated like a count of 0,
                             // ending with an empty list and no fetch; a count of 12 goes on to
                             // the fetcher with the scan's identifier.
                             if (!scan || scan->totalCount() <= 0) {
                               done(Entries{}, nullptr);
                               return;
                             }
                             self->fetcher_->fetchResults(
                                 scan->scanIdentifier(), scan->totalCount(),
                                 [weak, done](std::optional<Entries> entries, platform::ErrorPtr error) {
                                   // Checked again because the provisioner may have been released
                                   // during the fetch. Once the result is queued for the main
                                   // queue, a later release no longer stops it.
                                   if (weak.lock()) done(std::move(entries), std::move(error));
                                 });
                           });
  });
}

void ZVNetworkManagementProvisioner::connectToWiFiSSID(std::string ssid, std::optional<std::string> password,
                                                       uint64_t intent, ErrorCompletion completionBlock) {
  std::weak_ptr<ZVNetworkManagementProvisioner> weak = weak_from_this();
  // The block is mutable so that the name and password it owns can be moved on into the command.
  queue_->async([weak, ssid = std::move(ssid), password = std::move(password), intent,
                 completionBlock = std::move(completionBlock)]() mutable {
    const auto camera = cameraOf(weak);
    if (!camera) return;
    std::shared_ptr<ZVCommand> command;
    // Presence decides, not content: an optional holding a string selects the new-network command
    // with that password, while nullopt selects the command that carries only the name and the
    // intent.
    if (password) {
      command = std::make_shared<ZVNetworkManagementConnectNewAPCommand>(std::move(ssid), std::move(*password), intent);
    } else {
      command = std::make_shared<ZVNetworkManagementConnectAPCommand>(std::move(ssid), intent);
    }
    camera->processCommand(command, [weak, completionBlock](ZVCommandResponsePtr response) {
      // The provisioner is tested when the reply arrives, and the main-queue block captures just
      // the completion and the error, so it doesn't depend on the provisioner any more.
      if (!weak.lock() || !completionBlock) return;
      platform::ErrorPtr error = response ? response->error() : nullptr;
      platform::DispatchQueue::main()->async([completionBlock, error] { completionBlock(error); });
    });
  });
}
