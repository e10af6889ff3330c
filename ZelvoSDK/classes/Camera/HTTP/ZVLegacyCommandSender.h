#pragma once
// The command transport of the legacy HTTP protocol (network type 0) of older cameras and their
// Morvek accessory: two-letter paths under "/camera/" and "/morvek/" on baseURL(), media and
// update paths on bossURL(), every request carrying the access password as its first query item
// "t". The password is the one set by the connection, else the legacy default password setting
// (user default kZVLegacyDefaultPasswordKey). It is never logged.
//
// Any thread may ask it and send through it; completions run on the main queue.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandSenderConfig.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraEndpoint.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"
#include "platform/foundation/Error.h"
#include "platform/net/URL.h"

// The user default that holds the legacy access password used while none is set, and the value
// it has when the host sets nothing.
inline constexpr std::string_view kZVLegacyDefaultPasswordKey = "zelvo.sdk.legacy.default.password";
inline constexpr std::string_view kZVLegacyDefaultPasswordFactoryValue = "zevezozor";

class ZVLegacyCommandSender : public ZVCommandSender, public std::enable_shared_from_this<ZVLegacyCommandSender> {
 public:
  static constexpr double kRequestTimeoutInterval = 5.0;
  // The longest value a one-byte length prefix can announce, in bytes.
  static constexpr size_t kMaximumLengthPrefixedBytes = 255;

  static std::shared_ptr<ZVLegacyCommandSender> create(std::shared_ptr<ZVHTTPClient> httpClient, std::string ipAddress,
                                                       std::optional<int64_t> port, std::optional<int64_t> bossPort);
  static std::shared_ptr<ZVLegacyCommandSender> create(std::shared_ptr<ZVHTTPClient> httpClient,
                                                       ZVCameraEndpoint endpoint);

  // The legacy default password setting.
  static std::string defaultPassword();
  // The password set, else the default.
  std::string password() const;
  // None (or text that is not UTF-8) returns to the default.
  void setPassword(std::optional<std::string> password);

  const ZVCameraEndpoint& endpoint() const { return endpoint_; }
  const std::string& ipAddress() const { return endpoint_.address(); }
  const std::optional<int64_t>& port() const { return endpoint_.port(); }
  const std::optional<int64_t>& bossPort() const { return endpoint_.bossPort(); }
  const std::shared_ptr<ZVHTTPClient>& httpClient() const { return httpClient_; }

  // "http://<address>:<port>/"; none without an address or with a negative port.
  std::optional<platform::URL> baseURL() const;
  // "http://<address>:<boss port>/", on the same terms.
  std::optional<platform::URL> bossURL() const;
  // The URL with "t" put first in its query (unless it has a "t" already), as a GET that reloads
  // and ignores local cache data, with a 5-second time-out and empty "Accept-Encoding",
  // "Accept-Language" and "User-Agent" headers. None for no URL.
  std::optional<platform::URLRequest> requestWithURL(const std::optional<platform::URL>& url) const;

  // "%" and the value's length in UTF-8 bytes as two lower-case hex digits, then the value
  // percent-encoded strictly (only letters, digits and "-._~" stay). A value longer than 255 bytes,
  // or not UTF-8, can't be announced in one byte: none, with SDK error 10.
  static std::optional<std::string> makeLengthPrefixedStringParameter(std::string_view value,
                                                                      platform::ErrorPtr* error = nullptr);

  // Raw reply bytes; the status code must be 200 to 299, the content type is not looked at.
  void sendLegacyRequest(std::optional<platform::URLRequest> request, ZVCommandCompletionBlock completionBlock);
  void sendLegacyRequest(std::optional<platform::URLRequest> request, uint64_t retryCount, double retryInterval,
                         ZVCommandCompletionBlock completionBlock);
  // JSON replies.
  void sendZVCommandRequest(std::optional<platform::URLRequest> request, ZVCommandCompletionBlock completionBlock);
  void sendZVCommandRequest(std::optional<platform::URLRequest> request, std::optional<std::string> identifier,
                            ZVCommandCompletionBlock completionBlock);
  void sendZVCommandRequest(std::optional<platform::URLRequest> request, std::optional<std::string> identifier,
                            ZVCommandCompletionBlock completionBlock, ZVHTTPClientProgressBlock uploadProgressBlock);
  void cancelRequestWithCommandIdentifier(const std::string& identifier);

  ZVNetworkType networkType() const override { return ZVNetworkTypeWiFi; }
  bool canProcessCommandWithIdentifier(std::string_view identifier) const override;
  bool canProcessInternalCommandWithIdentifier(std::string_view identifier) const override;
  // Client, address and port are there and the table lists the identifier.
  bool canProcessCommandWithIdentifierSupportedCommands(std::string_view identifier,
                                                        const ZVCommandIdentifierTable& supportedCommands) const;
  void processCommand(const std::shared_ptr<ZVCommand>& command, ZVCommandCompletionBlock completionBlock) override;
  void cancelPendingOperations() override {}

 private:
  ZVLegacyCommandSender(std::shared_ptr<ZVHTTPClient> httpClient, ZVCameraEndpoint endpoint);

  const ZVCameraEndpoint endpoint_;
  const std::shared_ptr<ZVHTTPClient> httpClient_;
  mutable std::mutex mutex_;
  std::optional<std::string> password_;  // percent-encoded
};
