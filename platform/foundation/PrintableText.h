#pragma once
// Text from outside (a peer's selector, a camera's names, a file name) made safe for a log line or
// a terminal: C0 controls (newlines among them) and DEL become \n, \t or \xNN; the C1 controls
// U+0080 to U+009F and the bidirectional embeddings, overrides and isolates (U+202A to U+202E,
// U+2066 to U+2069) become \uNNNN; a byte that is not part of well-formed UTF-8 becomes \xNN, as
// an 8-bit terminal would take 0x9B for CSI. So the text can neither forge lines, drive the
// terminal nor reorder what follows it. Other UTF-8 passes unchanged. Optionally cut to a length,
// marked with "...". Pure functions.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class PrintableText {
 public:
  static constexpr size_t kNoLimit = static_cast<size_t>(-1);

  // `text` escaped; when it is longer than `limit` bytes only its first `limit` bytes are shown
  // (a character cut there is left out whole).
  static std::string of(std::string_view text, size_t limit = kNoLimit);
  // Whether `of` would escape anything in `text`.
  static bool hasControlCharacters(std::string_view text);
};

}  // namespace platform
