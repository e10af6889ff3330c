#pragma once
// The USB-Ethernet link to a camera: nothing to open or close (the link is there when the
// interface is), a control-API command sender for the camera's address and port, and a status
// updater that polls the camera and watches the address pair. Each HTTP client (commands,
// status) is made with the connectable. Thread-safe: a mutex guards the lazily made sender and
// updater.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Discovery/ZVConnectable.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraEndpoint.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"
#include "platform/net/URLSessionConfiguration.h"

class ZVControlCommandSender;

class ZVEthernetConnectable : public ZVConnectable {
 public:
  ZVEthernetConnectable(std::string localAddress, std::string remoteAddress, std::optional<int64_t> port,
                        std::string macAddress);
  // Tests give the HTTP clients' session settings.
  ZVEthernetConnectable(std::string localAddress, std::string remoteAddress, std::optional<int64_t> port,
                        std::string macAddress, const platform::URLSessionConfiguration& sessionConfiguration);

  const std::string& localAddress() const { return localAddress_; }
  const std::string& remoteAddress() const { return endpoint_.address(); }
  const std::string& macAddress() const { return macAddress_; }
  const std::optional<int64_t>& port() const { return endpoint_.port(); }
  const ZVCameraEndpoint& endpoint() const { return endpoint_; }
  const std::shared_ptr<ZVHTTPClient>& httpCommandClient() const { return httpCommandClient_; }
  const std::shared_ptr<ZVHTTPClient>& httpStatusClient() const { return httpStatusClient_; }

  // The MAC address.
  std::string identifier() const override { return macAddress_; }
  ZVNetworkType networkType() const override { return ZVNetworkTypeWiFi; }
  platform::Value properties() const override { return {}; }
  // None while the remote address is empty or the port absent.
  std::shared_ptr<ZVCommandSender> commandSender() override;
  // None while there is no command sender.
  std::shared_ptr<ZVStatusUpdater> statusUpdater() override;
  // The next three complete at once, without an error, on the caller's thread.
  void connectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) override;
  void disconnectWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) override;
  void pairWithCompletionBlock(ZVConnectableCompletionBlock completionBlock) override;
  void finish() override {}

  std::string description() const override;

 private:
  const std::string localAddress_;
  const ZVCameraEndpoint endpoint_;
  const std::string macAddress_;
  const std::shared_ptr<ZVHTTPClient> httpCommandClient_;
  const std::shared_ptr<ZVHTTPClient> httpStatusClient_;

  std::mutex mutex_;
  std::shared_ptr<ZVControlCommandSender> commandSender_;
  std::shared_ptr<ZVStatusUpdater> statusUpdater_;
};
