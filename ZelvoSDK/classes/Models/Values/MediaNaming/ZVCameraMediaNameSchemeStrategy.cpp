/*
 * Shared helpers for the naming schemes: they test an entry against a scheme's patterns, copy out
 * captured parts, split off extensions and read numbers from text or number values. A strategy
 * calls matches first and then group on the same match.
 */
#include "ZelvoSDK/classes/Models/Values/MediaNaming/ZVCameraMediaNameSchemeStrategy.h"

#include <algorithm>
#include <cctype>

#include "ZelvoSDK/classes/Models/Values/ZVCameraMediaListComponents.h"
#include "ZelvoSDK/classes/Utilities/IntegerText.h"

// `match` refers into components.name, which must stay alive and unchanged while it is used. It is
// filled only if the folder fits.
bool ZVCameraMediaNameSchemeStrategy::matches(const ZVCameraMediaListComponents& components,
                                              const std::regex& folderPattern, const std::regex& namePattern,
                                              std::smatch& match) {
  if (!components.folder || !components.name) return false;
  std::smatch folderMatch;
  // match_continuous ties the match to the first character but not to the last, so text after the
  // pattern is accepted.
  return std::regex_search(*components.folder, folderMatch, folderPattern, std::regex_constants::match_continuous) &&
         std::regex_search(*components.name, match, namePattern, std::regex_constants::match_continuous);
}

// A capture in an alternative that was not taken gives none, not an empty string.
std::optional<std::string> ZVCameraMediaNameSchemeStrategy::group(const std::smatch& match, size_t index) {
  if (index >= match.size() || !match[index].matched) return std::nullopt;
  return match[index].str();
}

namespace {

// Where the extension's "." of the last "/"-separated component lies; npos without one.
size_t extensionDot(std::string_view name) {
  const size_t slash = name.rfind('/');
  const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  // A dot before the last slash belongs to a folder, so "a.b/c" has no extension.
  return dot == std::string_view::npos || dot < start ? std::string_view::npos : dot;
}

}  // namespace

std::string ZVCameraMediaNameSchemeStrategy::pathExtension(std::string_view name) {
  const size_t dot = extensionDot(name);
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

std::string ZVCameraMediaNameSchemeStrategy::deletingPathExtension(std::string_view name) {
  // Without an extension the position is npos, and substr keeps the whole name.
  return std::string(name.substr(0, extensionDot(name)));
}

bool ZVCameraMediaNameSchemeStrategy::isMP4(std::string_view name) {
  const std::string extension = pathExtension(name);
  return extension.size() == 3 && std::equal(extension.begin(), extension.end(), "mp4", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// A missing group counts as 0.
uint64_t ZVCameraMediaNameSchemeStrategy::groupNumber(const std::optional<std::string>& groupId) {
  return groupId ? static_cast<uint64_t>(integerValueOfText(*groupId)) : 0;
}

int64_t ZVCameraMediaNameSchemeStrategy::derivativeSize(const ZVCameraMediaListComponents& components,
                                                         std::string_view key) {
  const platform::Value* value = components.derivativeSizes.find(key);
  // A missing key and a value that is neither text nor number both give 0, so callers cannot tell
  // them from a real size of 0.
  if (!value) return 0;
  if (const std::string* text = value->stringPtr()) return integerValueOfText(*text);
  return value->isNumber() ? value->toInt64() : 0;
}
