#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderManager.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

struct ZVCommandSenderManager::Registry {
  std::map<ZVNetworkType, std::shared_ptr<ZVCommandSender>> commandSenders;
  // Replaced whole, never edited, so a reader's copy of the pointer stays valid and consistent.
  std::shared_ptr<const AdvertisedCommands> advertisedSupportedCommands = std::make_shared<AdvertisedCommands>();
  std::shared_ptr<const std::vector<ZVNetworkType>> supportedNetworkTypes =
      std::make_shared<std::vector<ZVNetworkType>>();
};

ZVCommandSenderManager::ZVCommandSenderManager()
    : synchronizationQueue_(
          platform::DispatchQueue::createConcurrent("com.zelvo.sdk.command.sender.manager.synchronization.queue")),
      registry_(std::make_shared<Registry>()) {}

ZVCommandSenderManager::~ZVCommandSenderManager() = default;

// A read from a block already running on the queue (a sender released inside a barrier that asks
// the manager something, say) runs in place: a sync() there would wait for the block it is in.
template <class Fn>
void ZVCommandSenderManager::read(Fn&& fn) const {
  if (synchronizationQueue_->isCurrent()) {
    fn(*registry_);
  } else {
    synchronizationQueue_->sync([&] { fn(*registry_); });
  }
}

// The block keeps the registry alive until it has run, also past the manager. A change never runs sender
// code while the registry is half-changed: a replaced sender is released after the edit, still
// inside the block, where a read it makes runs in place.
void ZVCommandSenderManager::write(std::function<void(Registry&)> change) {
  synchronizationQueue_->asyncBarrier([registry = registry_, change = std::move(change)] { change(*registry); });
}

void ZVCommandSenderManager::setCommandInfo(const ZVCameraCommandInfoDictionary& commandInfo) {
  auto advertised = std::make_shared<AdvertisedCommands>();
  auto supported = std::make_shared<std::vector<ZVNetworkType>>();
  for (const auto& [identifier, info] : commandInfo) {
    advertised->emplace(identifier, info.networkTypes());
    for (ZVNetworkType type : info.networkTypes()) {
      if (std::find(supported->begin(), supported->end(), type) == supported->end()) supported->push_back(type);
    }
  }
  write([advertised = std::shared_ptr<const AdvertisedCommands>(std::move(advertised)),
         supported = std::shared_ptr<const std::vector<ZVNetworkType>>(std::move(supported))](Registry& registry) {
    registry.advertisedSupportedCommands = advertised;
    registry.supportedNetworkTypes = supported;
  });
}

std::vector<ZVNetworkType> ZVCommandSenderManager::supportedNetworkTypes() const {
  std::shared_ptr<const std::vector<ZVNetworkType>> types;
  read([&](const Registry& registry) { types = registry.supportedNetworkTypes; });
  return *types;
}

bool ZVCommandSenderManager::isNetworkSupported(ZVNetworkType networkType) const {
  const auto types = supportedNetworkTypes();
  return std::find(types.begin(), types.end(), networkType) != types.end();
}

ZVCommandSenderManager::AdvertisedCommands ZVCommandSenderManager::advertisedSupportedCommands() const {
  std::shared_ptr<const AdvertisedCommands> advertised;
  read([&](const Registry& registry) { advertised = registry.advertisedSupportedCommands; });
  return *advertised;
}

void ZVCommandSenderManager::registerCommandSender(std::shared_ptr<ZVCommandSender> sender) {
  if (!sender) return;
  const ZVNetworkType type = sender->networkType();
  write([sender = std::move(sender), type](Registry& registry) mutable {
    std::shared_ptr<ZVCommandSender> replaced = std::move(sender);
    std::swap(registry.commandSenders[type], replaced);
    replaced.reset();
  });
}

void ZVCommandSenderManager::unregisterCommandSenderWithNetworkType(ZVNetworkType networkType) {
  write([networkType](Registry& registry) {
    auto it = registry.commandSenders.find(networkType);
    if (it == registry.commandSenders.end()) return;
    std::shared_ptr<ZVCommandSender> removed = std::move(it->second);
    registry.commandSenders.erase(it);
    removed.reset();
  });
}

std::shared_ptr<ZVCommandSender> ZVCommandSenderManager::commandSenderWithCommandIdentifier(
    std::string_view identifier, ZVNetworkType preferredNetwork) const {
  // Take what the route needs under the queue, then ask the senders outside it: the answer is the
  // same as if the whole route had run at the moment of the read.
  std::map<ZVNetworkType, std::shared_ptr<ZVCommandSender>> senders;
  std::shared_ptr<const AdvertisedCommands> advertised;
  read([&](const Registry& registry) {
    senders = registry.commandSenders;
    advertised = registry.advertisedSupportedCommands;
  });

  const auto entry = advertised->find(identifier);
  const std::vector<ZVNetworkType>* advertisedNetworks = entry == advertised->end() ? nullptr : &entry->second;

  for (ZVNetworkType type : std::array{preferredNetwork, ZVNetworkTypeBLE, ZVNetworkTypeWiFi}) {
    const auto found = senders.find(type);
    if (found == senders.end()) continue;
    const ZVCommandSender& sender = *found->second;
    if (advertisedNetworks) {
      const bool advertisedHere =
          std::find(advertisedNetworks->begin(), advertisedNetworks->end(), type) != advertisedNetworks->end();
      if (advertisedHere && sender.canProcessCommandWithIdentifier(identifier)) return found->second;
    } else if (sender.canProcessInternalCommandWithIdentifier(identifier)) {
      return found->second;
    }
  }
  return nullptr;
}

bool ZVCommandSenderManager::canProcessCommandWithIdentifier(std::string_view identifier) const {
  return commandSenderWithCommandIdentifier(identifier, ZVNetworkTypeNone) != nullptr;
}

void ZVCommandSenderManager::processCommand(const std::shared_ptr<ZVCommand>& command, ZVNetworkType preferredNetwork,
                                            ZVCommandCompletionBlock completionBlock) {
  std::shared_ptr<ZVCommandSender> sender;
  if (command) sender = commandSenderWithCommandIdentifier(command->identifier(), preferredNetwork);
  if (!sender) {
    if (completionBlock) {
      ZVCommandResponse::completeWithError(
          completionBlock, ZVSDKError::errorWithCode(ZVSDKErrorCodeUnsupported, std::string(kNotSupportedMessage)));
    }
    return;
  }
  sender->processCommand(command, std::move(completionBlock));
}

void ZVCommandSenderManager::processCommand(const std::shared_ptr<ZVCommand>& command,
                                            ZVCommandCompletionBlock completionBlock) {
  processCommand(command, ZVNetworkTypeNone, std::move(completionBlock));
}

void ZVCommandSenderManager::cancelPendingOperations() {
  std::map<ZVNetworkType, std::shared_ptr<ZVCommandSender>> senders;
  read([&](const Registry& registry) { senders = registry.commandSenders; });
  for (const auto& [type, sender] : senders) sender->cancelPendingOperations();
}
