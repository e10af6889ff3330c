#pragma once
// The factory of server-trust validators for a host and port. This system has none to offer, so
// every answer is null; the live-stream feature decides what to do without one. Stateless.

#include <cstdint>
#include <memory>
#include <string_view>

#include "ZelvoSDK/classes/Camera/HTTP/ZVServerTrustValidator.h"

class ZVServerTrustValidatorProvider {
 public:
  ZVServerTrustValidatorProvider() = delete;
  static std::shared_ptr<ZVServerTrustValidator> serverTrustValidatorWithHost(std::string_view host, int64_t port);
};
