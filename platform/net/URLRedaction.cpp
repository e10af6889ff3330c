#include "platform/net/URLRedaction.h"

namespace platform {

namespace {

bool endsValue(char c) {
  switch (c) {
    case '&': case '#': case ' ': case '\t': case '\r': case '\n': case '"': case '\'': case '<': case '>':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string redactQueryItems(std::string_view text, const std::vector<std::string>& names) {
  if (names.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    out.push_back(c);
    ++i;
    if (c != '?' && c != '&') continue;
    for (const auto& name : names) {
      if (name.empty() || text.compare(i, name.size(), name) != 0) continue;
      if (i + name.size() >= text.size() || text[i + name.size()] != '=') continue;
      out.append(name).push_back('=');
      i += name.size() + 1;
      while (i < text.size() && !endsValue(text[i])) ++i;
      out.append(kRedactedValue);
      break;
    }
  }
  return out;
}

}  // namespace platform
