#pragma once
// The parts of a URL, to read or to change one part and build the URL again, in the manner of
// NSURLComponents. Parts are kept percent-encoded; the plain accessors decode and encode.
// Query items set through setQueryItems() are encoded strictly: only letters, digits and "-._~"
// stay as they are, so "&", "=", "+" and "#" inside a value reach the server escaped.
// A value type; not shared between threads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/URL.h"

namespace platform {

struct URLQueryItem {
  std::string name;
  std::optional<std::string> value;  // none: the item has no "="
  bool operator==(const URLQueryItem&) const = default;
};

class URLComponents {
 public:
  URLComponents() = default;
  explicit URLComponents(const URL& url);
  // Any URL reference, absolute or relative; none when it is malformed.
  static std::optional<URLComponents> fromString(std::string_view text);

  // This reference resolved against `base` (RFC 3986 section 5.2).
  URLComponents resolvedAgainst(const URLComponents& base) const;

  // None when the parts do not make a URL (no scheme, or a path that can't follow the authority).
  std::optional<URL> url() const;
  std::string string() const;

  const std::optional<std::string>& scheme() const { return scheme_; }
  void setScheme(std::optional<std::string> scheme);
  std::optional<std::string> host() const;
  // False, leaving the host as it was, for text that can't be a host: ':', '[' or ']' outside
  // an IP literal in brackets.
  bool setHost(std::optional<std::string> host);
  static bool isHostText(std::string_view host);
  const std::optional<std::string>& percentEncodedHost() const { return host_; }
  const std::optional<int>& port() const { return port_; }
  void setPort(std::optional<int> port) { port_ = port; }
  std::optional<std::string> user() const;
  std::optional<std::string> password() const;

  std::string path() const;
  void setPath(std::string_view path);
  const std::string& percentEncodedPath() const { return path_; }
  // False (and nothing changes) when `path` holds a character a path can't carry unescaped.
  bool setPercentEncodedPath(std::string_view path);

  std::optional<std::string> query() const;
  void setQuery(std::optional<std::string> query);
  const std::optional<std::string>& percentEncodedQuery() const { return query_; }
  bool setPercentEncodedQuery(std::optional<std::string> query);

  // Items decoded; none when the URL has no query. An item whose escapes are malformed keeps its
  // text as written.
  std::optional<std::vector<URLQueryItem>> queryItems() const;
  void setQueryItems(std::optional<std::vector<URLQueryItem>> items);
  // Items as written, without decoding.
  std::optional<std::vector<URLQueryItem>> percentEncodedQueryItems() const;

  std::optional<std::string> fragment() const;
  void setFragment(std::optional<std::string> fragment);

 private:
  std::optional<std::string> scheme_;
  std::optional<std::string> user_;
  std::optional<std::string> password_;
  std::optional<std::string> host_;
  std::optional<int> port_;
  std::string path_;
  std::optional<std::string> query_;
  std::optional<std::string> fragment_;
};

}  // namespace platform
