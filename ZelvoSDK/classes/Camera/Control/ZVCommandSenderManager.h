#pragma once
// A camera's command router: it holds the camera's command senders (at most one per network type)
// and the networks the camera advertises for each command, and hands each command to the one
// sender that may carry it. Every operation may be called from any thread. The registry lives on a
// private concurrent queue: changes are barrier blocks, reads are ordinary blocks (run inline when
// the caller is already on that queue). Senders are asked and called outside the queue, so a
// sender may call back into the manager.

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandProcessor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSender.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraCommandInfo.h"
#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"
#include "platform/dispatch/DispatchQueue.h"

class ZVCommandSenderManager : public ZVCommandProcessor {
 public:
  // identifier -> the network types the camera advertises the command on.
  using AdvertisedCommands = std::map<std::string, std::vector<ZVNetworkType>, std::less<>>;

  static constexpr std::string_view kNotSupportedMessage = "Command is not supported in this configuration";

  ZVCommandSenderManager();
  ~ZVCommandSenderManager() override;
  ZVCommandSenderManager(const ZVCommandSenderManager&) = delete;
  ZVCommandSenderManager& operator=(const ZVCommandSenderManager&) = delete;

  // Replaces the advertised commands and the supported network types (every type the list names,
  // first seen first) as one change, so that no route sees half of it.
  void setCommandInfo(const ZVCameraCommandInfoDictionary& commandInfo);
  bool isNetworkSupported(ZVNetworkType networkType) const;
  std::vector<ZVNetworkType> supportedNetworkTypes() const;
  AdvertisedCommands advertisedSupportedCommands() const;

  // Stores the sender under its network type, replacing the one there; a null sender is ignored.
  // Asynchronous: a route that another thread starts meanwhile may not see the change yet; a route
  // that the calling thread starts afterwards does.
  void registerCommandSender(std::shared_ptr<ZVCommandSender> sender);
  void unregisterCommandSenderWithNetworkType(ZVNetworkType networkType);

  // The sender that would carry the command, or null. An advertised command goes only to a network
  // its advertised list names and whose sender's public table takes it; a command the camera does
  // not advertise goes to a sender that knows it as internal. Networks are tried in the order
  // `preferredNetwork`, BLE, Wi-Fi.
  std::shared_ptr<ZVCommandSender> commandSenderWithCommandIdentifier(std::string_view identifier,
                                                                      ZVNetworkType preferredNetwork) const;
  // Whether a route with no preferred network finds a sender.
  bool canProcessCommandWithIdentifier(std::string_view identifier) const;

  // Hands the command to the chosen sender with the completion unchanged, on the caller's thread.
  // When no sender qualifies, the completion (when set) gets SDK error 7 before this returns.
  void processCommand(const std::shared_ptr<ZVCommand>& command, ZVNetworkType preferredNetwork,
                      ZVCommandCompletionBlock completionBlock);
  void processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completionBlock) override;

  // Asks every registered sender to cancel its pending operations.
  void cancelPendingOperations();

 private:
  struct Registry;

  template <class Fn>
  void read(Fn&& fn) const;
  void write(std::function<void(Registry&)> change);

  platform::DispatchQueuePtr synchronizationQueue_;
  std::shared_ptr<Registry> registry_;
};
