#include "platform/ui/XdgURLOpener.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "platform/foundation/TestFolder.h"

namespace {

TEST(XdgURLOpenerTest, OnlyWebAndFileURLsWithoutControlCharactersAreHandedOver) {
  const std::pair<const char*, bool> cases[] = {
      {"http://172.26.102.51/videos/DCIM/100ZELVO/A.MP4", true},
      {"https://example.invalid/", true},
      {"file:///System/Library/PreferencePanes/Security.prefPane", true},
      {"--help", false},
      {"javascript:alert(1)", false},
      {"ftp://host/file", false},
      {"http://host/a\nb", false},
      {"", false},
  };
  for (const auto& [url, openable] : cases) EXPECT_EQ(platform::XdgURLOpener::isOpenable(url), openable) << url;
}

// The URL reaches the opener as one argument, untouched by any shell. The opener writes its
// arguments into a pipe, which the test reads once the opener is done.
TEST(XdgURLOpenerTest, TheURLIsTheOpenersOnlyArgument) {
  platform::testing::TestFolder folder;
  const auto pipe = folder / "args";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const auto script = folder.write("opener.sh", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" + pipe.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string url = "http://host/a;$(touch " + (folder / "pwned").string() + ")&b='c'";
  ASSERT_TRUE(platform::XdgURLOpener(script.string()).openURL(url));
  EXPECT_EQ(platform::testing::TestFolder::read(pipe), "1|" + url + "|");
  EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
  EXPECT_FALSE(platform::XdgURLOpener(script.string()).openURL("mailto:x@y"));
}

}  // namespace
