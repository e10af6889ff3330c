#pragma once
// Where a camera answers on the network: its address and the ports of its HTTP services (the
// control API or the legacy protocol on `port`, the legacy protocol's second service on
// `bossPort`). Every transport, connectable and status command that talks to a camera over HTTP
// holds one and asks it for its URLs, so the address and ports travel together and only this
// value turns them into a URL. Immutable value; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/HTTPEndpoint.h"
#include "platform/net/URL.h"

class ZVCameraEndpoint {
 public:
  ZVCameraEndpoint() = default;
  explicit ZVCameraEndpoint(std::string address, std::optional<int64_t> port = std::nullopt,
                            std::optional<int64_t> bossPort = std::nullopt)
      : address_(std::move(address)), port_(port), bossPort_(bossPort) {}

  const std::string& address() const { return address_; }
  const std::optional<int64_t>& port() const { return port_; }
  const std::optional<int64_t>& bossPort() const { return bossPort_; }

  // An address and a port: what a link to the camera needs before any request can be made.
  bool isReachable() const { return !address_.empty() && port_.has_value(); }

  // "http://<address>:<port>" and URLs under it; none without a port or for an address or port
  // that can't stand in a URL.
  std::optional<platform::HTTPEndpoint> http() const { return service("http", port_); }
  std::optional<platform::URL> httpURL(std::string_view pathAndQuery) const;
  // The same on the second service's port.
  std::optional<platform::HTTPEndpoint> boss() const { return service("http", bossPort_); }
  std::optional<platform::URL> bossURL(std::string_view pathAndQuery) const;
  // "https://<address>" on the scheme's own port, or on `securePort` when one is given.
  std::optional<platform::HTTPEndpoint> secure(std::optional<int64_t> securePort = std::nullopt) const;

  bool operator==(const ZVCameraEndpoint& other) const = default;

 private:
  std::optional<platform::HTTPEndpoint> service(std::string_view scheme, const std::optional<int64_t>& port) const;

  std::string address_;
  std::optional<int64_t> port_;
  std::optional<int64_t> bossPort_;
};
