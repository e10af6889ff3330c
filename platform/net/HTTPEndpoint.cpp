/*
 * Checks the pieces of an HTTP address and writes them back as text. Both ways in end at make(),
 * which holds the rules for scheme, host and port range; fromAuthority() only splits its text
 * first. The host is stored without brackets, and authority() puts them back, so the URL builders
 * all rest on that one method.
 */
#include "platform/net/HTTPEndpoint.h"

#include <charconv>

namespace platform {
namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A colon is enough to tell, because isSafeHost() refuses one in a name or an IPv4 address.
bool isIPv6(std::string_view host) { return host.find(':') != std::string_view::npos; }

// A registered name or IPv4 address of unreserved characters, or an IPv6 address of hex digits,
// colons and (for an embedded IPv4 part) dots.
bool isSafeHost(std::string_view host) {
  if (host.empty()) return false;
  if (isIPv6(host)) {
    for (char c : host) {
      if (!isHex(c) && c != ':' && c != '.') return false;
    }
    return true;
  }
  for (char c : host) {
    if (!isAlpha(c) && !isDigit(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
  }
  return true;
}

std::optional<int64_t> parsePort(std::string_view text) {
  // The highest port, 65535, has five digits. A value such as 99999 still passes here and is
  // refused by make().
  if (text.empty() || text.size() > 5) return std::nullopt;
  int64_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  // Digits must reach the end of the text, so "80x" gives none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return port;
}

}  // namespace

std::optional<HTTPEndpoint> HTTPEndpoint::make(std::string_view scheme, std::string_view host,
                                               std::optional<int64_t> port) {
  if (scheme.empty()) return std::nullopt;
  for (char c : scheme) {
    if (!isAlpha(c)) return std::nullopt;
  }
  if (!isSafeHost(host)) return std::nullopt;
  if (port && (*port < 0 || *port > 65535)) return std::nullopt;
  return HTTPEndpoint(std::string(scheme), std::string(host), port);
}

std::optional<HTTPEndpoint> HTTPEndpoint::fromAuthority(std::string_view scheme, std::string_view authority) {
  std::string_view host = authority;
  std::optional<int64_t> port;
  std::string_view rest;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(1, close - 1);
    // Brackets are for IPv6 only: "[::1]:80" gives host "::1" and rest ":80", while "[camera]"
    // gives none.
    if (!isIPv6(host)) return std::nullopt;
    rest = authority.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return std::nullopt;
  } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
    // An IPv6 address without brackets fails: "::1" splits at its first colon into an empty host
    // and "::1", whose port text ":1" doesn't parse.
    host = authority.substr(0, colon);
    rest = authority.substr(colon);
  }
  if (!rest.empty()) {
    // Skips the colon; "host:" leaves no digits and gives none, not an endpoint without a port.
    port = parsePort(rest.substr(1));
    if (!port) return std::nullopt;
  }
  return make(scheme, host, port);
}

std::string HTTPEndpoint::authority() const {
  std::string text = isIPv6(host_) ? "[" + host_ + "]" : host_;
  if (port_) text += ":" + std::to_string(*port_);
  return text;
}

std::string HTTPEndpoint::baseURLString() const { return scheme_ + "://" + authority(); }

std::string HTTPEndpoint::urlString(std::string_view pathAndQuery) const {
  return baseURLString() + std::string(pathAndQuery);
}

}  // namespace platform
