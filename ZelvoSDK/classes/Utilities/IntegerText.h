#pragma once
// The integer value of a text, as number-from-text conversions of strings read it: leading white
// space and one sign skipped, then the decimal digits up to the first other character; 0 without
// digits. Saturates at the int64 limits instead of overflowing, however long the digit run.

#include <cstdint>
#include <string_view>

int64_t integerValueOfText(std::string_view text);
