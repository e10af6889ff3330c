/*
 * Derives what a general URL response needs from HTTP headers, and looks up single fields. The
 * helpers each search the header list again through headerValue() and report an absent or unusable
 * value as none, or as -1 for the length. They run once, while the response is constructed; later
 * lookups go to the stored headers.
 */
#include "platform/net/HTTPURLResponse.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

std::string trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The pointer leads into `headers` and lasts only as long as they do; the first matching field
// wins.
const std::string* headerValue(const HTTPHeaderFields& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (httpHeaderNameEquals(key, name)) return &value;
  }
  return nullptr;
}

std::optional<std::string> mimeTypeOf(const HTTPHeaderFields& headers) {
  const std::string* type = headerValue(headers, "Content-Type");
  if (!type) return std::nullopt;
  // Without a ';' the find gives npos, and substr then takes the whole value.
  std::string value = lowercase(trimmed(std::string_view(*type).substr(0, type->find(';'))));
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> charsetOf(const HTTPHeaderFields& headers) {
  const std::string* type = headerValue(headers, "Content-Type");
  if (!type) return std::nullopt;
  const std::string lower = lowercase(*type);
  const size_t at = lower.find("charset=");
  if (at == std::string::npos) return std::nullopt;
  // Skips the 8 characters of "charset=". For `text/html; charset="UTF-8"; a=b` the steps leave
  // `"utf-8"; a=b`, then `"utf-8"`, then `utf-8`.
  std::string value = trimmed(std::string_view(lower).substr(at + 8));
  value = value.substr(0, value.find(';'));
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (value.empty()) return std::nullopt;
  return value;
}

int64_t contentLengthOf(const HTTPHeaderFields& headers) {
  const std::string* length = headerValue(headers, "Content-Length");
  if (!length) return -1;
  const std::string value = trimmed(*length);
  // Eighteen digits fit an int64_t, so stoll can't overflow and throw.
  if (value.empty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), ::isdigit)) return -1;
  return std::stoll(value);
}

}  // namespace

// The base class is initialised before the members, so the helpers read `headers` before it is
// moved into headers_.
HTTPURLResponse::HTTPURLResponse(URL url, int statusCode, HTTPHeaderFields headers)
    : URLResponse(std::move(url), mimeTypeOf(headers), contentLengthOf(headers), charsetOf(headers)),
      statusCode_(statusCode),
      headers_(std::move(headers)) {}

std::optional<std::string> HTTPURLResponse::valueForHTTPHeaderField(std::string_view name) const {
  if (const std::string* value = headerValue(headers_, name)) return *value;
  return std::nullopt;
}

}  // namespace platform
