/*
 * Checks undashed UUID text, cuts it into its five dashed groups, and passes requests for new
 * UUIDs to the platform.
 */
#include "ZelvoSDK/classes/Utilities/UUIDString.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/foundation/RandomUUID.h"

bool isValidUnformattedString(std::string_view text) {
  // The cast matters: std::isxdigit is undefined for a negative char, which a non-ASCII byte can
  // be.
  return text.size() == 32 &&
         std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::optional<std::string> zv_UUIDFormattedString(std::string_view text) {
  if (!isValidUnformattedString(text)) return std::nullopt;
  std::string formatted;
  // 32 digits plus 4 dashes.
  formatted.reserve(36);
  formatted.append(text.substr(0, 8)).append("-");
  formatted.append(text.substr(8, 4)).append("-");
  formatted.append(text.substr(12, 4)).append("-");
  formatted.append(text.substr(16, 4)).append("-");
  formatted.append(text.substr(20, 12));
  return formatted;
}

std::string zv_randomUUIDString() { return platform::randomUUIDString(); }
