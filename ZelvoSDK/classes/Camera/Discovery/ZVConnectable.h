#pragma once
// One way to reach a camera (its USB-Ethernet link, BLE, the legacy HTTP protocol): it opens and
// closes that link and, once the link is open, hands out the link's command sender and status
// updater, each made on first use and kept. Scanners make connectables, connection requests list
// them, the connector opens them.
// Connectables are used from the main thread and from the connector's queues; completions may
// arrive on any queue.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVCommandSender;
class ZVStatusUpdater;

// Capability flags of a link, under its properties (boolean values).
// The camera accepts commands and status queries over BLE.
inline constexpr std::string_view ZVConnectablePropertyKey_BLECommandAndControlSupport =
    "ZVConnectablePropertyKey_BLECommandAndControlSupport";
// The camera supports the newer BLE Wi-Fi on-boarding.
inline constexpr std::string_view ZVConnectablePropertyKey_BLEWirelessTwoDotZeroSupport =
    "ZVConnectablePropertyKey_BLEWirelessTwoDotZeroSupport";

// Null on success.
using ZVConnectableCompletionBlock = std::function<void(platform::ErrorPtr error)>;

class ZVConnectable {
 public:
  virtual ~ZVConnectable() = default;

  virtual std::string identifier() const = 0;
  virtual ZVNetworkType networkType() const = 0;
  // A dictionary keyed by the property keys above, or null for none.
  virtual platform::Value properties() const = 0;
  // None while the link can't make one; asked again on the next call.
  virtual std::shared_ptr<ZVCommandSender> commandSender() = 0;
  virtual std::shared_ptr<ZVStatusUpdater> statusUpdater() = 0;
  virtual void connectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) = 0;
  virtual void disconnectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) = 0;
  // Pairs the host with the camera over this link.
  virtual void pairWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) = 0;
  // Abandons a pending connection.
  virtual void finish() = 0;

  virtual std::string description() const = 0;
};

using ZVConnectablePtr = std::shared_ptr<ZVConnectable>;
