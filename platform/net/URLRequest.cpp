/*
 * Holds the header operations of a request, which find a header by scanning the list with
 * httpHeaderNameEquals(). Since setValue() replaces a match in place, a name set only through
 * these methods occurs once.
 */
#include "platform/net/URLRequest.h"

#include <algorithm>
#include <cctype>

namespace platform {

bool httpHeaderNameEquals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The casts are needed because tolower() is undefined for negative values, which a
           // plain char above 127 may have.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

URLRequest::URLRequest(URL url, URLRequestCachePolicy cachePolicy, double timeoutInterval)
    : url_(std::move(url)), cachePolicy_(cachePolicy), timeoutInterval_(timeoutInterval) {}

std::optional<std::string> URLRequest::valueForHTTPHeaderField(std::string_view name) const {
  for (const auto& [key, value] : headers_) {
    if (httpHeaderNameEquals(key, name)) return value;
  }
  return std::nullopt;
}

void URLRequest::setValue(std::optional<std::string> value, std::string_view name) {
  auto it = std::find_if(headers_.begin(), headers_.end(), [&](const auto& h) { return httpHeaderNameEquals(h.first, name); });
  if (!value) {
    if (it != headers_.end()) headers_.erase(it);
    return;
  }
  if (it != headers_.end()) {
    // The first spelling of the name and its position are kept.
    it->second = std::move(*value);
  } else {
    headers_.emplace_back(std::string(name), std::move(*value));
  }
}

void URLRequest::addValue(std::string_view value, std::string_view name) {
  auto existing = valueForHTTPHeaderField(name);
  // "a" followed by "b" is stored as "a,b".
  setValue(existing ? *existing + "," + std::string(value) : std::string(value), name);
}

}  // namespace platform
