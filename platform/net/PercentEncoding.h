#pragma once
// Percent-encoding of URL parts (RFC 3986). Every byte outside the allowed set, and every byte that
// is not ASCII, is written as "%XX" with upper-case hex digits. Pure functions; any thread.

#include <bitset>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/UTF8.h"

namespace platform {

// A set of ASCII characters allowed unescaped in one part of a URL.
class URLCharacterSet {
 public:
  // Letters and digits, plus the punctuation given.
  explicit URLCharacterSet(std::string_view punctuation);

  bool contains(unsigned char c) const { return c < 128 && bits_.test(c); }
  URLCharacterSet removing(std::string_view characters) const;

  // ALPHA, DIGIT, "-", ".", "_", "~": the strict set for query names and values, so that "&", "=",
  // "+" and "#" inside a value always reach the server escaped.
  static const URLCharacterSet& unreserved();
  // The characters a query may hold unescaped as a whole: unreserved, sub-delims, ":", "@", "/", "?".
  static const URLCharacterSet& queryAllowed();
  static const URLCharacterSet& pathAllowed();
  static const URLCharacterSet& fragmentAllowed();
  static const URLCharacterSet& hostAllowed();
  static const URLCharacterSet& userAllowed();

 private:
  std::bitset<128> bits_;
};

// Escapes every byte of `text` outside `allowed`. None when `text` is not valid UTF-8.
std::optional<std::string> percentEncode(std::string_view text, const URLCharacterSet& allowed);

// Decodes every "%XX". None when an escape is malformed or the result is not valid UTF-8.
std::optional<std::string> removePercentEncoding(std::string_view text);

}  // namespace platform
