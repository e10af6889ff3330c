#pragma once
// UUID text without dashes (32 hexadecimal digits, either case) and its dashed 8-4-4-4-12 form.

#include <optional>
#include <string>
#include <string_view>

bool isValidUnformattedString(std::string_view text);
// None for text that isValidUnformattedString rejects; the letters keep their case.
std::optional<std::string> zv_UUIDFormattedString(std::string_view text);
// A fresh random (version 4) UUID in its dashed upper-case form, from the system's random source.
std::string zv_randomUUIDString();
