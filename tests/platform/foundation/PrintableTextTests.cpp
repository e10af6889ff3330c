#include "platform/foundation/PrintableText.h"

#include <gtest/gtest.h>

namespace {

using platform::PrintableText;

// What a terminal or a log would otherwise take as a command: C0 and C1 controls (raw or as
// UTF-8), DEL, and the marks that reorder the text after them.
TEST(PrintableTextTest, ControlsAndDirectionMarksAreEscapedOtherTextIsKept) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"ZV010001.MP4", "ZV010001.MP4"},
      {"line\nbreak\ttab", "line\\nbreak\\ttab"},
      {"\x1b[2J\x07\x7f", "\\x1b[2J\\x07\\x7f"},
      {"a\xc2\x9b" "2Jb", "a\\u009b2Jb"},                         // U+009B CSI
      {"\xc2\x9d" "0;title\xc2\x9c", "\\u009d0;title\\u009c"},    // OSC ... ST
      {"\xc2\x80\xc2\x85\xc2\x9f", "\\u0080\\u0085\\u009f"},     // the whole C1 range
      {"abc\xe2\x80\xaeMP4.exe", "abc\\u202eMP4.exe"},            // right-to-left override
      {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad", "\\u202a\\u202b\\u202c\\u202d"},
      {"\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9", "\\u2066\\u2067\\u2068\\u2069"},
      {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},  // neighbours
      {"caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x8e\xa5", "caf\xc3\xa9 \xe6\x97\xa5\xf0\x9f\x8e\xa5"},
      {"a\x9b" "2Jb", "a\\x9b2Jb"},                                // a lone C1 byte, as an 8-bit terminal reads it
      {"\xc0\x9b\xe2\x80", "\\xc0\\x9b\\xe2\\x80"},                // overlong, cut short
      {std::string("nul\0in", 6), "nul\\x00in"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrintableText::of(c.text), c.shown) << c.shown;
    EXPECT_EQ(PrintableText::hasControlCharacters(c.text), c.text != c.shown) << c.shown;
  }
}

TEST(PrintableTextTest, ALimitCutsBeforeACharacterItWouldSplit) {
  EXPECT_EQ(PrintableText::of("abcdef", 3), "abc...");
  EXPECT_EQ(PrintableText::of("ab\xe6\x97\xa5z", 3), "ab...");
  EXPECT_EQ(PrintableText::of("ab\xe6\x97\xa5z", 5), "ab\xe6\x97\xa5...");
  EXPECT_EQ(PrintableText::of("abc", 3), "abc");
}

}  // namespace
