#pragma once
// An optional TLS server-trust check for the secure live-stream set-up. The completion receives
// the server's certificates (as text) and a result, 0 meaning trusted.

#include <cstdint>
#include <functional>
#include <set>
#include <string>

class ZVServerTrustValidator {
 public:
  virtual ~ZVServerTrustValidator() = default;
  virtual void evaluateWithCompletion(std::function<void(const std::set<std::string>& certificates, int64_t result)> completion) = 0;
};
