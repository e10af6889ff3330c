#pragma once
// Whether text is well-formed UTF-8 as Unicode defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF, no sequence cut short. Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Bytes.h"

namespace platform {

bool isValidUTF8(std::string_view text);
// The length of the well-formed UTF-8 sequence that starts `text`, with its code point in
// `codePoint`; 0 when `text` is empty or its first byte starts none.
size_t decodeUTF8(std::string_view text, uint32_t* codePoint);
inline bool isValidUTF8(ByteView bytes) {
  return isValidUTF8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Between UTF-8 and UTF-16 (surrogate pairs above U+FFFF); none for ill-formed input.
std::optional<std::u16string> utf16FromUTF8(std::string_view text);
std::optional<std::string> utf8FromUTF16(std::u16string_view text);

}  // namespace platform
