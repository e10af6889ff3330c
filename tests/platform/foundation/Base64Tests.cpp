/*
 * Checks Base64 encoding with padding, the two non-alphanumeric characters, and optional line
 * breaks placed between full lines but not after the last one.
 */
#include "platform/foundation/Base64.h"

#include <gtest/gtest.h>

namespace {

platform::Bytes bytes(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

TEST(Base64Test, StandardVectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) EXPECT_EQ(platform::base64EncodedString(bytes(plain)), encoded) << plain;
  // The 24 bits split into the six-bit values 62, 63, 62, 63, which are the characters + and /.
  EXPECT_EQ(platform::base64EncodedString(platform::Bytes{0xFB, 0xFF, 0xBF}), "+/+/");
}

TEST(Base64Test, LinesOfAFixedLengthJoinedByCarriageReturnAndLineFeed) {
  // 48 bytes give exactly 64 characters: one line, no break.
  const platform::Bytes exact(48, 0);
  EXPECT_EQ(platform::base64EncodedString(exact, 64), std::string(64, 'A'));
  const platform::Bytes longer(49, 0);
  // The 49th byte starts a new line and is padded to four characters.
  EXPECT_EQ(platform::base64EncodedString(longer, 64), std::string(64, 'A') + "\r\nAA==");
  const platform::Bytes twoLines(96, 0);
  // 96 bytes give 128 characters: two full lines with a single break between them.
  EXPECT_EQ(platform::base64EncodedString(twoLines, 64), std::string(64, 'A') + "\r\n" + std::string(64, 'A'));
  EXPECT_EQ(platform::base64EncodedString(longer), std::string(64, 'A') + "AA==");
}

}  // namespace
