/*
 * Reads typed values out of the renderer's options dictionary. Every reader goes through one
 * lookup that treats a missing key and a non-dictionary alike, then converts the value or falls
 * back.
 */
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"

#include <algorithm>
#include <limits>

namespace {

// The pointer refers into the dictionary, so it must not outlive it.
const platform::Value* lookUp(const platform::Value& options, std::string_view key) {
  return options.isDictionary() ? options.find(key) : nullptr;
}

}  // namespace

bool ZVRendererOptionBool(const platform::Value& options, std::string_view key, bool fallback) {
  const platform::Value* v = lookUp(options, key);
  return v ? v->toBool() : fallback;
}

bool ZVRendererOptionPresent(const platform::Value& options, std::string_view key) {
  return lookUp(options, key) != nullptr;
}

uint16_t ZVRendererOptionSliderValue(const platform::Value& options, std::string_view key) {
  const platform::Value* v = lookUp(options, key);
  if (!v) return kZVRendererSliderDefaultValue;
  // Capped at 64 bits before narrowing: 65536 becomes 65535, where a bare cast would wrap it to 0.
  return static_cast<uint16_t>(std::min<uint64_t>(v->toUInt64(), std::numeric_limits<uint16_t>::max()));
}

std::optional<platform::Size> ZVRendererOptionWindowSize(const platform::Value& options) {
  const platform::Value* v = lookUp(options, kZVWindowSizeKey);
  if (!v) return std::nullopt;
  // A value of another type counts as absent.
  if (const auto size = v->objectAs<platform::Size>()) return *size;
  return std::nullopt;
}
