#pragma once
// Where an HTTP peer answers: a scheme, a host (a name, an IPv4 address, or an IPv6 address,
// which a URL writes in brackets) and a port (none: the scheme's own). It builds the base URL and
// the URLs under it, so no caller pastes an address into text. The host usually comes from
// outside (a camera's reply, a setting): one that would change what the URL says (a '/', '?',
// '#', '@', a space, a control or non-ASCII byte) makes no endpoint. Immutable value; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/URL.h"

namespace platform {

class HTTPEndpoint {
 public:
  // None for an empty or unsafe host, a scheme other than letters, or a port outside 0…65535.
  static std::optional<HTTPEndpoint> make(std::string_view scheme, std::string_view host,
                                          std::optional<int64_t> port = std::nullopt);
  // From "host", "host:port" or "[v6 address]:port", as a setting or a monitor holds it.
  static std::optional<HTTPEndpoint> fromAuthority(std::string_view scheme, std::string_view authority);

  const std::string& scheme() const { return scheme_; }
  const std::string& host() const { return host_; }
  const std::optional<int64_t>& port() const { return port_; }

  // "host[:port]", the host in brackets when it is an IPv6 address.
  std::string authority() const;
  // "scheme://host[:port]", without a trailing slash.
  std::string baseURLString() const;
  // The base followed by `pathAndQuery`, which starts with '/' (a query may follow).
  std::string urlString(std::string_view pathAndQuery) const;
  std::optional<URL> baseURL() const { return URL::fromString(baseURLString()); }
  std::optional<URL> url(std::string_view pathAndQuery) const { return URL::fromString(urlString(pathAndQuery)); }

  bool operator==(const HTTPEndpoint& other) const = default;

 private:
  HTTPEndpoint(std::string scheme, std::string host, std::optional<int64_t> port)
      : scheme_(std::move(scheme)), host_(std::move(host)), port_(port) {}

  std::string scheme_;
  std::string host_;
  std::optional<int64_t> port_;
};

}  // namespace platform
