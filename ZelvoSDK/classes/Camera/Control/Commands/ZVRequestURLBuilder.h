#pragma once
// Puts a form's path and query and one execution's arguments onto a sender's root URL, for both
// HTTP transports. Path segments and query names and values are percent-encoded each on its own
// (query items strictly: only letters, digits and "-._~" stay), so a value can never add a
// segment, an item or a fragment. The legacy parameter bytes are written as the escapes the
// camera reads as raw bytes ("p=%01%ff"). Stateless; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"
#include "platform/net/URL.h"

class ZVRequestURLBuilder {
 public:
  ZVRequestURLBuilder() = delete;

  // None, with SDK error 4 in `error`, without a root URL; none with SDK error 10 when the
  // arguments don't fit the form (a missing path or query value, text that is not UTF-8).
  static std::optional<platform::URL> url(const std::optional<platform::URL>& root, std::string_view path,
                                          const ZVQueryForm& query, const ZVRequestArguments& arguments,
                                          platform::ErrorPtr* error);

  // "p=" and "%xx" per byte, lower-case hex digits; empty for no bytes.
  static std::string legacyParameterQuery(std::span<const uint8_t> bytes);
};
