/*
 * Builds URLs and reads their parts by handing the work to URLComponents. A URL stores just its
 * text, so each part asked for is parsed afresh; code that needs several parts does better to keep
 * one URLComponents.
 */
#include "platform/net/URL.h"

#include "platform/net/PercentEncoding.h"
#include "platform/net/URLComponents.h"

namespace platform {

std::optional<URL> URL::fromString(std::string_view text) {
  auto components = URLComponents::fromString(text);
  // The parser also accepts relative references such as "camera/se", which have no scheme and
  // can't stand alone.
  if (!components || !components->scheme()) return std::nullopt;
  return components->url();
}

std::optional<URL> URL::fromString(std::string_view text, const URL& base) {
  auto components = URLComponents::fromString(text);
  if (!components) return std::nullopt;
  return components->resolvedAgainst(URLComponents(base)).url();
}

URL URL::fileURL(const std::filesystem::path& path) {
  URLComponents components;
  components.setScheme("file");
  components.setHost("");
  components.setPath(std::filesystem::absolute(path).lexically_normal().string());
  return *components.url();
}

std::string URL::scheme() const { return URLComponents(*this).scheme().value_or(""); }
std::string URL::host() const { return URLComponents(*this).host().value_or(""); }
std::optional<int> URL::port() const { return URLComponents(*this).port(); }
std::string URL::path() const { return URLComponents(*this).path(); }
std::string URL::percentEncodedPath() const { return URLComponents(*this).percentEncodedPath(); }
std::optional<std::string> URL::query() const { return URLComponents(*this).percentEncodedQuery(); }
bool URL::isFileURL() const { return scheme() == "file"; }
std::filesystem::path URL::filePath() const { return std::filesystem::path(path()); }

}  // namespace platform
