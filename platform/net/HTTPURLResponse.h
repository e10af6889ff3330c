#pragma once
// The reply of an HTTP request: status code and headers besides what every URL response has.
// Immutable; shared freely.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

namespace platform {

class HTTPURLResponse final : public URLResponse {
 public:
  // The MIME type, length and text encoding are taken from the headers.
  HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headers);

  int statusCode() const { return statusCode_; }
  const HTTPHeaderFields& allHeaderFields() const { return headers_; }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const;

 private:
  int statusCode_;
  HTTPHeaderFields headers_;
};

// The HTTP response behind `response`, or null for another kind (a file URL's) or none.
inline const HTTPURLResponse* asHTTPResponse(const URLResponsePtr& response) {
  return dynamic_cast<const HTTPURLResponse*>(response.get());
}

}  // namespace platform
