#pragma once
// The link to a camera behind the legacy Wi-Fi accessory (network type 0, the legacy HTTP
// protocol): connecting fetches the accessory's access password, gives it to both legacy
// senders (commands, status) and powers the camera on; a ready link connects again without
// traffic. Each sender has its own HTTP client, made with the connectable.
// Thread-safe: a mutex guards the lazily made senders and the ready flag; completions run on the
// main queue (the senders' replies).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraEndpoint.h"
#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"
#include "platform/net/URLSessionConfiguration.h"

class ZVLegacyCommandSender;

class ZVLegacyConnectable : public ZVConnectable, public std::enable_shared_from_this<ZVLegacyConnectable> {
 public:
  static std::shared_ptr<ZVLegacyConnectable> create(std::string macAddress, std::string ipAddress,
                                                     std::optional<int64_t> port, std::optional<int64_t> bossPort);
  // Tests give the HTTP clients' session settings.
  static std::shared_ptr<ZVLegacyConnectable> create(std::string macAddress, std::string ipAddress,
                                                     std::optional<int64_t> port, std::optional<int64_t> bossPort,
                                                     const platform::URLSessionConfiguration& sessionConfiguration);

  const std::string& macAddress() const { return macAddress_; }
  const ZVCameraEndpoint& endpoint() const { return endpoint_; }
  const std::string& ipAddress() const { return endpoint_.address(); }
  const std::optional<int64_t>& port() const { return endpoint_.port(); }
  const std::optional<int64_t>& bossPort() const { return endpoint_.bossPort(); }
  bool isReady() const;

  std::string identifier() const override { return macAddress_; }
  ZVNetworkType networkType() const override { return ZVNetworkTypeWiFi; }
  platform::Value properties() const override { return {}; }
  // None while the address is empty or the port absent.
  std::shared_ptr<ZVCommandSender> commandSender() override;
  std::shared_ptr<ZVLegacyCommandSender> statusCommandSender();
  // The legacy status poller on the status sender; none while there is no status sender.
  std::shared_ptr<ZVStatusUpdater> statusUpdater() override;
  void connectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) override;
  void disconnectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) override;
  void pairWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) override;
  void finish() override {}

  // "<ZVLegacyConnectable: %p, identifier: %@, properties: %@>"
  std::string description() const override;

 private:
  ZVLegacyConnectable(std::string macAddress, std::string ipAddress, std::optional<int64_t> port,
                      std::optional<int64_t> bossPort, const platform::URLSessionConfiguration& sessionConfiguration);
  std::shared_ptr<ZVLegacyCommandSender> legacySender(std::shared_ptr<ZVLegacyCommandSender>& slot,
                                                      const std::shared_ptr<ZVHTTPClient>& client);
  void setReady(bool ready);

  const std::string macAddress_;
  const ZVCameraEndpoint endpoint_;
  const std::shared_ptr<ZVHTTPClient> httpCommandClient_;
  const std::shared_ptr<ZVHTTPClient> httpStatusClient_;

  mutable std::mutex mutex_;
  std::shared_ptr<ZVLegacyCommandSender> commandSender_;
  std::shared_ptr<ZVLegacyCommandSender> statusCommandSender_;
  std::shared_ptr<ZVStatusUpdater> statusUpdater_;
  bool ready_ = false;
};
