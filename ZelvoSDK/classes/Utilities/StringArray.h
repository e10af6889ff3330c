#pragma once
// Splits a loosely written list ("[1, 2, 3]") into its items: every character other than digits,
// lower-case letters and commas is dropped, then the rest is split at each comma. Empty items are
// kept, so empty text gives one empty item.

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> toArray(std::string_view text);
