#pragma once
// Keeps secrets carried in URL query items (such as an access password) out of logs and error
// texts: the value of each named item is replaced wherever a URL appears in a text.
// Pure function; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view kRedactedValue = "***";

// Every "?name=value" and "&name=value" of `text` with a name of `names` becomes
// "?name=***"; the value ends at "&", "#", white space, a quote or an angle bracket.
std::string redactQueryItems(std::string_view text, const std::vector<std::string>& names);

}  // namespace platform
