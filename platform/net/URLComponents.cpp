/*
 * Takes URL text apart, lets callers change the parts, resolves references and writes the text
 * back. Parts are stored percent-encoded: parsing checks them and keeps them as written, apart
 * from lower-casing the scheme, while plain setters encode their input and plain getters decode on
 * the way out. A part that is absent differs from one that is empty, and both survive being
 * written out. Only url() checks that the parts fit together as an absolute URL, so a half-built
 * object may hold combinations it refuses.
 */
#include "platform/net/URLComponents.h"

#include <algorithm>
#include <cctype>

#include "platform/net/PercentEncoding.h"

namespace platform {

namespace {

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Whether `text` holds only characters of `allowed` and well-formed escapes.
bool isEncodedWith(std::string_view text, const URLCharacterSet& allowed) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      // An escape needs two hex digits inside the text, so "%4" at the end is refused. What the
      // decoded bytes mean is not checked here.
      if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
      i += 2;
    } else if (!allowed.contains(c)) {
      return false;
    }
  }
  return true;
}

bool isValidScheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

std::string lowercase(std::string_view text) {
  std::string out(text);
  // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Decoded when the escapes are sound, else the text as written.
std::string decodedOrRaw(std::string_view text) {
  auto decoded = removePercentEncoding(text);
  return decoded ? *decoded : std::string(text);
}

std::optional<std::string> decodedPart(const std::optional<std::string>& part) {
  if (!part) return std::nullopt;
  // None can also mean a part that is present but does not decode to UTF-8: "%FF" passes the
  // parser's check yet gives none here.
  return removePercentEncoding(*part);
}

std::string encodedPart(std::string_view text, const URLCharacterSet& allowed) {
  // Text that is not UTF-8 is escaped byte by byte all the same.
  if (auto encoded = percentEncode(text, allowed)) return *encoded;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (allowed.contains(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out += {'%', kHex[c >> 4], kHex[c & 0x0F]};
    }
  }
  return out;
}

// RFC 3986 section 5.2.4.
std::string removeDotSegments(std::string_view input) {
  std::string in(input);
  std::string out;
  // Moves segments from `in` to `out` until nothing is left. For "/a/b/../c", `out` grows to
  // "/a/b" while `in` is "/../c"; the ".." step leaves "/c" and cuts `out` to "/a", and the result
  // is "/a/c".
  while (!in.empty()) {
    if (in.rfind("../", 0) == 0) {
      in.erase(0, 3);
    } else if (in.rfind("./", 0) == 0) {
      in.erase(0, 2);
    } else if (in.rfind("/./", 0) == 0) {
      // Removes two characters, not three, so the slash that starts the next segment stays: "/./b"
      // becomes "/b".
      in.erase(0, 2);
    } else if (in == "/.") {
      in = "/";
    } else if (in.rfind("/../", 0) == 0 || in == "/..") {
      in = in == "/.." ? "/" : in.substr(3);
      const auto slash = out.rfind('/');
      // Drops the last segment together with its slash. With nothing left to drop, the ".." has no
      // effect, so "/../a" gives "/a".
      out.erase(slash == std::string::npos ? 0 : slash);
    } else if (in == "." || in == "..") {
      in.clear();
    } else {
      // A segment moves with its leading slash, up to but not including the next one, so the
      // search must start after that first slash.
      const size_t start = in[0] == '/' ? 1 : 0;
      const size_t next = in.find('/', start);
      const size_t cut = next == std::string::npos ? in.size() : next;
      out.append(in, 0, cut);
      in.erase(0, cut);
    }
  }
  return out;
}

std::vector<URLQueryItem> splitQuery(std::string_view query) {
  std::vector<URLQueryItem> items;
  // An empty query has no items, whereas empty pieces between "&" signs do count: "a&&b" gives
  // three items, the middle one with an empty name.
  if (query.empty()) return items;
  size_t start = 0;
  while (true) {
    const size_t amp = query.find('&', start);
    const std::string_view part = query.substr(start, amp == std::string_view::npos ? query.npos : amp - start);
    const size_t eq = part.find('=');
    // "a" has no value and "a=" has an empty one. Only the first "=" splits, so "a=b=c" has the
    // value "b=c".
    if (eq == std::string_view::npos) {
      items.push_back({std::string(part), std::nullopt});
    } else {
      items.push_back({std::string(part.substr(0, eq)), std::string(part.substr(eq + 1))});
    }
    if (amp == std::string_view::npos) break;
    // After a trailing "&" this equals the query's size, which substr still accepts; the last item
    // then has an empty name.
    start = amp + 1;
  }
  return items;
}

}  // namespace

URLComponents::URLComponents(const URL& url) {
  // Should the text fail to parse, the object keeps its default, empty parts.
  if (auto parsed = fromString(url.absoluteString())) *this = *parsed;
}

std::optional<URLComponents> URLComponents::fromString(std::string_view text) {
  for (unsigned char c : text) {
    // Refuses control characters, spaces, DEL and bytes outside ASCII; in a URL they have to
    // arrive escaped.
    if (c <= 0x20 || c >= 0x7F) return std::nullopt;
  }
  URLComponents result;
  std::string_view rest = text;

  // scheme
  const size_t schemeEnd = rest.find_first_of(":/?#");
  // A colon marks a scheme only if it comes before any "/", "?" or "#", so "a/b:c" is a relative
  // path.
  if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':') {
    const auto scheme = rest.substr(0, schemeEnd);
    if (!isValidScheme(scheme)) return std::nullopt;
    result.scheme_ = lowercase(scheme);
    rest.remove_prefix(schemeEnd + 1);
  }

  // fragment and query
  if (const size_t hash = rest.find('#'); hash != std::string_view::npos) {
    // The fragment must go before the query is looked for, because it may hold a "?" itself:
    // "a?b#c?d" has the query "b" and the fragment "c?d".
    const auto fragment = rest.substr(hash + 1);
    if (!isEncodedWith(fragment, URLCharacterSet::fragmentAllowed())) return std::nullopt;
    result.fragment_ = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  if (const size_t question = rest.find('?'); question != std::string_view::npos) {
    const auto query = rest.substr(question + 1);
    if (!isEncodedWith(query, URLCharacterSet::queryAllowed())) return std::nullopt;
    result.query_ = std::string(query);
    rest = rest.substr(0, question);
  }

  // authority
  if (rest.rfind("//", 0) == 0) {
    rest.remove_prefix(2);
    // With query and fragment already cut off, only a slash can end the authority.
    const size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // Splits at the last "@". An earlier one ends up in the user information, whose character set
    // lacks "@", so "a@b@h" is refused.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
      const auto userInfo = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      // The first colon divides user from password; a second colon would fall into the password
      // and be refused there.
      const size_t colon = userInfo.find(':');
      const auto user = userInfo.substr(0, colon);
      if (!isEncodedWith(user, URLCharacterSet::userAllowed())) return std::nullopt;
      result.user_ = std::string(user);
      if (colon != std::string_view::npos) {
        const auto password = userInfo.substr(colon + 1);
        if (!isEncodedWith(password, URLCharacterSet::userAllowed())) return std::nullopt;
        result.password_ = std::string(password);
      }
    }
    std::string_view host = authority;
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    // A colon inside brackets belongs to the address. In "[::1]:80" the last colon, at 5, follows
    // the bracket at 4 and starts a port; in "[::1]" it is at 2, and there is none.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
      host = authority.substr(0, colon);
      const auto port = authority.substr(colon + 1);
      // An empty port would not survive being written out again: such text is refused.
      if (port.empty() || port.size() > 5 ||
          !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
      }
      // At most five digits get here, so the value can't exceed 99999 and std::stoi has nothing to
      // throw about.
      const int value = std::stoi(std::string(port));
      if (value > 65535) return std::nullopt;
      result.port_ = value;
    }
    // The character set admits brackets and colons anywhere; isHostText() then settles where they
    // may stand.
    if (!isEncodedWith(host, URLCharacterSet::hostAllowed()) || !isHostText(host)) return std::nullopt;
    result.host_ = std::string(host);
  }

  if (!isEncodedWith(rest, URLCharacterSet::pathAllowed())) return std::nullopt;
  result.path_ = std::string(rest);
  return result;
}

URLComponents URLComponents::resolvedAgainst(const URLComponents& base) const {
  URLComponents target;
  // A reference with its own scheme takes nothing from the base.
  if (scheme_) {
    target = *this;
    target.path_ = removeDotSegments(path_);
    return target;
  }
  target.scheme_ = base.scheme_;
  // The base's fragment is not inherited, even when the reference is empty.
  target.fragment_ = fragment_;
  if (host_) {
    target.user_ = user_;
    target.password_ = password_;
    target.host_ = host_;
    target.port_ = port_;
    target.path_ = removeDotSegments(path_);
    target.query_ = query_;
    return target;
  }
  target.user_ = base.user_;
  target.password_ = base.password_;
  target.host_ = base.host_;
  target.port_ = base.port_;
  if (path_.empty()) {
    target.path_ = base.path_;
    target.query_ = query_ ? query_ : base.query_;
    return target;
  }
  if (path_[0] == '/') {
    target.path_ = removeDotSegments(path_);
  } else {
    std::string merged;
    if (base.host_ && base.path_.empty()) {
      merged = "/" + path_;
    } else {
      const size_t slash = base.path_.rfind('/');
      // Replaces what follows the base's last slash: "c" against "/a/b" gives "/a/c", against
      // "/a/b/" it gives "/a/b/c".
      merged = (slash == std::string::npos ? std::string() : base.path_.substr(0, slash + 1)) + path_;
    }
    target.path_ = removeDotSegments(merged);
  }
  target.query_ = query_;
  return target;
}

std::string URLComponents::string() const {
  std::string out;
  if (scheme_) out += *scheme_ + ":";
  // A host that is set but empty still writes "//". User, password and port are written only along
  // with a host, and a password only along with a user.
  if (host_) {
    out += "//";
    if (user_) {
      out += *user_;
      if (password_) out += ":" + *password_;
      out += "@";
    }
    out += *host_;
    if (port_) out += ":" + std::to_string(*port_);
  }
  out += path_;
  if (query_) out += "?" + *query_;
  if (fragment_) out += "#" + *fragment_;
  return out;
}

std::optional<URL> URLComponents::url() const {
  if (!scheme_) return std::nullopt;
  // With an authority the path must be empty or start with "/"; without one it can't start
  // with "//".
  if (host_ && !path_.empty() && path_[0] != '/') return std::nullopt;
  if (!host_ && path_.rfind("//", 0) == 0) return std::nullopt;
  return URL(string());
}

void URLComponents::setScheme(std::optional<std::string> scheme) {
  // An invalid scheme is ignored and the earlier one stays; callers get no sign of it.
  if (scheme && !isValidScheme(*scheme)) return;
  scheme_ = scheme ? std::optional<std::string>(lowercase(*scheme)) : std::nullopt;
}

std::optional<std::string> URLComponents::host() const { return decodedPart(host_); }

bool URLComponents::setHost(std::optional<std::string> host) {
  // Tested on the raw text, before encoding. Other characters a host can't hold are then escaped,
  // so "a b" is stored as "a%20b".
  if (host && !isHostText(*host)) return false;
  host_ = host ? std::optional<std::string>(encodedPart(*host, URLCharacterSet::hostAllowed())) : std::nullopt;
  return true;
}

// A host is a name (no ':', '[' or ']', which would be read back as a port or a literal) or an IP
// literal in brackets (hexadecimal digits, ':' and '.' inside).
bool URLComponents::isHostText(std::string_view host) {
  if (host.starts_with('[')) {
    // Three characters is the least: two brackets and something between them.
    if (host.size() < 3 || !host.ends_with(']')) return false;
    const auto inside = host.substr(1, host.size() - 2);
    return std::all_of(inside.begin(), inside.end(), [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
    });
  }
  return host.find_first_of(":[]") == std::string_view::npos;
}

std::optional<std::string> URLComponents::user() const { return decodedPart(user_); }
std::optional<std::string> URLComponents::password() const { return decodedPart(password_); }

std::string URLComponents::path() const { return decodedOrRaw(path_); }

// Takes decoded text, so "%" is escaped too: "50%" is stored as "50%25", and text already encoded
// would be encoded twice. "?" and "#" are escaped as well and can't end the path early.
void URLComponents::setPath(std::string_view path) { path_ = encodedPart(path, URLCharacterSet::pathAllowed()); }

bool URLComponents::setPercentEncodedPath(std::string_view path) {
  if (!isEncodedWith(path, URLCharacterSet::pathAllowed())) return false;
  path_ = std::string(path);
  return true;
}

std::optional<std::string> URLComponents::query() const { return decodedPart(query_); }

void URLComponents::setQuery(std::optional<std::string> query) {
  // "&", "=" and "+" are allowed here and stay as they are, so a whole query keeps its structure.
  // Values that may contain them belong in setQueryItems().
  query_ = query ? std::optional<std::string>(encodedPart(*query, URLCharacterSet::queryAllowed())) : std::nullopt;
}

bool URLComponents::setPercentEncodedQuery(std::optional<std::string> query) {
  if (query && !isEncodedWith(*query, URLCharacterSet::queryAllowed())) return false;
  query_ = std::move(query);
  return true;
}

std::optional<std::vector<URLQueryItem>> URLComponents::percentEncodedQueryItems() const {
  if (!query_) return std::nullopt;
  return splitQuery(*query_);
}

std::optional<std::vector<URLQueryItem>> URLComponents::queryItems() const {
  // Splitting comes before decoding, so an escaped "&" does not divide an item: "a=b%26c" is one
  // item with the value "b&c".
  auto items = percentEncodedQueryItems();
  if (!items) return std::nullopt;
  for (auto& item : *items) {
    item.name = decodedOrRaw(item.name);
    if (item.value) item.value = decodedOrRaw(*item.value);
  }
  return items;
}

void URLComponents::setQueryItems(std::optional<std::vector<URLQueryItem>> items) {
  // No list removes the query, while an empty list leaves an empty query that is still written as
  // a bare "?".
  if (!items) {
    query_.reset();
    return;
  }
  std::string query;
  for (size_t i = 0; i < items->size(); ++i) {
    const auto& item = (*items)[i];
    if (i > 0) query += '&';
    // The strict set escapes the separators inside names and values: the value "1&2" is written
    // "1%262" and reads back as one item.
    query += encodedPart(item.name, URLCharacterSet::unreserved());
    if (item.value) query += "=" + encodedPart(*item.value, URLCharacterSet::unreserved());
  }
  query_ = std::move(query);
}

std::optional<std::string> URLComponents::fragment() const { return decodedPart(fragment_); }

void URLComponents::setFragment(std::optional<std::string> fragment) {
  fragment_ =
      fragment ? std::optional<std::string>(encodedPart(*fragment, URLCharacterSet::fragmentAllowed())) : std::nullopt;
}

}  // namespace platform
