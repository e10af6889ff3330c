#pragma once
// Errors of URL loading (kURLErrorDomain, the codes of platform/foundation/Error.h), and the one
// table that turns a libcurl result into such a code. Pure functions; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"

namespace platform {

// TLS failures, which Error.h does not name.
inline constexpr int64_t kURLErrorSecureConnectionFailed = -1200;
inline constexpr int64_t kURLErrorServerCertificateUntrusted = -1202;

// An error of kURLErrorDomain with its standard description and, when given, the failing URL
// (already redacted by the caller where it must be) under kFailingURLStringErrorKey.
[[nodiscard]] ErrorPtr makeURLError(int64_t code, std::optional<std::string> failingURLString = std::nullopt);

std::string_view urlErrorDescription(int64_t code);

// The URL-loading code for a CURLcode; 0 for CURLE_OK.
int64_t urlErrorCodeForCurlCode(int curlCode);

}  // namespace platform
