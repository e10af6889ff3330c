/*
 * Converts between raw text and its percent-encoded form. A character set is a table of 128 bits,
 * one per ASCII code, holding letters, digits and the punctuation of one URL part; the encoder
 * looks up each byte in it, while the decoder needs no set. The ready-made sets are built on first
 * use and then only read.
 */
#include "platform/net/PercentEncoding.h"

#include <cstdint>

namespace platform {

namespace {

constexpr std::string_view kUnreservedPunctuation = "-._~";
constexpr std::string_view kSubDelims = "!$&'()*+,;=";

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Marks a character that is no hex digit; the decoder tests for it before it combines two
  // digits.
  return -1;
}

std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (auto p : parts) out.append(p);
  return out;
}

}  // namespace

URLCharacterSet::URLCharacterSet(std::string_view punctuation) {
  for (int c = '0'; c <= '9'; ++c) bits_.set(c);
  for (int c = 'a'; c <= 'z'; ++c) bits_.set(c);
  for (int c = 'A'; c <= 'Z'; ++c) bits_.set(c);
  for (unsigned char c : punctuation) {
    // Codes from 128 up have no bit in the table, and bitset::set would throw for them.
    if (c < 128) bits_.set(c);
  }
}

URLCharacterSet URLCharacterSet::removing(std::string_view characters) const {
  URLCharacterSet copy = *this;
  for (unsigned char c : characters) {
    if (c < 128) copy.bits_.reset(c);
  }
  return copy;
}

const URLCharacterSet& URLCharacterSet::unreserved() {
  static const URLCharacterSet set(kUnreservedPunctuation);
  return set;
}

const URLCharacterSet& URLCharacterSet::queryAllowed() {
  static const URLCharacterSet set(joined({kUnreservedPunctuation, kSubDelims, ":@/?"}));
  return set;
}

const URLCharacterSet& URLCharacterSet::pathAllowed() {
  static const URLCharacterSet set(joined({kUnreservedPunctuation, kSubDelims, ":@/"}));
  return set;
}

const URLCharacterSet& URLCharacterSet::fragmentAllowed() { return queryAllowed(); }

const URLCharacterSet& URLCharacterSet::hostAllowed() {
  static const URLCharacterSet set(joined({kUnreservedPunctuation, kSubDelims, ":[]"}));
  return set;
}

const URLCharacterSet& URLCharacterSet::userAllowed() {
  static const URLCharacterSet set(joined({kUnreservedPunctuation, kSubDelims}));
  return set;
}

std::optional<std::string> percentEncode(std::string_view text, const URLCharacterSet& allowed) {
  if (!isValidUTF8(text)) return std::nullopt;
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (allowed.contains(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      // The high four bits pick the first digit and the low four the second, so "/" (0x2F) becomes
      // "%2F".
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

std::optional<std::string> removePercentEncoding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Both digits must lie inside the text: in "a%4" i is 1 and i + 2 equals the size 3, so the
    // escape is cut short.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // Checked only once everything is decoded, because one character may span several escapes, as in
  // "%C3%A9".
  if (!isValidUTF8(out)) return std::nullopt;
  return out;
}

}  // namespace platform
