/*
 * Converts between network names and network type numbers; the way back takes a raw integer, so a
 * number outside the enum yields none instead of a wrong name.
 */
#include "ZelvoSDK/classes/Models/Values/ZVNetworkType.h"

#include <cctype>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool equalsIgnoringCase(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, and a plain char above 0x7F
    // may be negative, hence the casts to unsigned char.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

ZVNetworkType networkTypeFromString(std::string_view string) {
  while (!string.empty() && isBlank(string.front())) string.remove_prefix(1);
  while (!string.empty() && isBlank(string.back())) string.remove_suffix(1);
  if (equalsIgnoringCase(string, kZVNetworkTypeBLEString)) return ZVNetworkTypeBLE;
  if (equalsIgnoringCase(string, kZVNetworkTypeWiFiString)) return ZVNetworkTypeWiFi;
  return ZVNetworkTypeNone;
}

std::optional<std::string_view> networtTypeAsString(int64_t networkType) {
  switch (networkType) {
    case ZVNetworkTypeBLE:
      return kZVNetworkTypeBLEString;
    case ZVNetworkTypeWiFi:
      return kZVNetworkTypeWiFiString;
    default:
      return std::nullopt;
  }
}
