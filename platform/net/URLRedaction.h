#pragma once
// Keeps secrets carried in URL query items (such as an access password) out of logs and error
// texts: the value of each named item is replaced wherever a URL appears in a text.
// Pure function; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr std::string_view kRedactedValue = "***";

// A query item whose value is hidden: in every URL, or, with `path`, only in the query of a URL
// whose path ends with that path (whole segments: "a/b" matches "/x/a/b" and "a/b", not "/xa/b"),
// for an item name that is harmless on other requests.
struct RedactedQueryItem {
  std::string name;
  std::string path;
};

// Every "?name=value" and "&name=value" of `text` that a rule of `items` names becomes
// "?name=***"; the value ends at "&", "#", white space, a quote or an angle bracket. The path a
// rule looks at is the text from the last white space, quote or angle bracket up to the "?".
std::string redactQueryItems(std::string_view text, const std::vector<RedactedQueryItem>& items);

}  // namespace platform
