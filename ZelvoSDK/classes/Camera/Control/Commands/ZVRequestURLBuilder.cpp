/*
 * Builds a request URL from a root, a path with placeholders and a query form. The path is filled
 * first, then the query items are appended in form order, and the legacy parameter comes last.
 * Path and query arguments are consumed by position, so their order must match the placeholders
 * and the open items of the form. The first thing that does not fit ends the build with an error
 * and no URL.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVRequestURLBuilder.h"

#include <cctype>
#include <cstdio>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "platform/net/PercentEncoding.h"
#include "platform/net/URLComponents.h"

namespace {

std::optional<platform::URL> fail(platform::ErrorPtr* error, int64_t code, const char* message) {
  if (error) *error = ZVSDKError::errorWithCode(code, std::string(message));
  return std::nullopt;
}

// Without "/" in the set, a slash inside an argument is escaped and can't start a new segment.
const platform::URLCharacterSet& segmentAllowed() {
  static const platform::URLCharacterSet set = platform::URLCharacterSet::pathAllowed().removing("/");
  return set;
}

// Each segment of `text` escaped on its own; with `keepSlashes` a "/" stays a separator.
std::optional<std::string> encodePath(std::string_view text, bool keepSlashes) {
  return platform::percentEncode(text, keepSlashes ? platform::URLCharacterSet::pathAllowed() : segmentAllowed());
}

// The form's path with its placeholders filled; none when an argument is missing or not UTF-8.
std::optional<std::string> formatPath(std::string_view path, const std::vector<std::string>& arguments) {
  std::string result;
  size_t next = 0;
  for (size_t i = 0; i < path.size();) {
    // "{}" takes one segment and "{*}" a sub-path. With the argument "b/c", "/a/{*}" becomes
    // "/a/b/c", while "/a/{}" keeps b and c in one segment with the slash escaped. Near the end
    // substr returns a shorter piece, which simply doesn't match.
    const bool segment = path.substr(i, 2) == "{}";
    const bool subPath = path.substr(i, 3) == "{*}";
    if (!segment && !subPath) {
      result += path[i++];
      continue;
    }
    if (next >= arguments.size()) return std::nullopt;
    const auto encoded = encodePath(arguments[next++], subPath);
    if (!encoded) return std::nullopt;
    result += *encoded;
    i += subPath ? 3 : 2;
  }
  return result;
}

// A file path whose names are escaped already: letters, digits, "-._~", "/" between the names and
// complete "%xx" escapes only.
bool isEncodedFilePath(std::string_view value) {
  for (size_t i = 0; i < value.size(); ++i) {
    // The cast matters: the character tests of <cctype> are undefined for negative values, which a
    // plain char may hold for non-ASCII bytes.
    const unsigned char c = static_cast<unsigned char>(value[i]);
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') continue;
    // Both hex digits must be there: "%4" at the end of the text is refused, "%41" is accepted.
    if (c == '%' && i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
      i += 2;
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace

std::optional<platform::URL> ZVRequestURLBuilder::url(const std::optional<platform::URL>& root, std::string_view path,
                                                      const ZVQueryForm& query, const ZVRequestArguments& arguments,
                                                      platform::ErrorPtr* error) {
  if (!root) return fail(error, ZVSDKErrorCodeInvalidRequest, "the camera has no address");
  const auto formatted = formatPath(path, arguments.path);
  if (!formatted) return fail(error, ZVSDKErrorCodeInvalidParameter, "path parameter missing or not UTF-8");

  platform::URLComponents components(*root);
  if (!components.setPercentEncodedPath(*formatted)) {
    return fail(error, ZVSDKErrorCodeInvalidParameter, "path not valid in a URL");
  }

  // Names and values escaped strictly, so a value never adds an item; a file path keeps its "/".
  std::string encodedQuery;
  size_t next = 0;
  const auto append = [&encodedQuery](std::string_view name, std::string_view value, bool keepsSlashes) {
    static const platform::URLCharacterSet withSlashes = platform::URLCharacterSet("-._~/");
    if (!encodedQuery.empty()) encodedQuery += '&';
    encodedQuery += platform::percentEncode(name, platform::URLCharacterSet::unreserved()).value_or("");
    encodedQuery += '=';
    // Text that is escaped already is added as it stands; encoding it again would turn "%20" into
    // "%2520".
    if (keepsSlashes && isEncodedFilePath(value)) {
      encodedQuery += value;
      return;
    }
    encodedQuery +=
        platform::percentEncode(value, keepsSlashes ? withSlashes : platform::URLCharacterSet::unreserved()).value_or("");
  };
  for (const ZVQueryItemForm& item : query.items()) {
    // A fixed item uses up no argument.
    if (item.isFixed) {
      append(item.name, item.fixedValue, false);
      continue;
    }
    if (next >= arguments.query.size()) return fail(error, ZVSDKErrorCodeInvalidParameter, "query value missing");
    const auto& value = arguments.query[next++];
    // An absent value drops its item but still uses its position, so later values stay with their
    // names: for items a and b, no value and then "5" gives "b=5".
    if (!value) continue;
    // Checked here because append replaces a failed encoding with empty text, which would send a
    // blank value instead of an error.
    if (!platform::isValidUTF8(*value)) return fail(error, ZVSDKErrorCodeInvalidParameter, "query value not UTF-8");
    append(item.name, *value, item.keepsSlashes);
  }

  const std::string parameter = legacyParameterQuery(arguments.bytes);
  // Added after the items and not encoded again, as its escapes are final: "a=1" with the byte 1
  // becomes "a=1&p=%01".
  if (!parameter.empty()) encodedQuery += (encodedQuery.empty() ? "" : "&") + parameter;
  if (encodedQuery.empty()) {
    components.setPercentEncodedQuery(std::nullopt);
  } else if (!components.setPercentEncodedQuery(encodedQuery)) {
    return fail(error, ZVSDKErrorCodeInvalidParameter, "query not valid in a URL");
  }

  auto url = components.url();
  if (!url) return fail(error, ZVSDKErrorCodeInvalidParameter, "parameters do not make a URL");
  // Clears an error left from an earlier call, since a caller may test the error and not the URL.
  if (error) *error = nullptr;
  return url;
}

std::string ZVRequestURLBuilder::legacyParameterQuery(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};
  std::string query = "p=";
  for (uint8_t byte : bytes) {
    // Room for "%", two digits and the terminating zero; the byte 255 is written as "%ff".
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02x", byte);
    query += escape;
  }
  return query;
}
