/*
 * Copies a text character by character and, after each "?" or "&", tests whether a rule's name and
 * "=" follow. If so, it writes the name and the mask and skips the value in the input. The path of
 * the current URL is remembered from its "?" so that later items can be tested against it too.
 */
#include "platform/net/URLRedaction.h"

namespace platform {

namespace {

// Ends a URL in running text.
bool endsURL(char c) {
  switch (c) {
    case ' ': case '\t': case '\r': case '\n': case '"': case '\'': case '<': case '>':
      return true;
    default:
      return false;
  }
}

bool endsValue(char c) { return c == '&' || c == '#' || endsURL(c); }

bool pathMatches(std::string_view urlPath, std::string_view rulePath) {
  while (!rulePath.empty() && rulePath.front() == '/') rulePath.remove_prefix(1);
  if (rulePath.empty()) return true;
  if (!urlPath.ends_with(rulePath)) return false;
  // The character before the match must be "/": for the rule "a/b", "/x/a/b" has one there and
  // "/xa/b" has "x".
  return urlPath.size() == rulePath.size() || urlPath[urlPath.size() - rulePath.size() - 1] == '/';
}

}  // namespace

std::string redactQueryItems(std::string_view text, const std::vector<RedactedQueryItem>& items) {
  if (items.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  // The path of the URL whose query is being read: set at its "?", gone where the URL ends.
  std::string_view urlPath;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    out.push_back(c);
    ++i;
    if (endsURL(c)) urlPath = {};
    if (c == '?') {
      size_t start = i - 1;
      while (start > 0 && !endsURL(text[start - 1])) --start;
      urlPath = text.substr(start, i - 1 - start);
    }
    if (c != '?' && c != '&') continue;
    for (const auto& item : items) {
      const std::string& name = item.name;
      // After a trailing "?" or "&", i equals text.size(); compare() accepts that position and
      // finds no match.
      if (name.empty() || text.compare(i, name.size(), name) != 0) continue;
      if (i + name.size() >= text.size() || text[i + name.size()] != '=') continue;
      if (!pathMatches(urlPath, item.path)) continue;
      out.append(name).push_back('=');
      // Stops on the character that ends the value, so in "?k=1&k=2" the main loop still sees the
      // "&" and masks the second value.
      i += name.size() + 1;
      while (i < text.size() && !endsValue(text[i])) ++i;
      out.append(kRedactedValue);
      break;
    }
  }
  return out;
}

}  // namespace platform
