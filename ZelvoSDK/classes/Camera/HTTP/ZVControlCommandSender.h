#pragma once
// The command transport of the camera's HTTP control API (network type 0), in two variants: the
// Ethernet variant for a camera on the USB-Ethernet link, usable once it has client, address and
// port; the Wi-Fi variant, which also needs the camera's access point, as the camera's status
// notifications report it. It gives commands their base URLs and request template and carries
// their requests through its HTTP client.
//
// Any thread may ask it and send through it; completions run on the main queue. The access-point
// flag follows the status notifications of this sender's own camera only (setCamera()).

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderConfig.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraAccessPointState.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraEndpoint.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/net/URL.h"

class ZVControlCommandSender : public ZVCommandSender, public std::enable_shared_from_this<ZVControlCommandSender> {
 public:
  static constexpr double kRequestTimeoutInterval = 5.0;

  // The access point counts as usable when client, address and port are all there.
  static std::shared_ptr<ZVControlCommandSender> commandSenderForWiFiWithHTTPClient(
      std::shared_ptr<ZVHTTPClient> httpClient, std::string ipAddress, std::optional<int64_t> port,
      std::string macAddress);
  static std::shared_ptr<ZVControlCommandSender> commandSenderForEthernetWithHTTPClient(
      std::shared_ptr<ZVHTTPClient> httpClient, std::string ipAddress, std::optional<int64_t> port,
      std::string macAddress);
  static std::shared_ptr<ZVControlCommandSender> commandSenderForEthernetWithHTTPClient(
      std::shared_ptr<ZVHTTPClient> httpClient, ZVCameraEndpoint endpoint, std::string macAddress);
  // Both flags cleared; observes camera status changes from here on.
  static std::shared_ptr<ZVControlCommandSender> create(std::shared_ptr<ZVHTTPClient> httpClient, std::string ipAddress,
                                                        std::optional<int64_t> port, std::string macAddress);
  static std::shared_ptr<ZVControlCommandSender> create(std::shared_ptr<ZVHTTPClient> httpClient,
                                                        ZVCameraEndpoint endpoint, std::string macAddress);
  ~ZVControlCommandSender() override;

  // The camera whose status notifications move the access-point flag; notifications of any other
  // object are ignored. Held weakly.
  void setCamera(const std::shared_ptr<const ZVCameraAccessPointState>& camera);

  bool isAPAvailable() const { return apAvailable_.load(); }
  bool hasEthernetConnection() const { return ethernetConnection_.load(); }
  const ZVCameraEndpoint& endpoint() const { return endpoint_; }
  const std::string& ipAddress() const { return endpoint_.address(); }
  const std::optional<int64_t>& port() const { return endpoint_.port(); }
  const std::string& macAddress() const { return macAddress_; }
  const std::shared_ptr<ZVHTTPClient>& httpClient() const { return httpClient_; }

  // "http://<address>:<port>"; none without an address or with a negative port.
  std::optional<platform::URL> baseURL() const;
  // "https://<address>" on the default port, or on the port set; none without an address.
  std::optional<platform::URL> secureBaseURL() const;
  // The secure endpoint's port when it is not the default one (a test's loopback server).
  void setSecurePort(std::optional<uint16_t> port) { securePort_.store(port ? int32_t{*port} : -1); }
  // GET, reloading and ignoring local cache data, 5 seconds, pipelining allowed, no headers.
  static std::optional<platform::URLRequest> requestWithURL(const std::optional<platform::URL>& url);

  // JSON replies.
  void sendRequest(std::optional<platform::URLRequest> request, ZVCommandCompletionBlock completionBlock);
  void sendRequest(std::optional<platform::URLRequest> request, std::optional<std::string> identifier,
                   ZVCommandCompletionBlock completionBlock);
  void sendRequest(std::optional<platform::URLRequest> request, std::optional<std::string> identifier,
                   ZVCommandCompletionBlock completionBlock, ZVHTTPClientProgressBlock uploadProgressBlock);
  // The raw reply bytes.
  void sendDataRequest(std::optional<platform::URLRequest> request, ZVCommandCompletionBlock completionBlock);
  // The general form the others use.
  void sendRequest(std::optional<platform::URLRequest> request, ZVHTTPResponseSerializerPtr responseSerializer,
                   std::optional<std::string> identifier, uint64_t retryCount, double retryInterval,
                   ZVCommandCompletionBlock completionBlock, ZVHTTPClientProgressBlock uploadProgressBlock);
  void cancelRequestWithCommandIdentifier(const std::string& identifier);

  // Ethernet: client, address and port are there. Wi-Fi: the same, and the access point is usable.
  bool isEnabled() const;

  ZVNetworkType networkType() const override { return ZVNetworkTypeWiFi; }
  bool canProcessCommandWithIdentifier(std::string_view identifier) const override;
  bool canProcessInternalCommandWithIdentifier(std::string_view identifier) const override;
  bool canProcessCommandWithIdentifierSupportedCommands(std::string_view identifier,
                                                        const ZVCommandIdentifierTable& supportedCommands) const;
  void processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completionBlock) override;
  // Leaves queued and running requests alone.
  void cancelPendingOperations() override {}

  void cameraStatusChanged(const platform::Notification& notification);

 private:
  ZVControlCommandSender(std::shared_ptr<ZVHTTPClient> httpClient, ZVCameraEndpoint endpoint, std::string macAddress);
  bool hasLink() const;

  std::atomic<bool> apAvailable_{false};
  std::atomic<bool> ethernetConnection_{false};
  std::atomic<int32_t> securePort_{-1};
  const ZVCameraEndpoint endpoint_;
  const std::string macAddress_;
  const std::shared_ptr<ZVHTTPClient> httpClient_;
  platform::NotificationCenter::Token observer_ = 0;
  mutable std::mutex cameraMutex_;
  std::weak_ptr<const ZVCameraAccessPointState> camera_;
};
