/*
 * Builds endpoints and URLs from the stored address and ports. An absent port or endpoint is
 * passed along as none, so callers test only the final result.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraEndpoint.h"

std::optional<platform::HTTPEndpoint> ZVCameraEndpoint::service(std::string_view scheme,
                                                                 const std::optional<int64_t>& port) const {
  if (!port) return std::nullopt;
  return platform::HTTPEndpoint::make(scheme, address_, *port);
}

std::optional<platform::URL> ZVCameraEndpoint::httpURL(std::string_view pathAndQuery) const {
  const auto endpoint = http();
  return endpoint ? endpoint->url(pathAndQuery) : std::nullopt;
}

std::optional<platform::URL> ZVCameraEndpoint::bossURL(std::string_view pathAndQuery) const {
  const auto endpoint = boss();
  return endpoint ? endpoint->url(pathAndQuery) : std::nullopt;
}

// Unlike service(), this hands an absent port on instead of refusing it, which leaves the port to
// the scheme.
std::optional<platform::HTTPEndpoint> ZVCameraEndpoint::secure(std::optional<int64_t> securePort) const {
  return platform::HTTPEndpoint::make("https", address_, securePort);
}
