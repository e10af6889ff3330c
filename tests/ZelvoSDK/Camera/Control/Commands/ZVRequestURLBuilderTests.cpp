// Forms and arguments onto a root URL: each path segment and query item escaped on its own, the
// legacy parameter bytes as raw escapes, and arguments that don't fit refused.

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVRequestURLBuilder.h"

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

namespace {

// The root ends in a slash and the path forms begin with one, yet the expected URLs have a single
// slash at the join. They also keep port 80 written out, although it is the default for http.
const auto kRoot = platform::URL::fromString("http://10.5.5.9:80/");

// One row of the table. Rows that succeed leave `code` at 0, and the designated initialisers fill
// one kind of argument while the others stay empty.
struct Case {
  const char* name;
  const char* path;
  ZVQueryForm query;
  ZVRequestArguments arguments;
  const char* url;  // null: refused with `code`
  int64_t code = 0;
};

TEST(ZVRequestURLBuilderTest, BuildsOrRefuses) {
  const Case cases[] = {
      {"plain path", "/zv/zvControl/info", {}, {}, "http://10.5.5.9:80/zv/zvControl/info"},
      {"segment with slash, space and question mark", "/a/{}/b", {}, {.path = {"x/y ?z"}},
       "http://10.5.5.9:80/a/x%2Fy%20%3Fz/b"},
      {"sub-path keeps its slashes", "/{*}", {}, {.path = {"camera/VR"}}, "http://10.5.5.9:80/camera/VR"},
      {"missing path argument", "/a/{}", {}, {}, nullptr, ZVSDKErrorCodeInvalidParameter},
      {"fixed and given items in order", "/x", {{"p1", "zvStream"}, "a1", "c1"}, {.query = {"v", "w"}},
       "http://10.5.5.9:80/x?p1=zvStream&a1=v&c1=w"},
      {"an absent value leaves its item out", "/x", {"a", "b"}, {.query = {std::nullopt, "2"}},
       "http://10.5.5.9:80/x?b=2"},
      {"no item left: no query at all", "/x", {"a"}, {.query = {std::nullopt}}, "http://10.5.5.9:80/x"},
      {"fixed empty value keeps its equals sign", "/x", {{"a1", ""}}, {}, "http://10.5.5.9:80/x?a1="},
      {"values escaped strictly", "/x", {"p"}, {.query = {"a&b=c#d+e/f"}}, "http://10.5.5.9:80/x?p=a%26b%3Dc%23d%2Be%2Ff"},
      {"missing query value", "/x", {"a", "b"}, {.query = {"1"}}, nullptr, ZVSDKErrorCodeInvalidParameter},
      {"value not UTF-8", "/x", {"a"}, {.query = {std::string("\xff")}}, nullptr, ZVSDKErrorCodeInvalidParameter},
      {"legacy bytes", "/camera/TM", {}, {.bytes = {0x18, 0x01, 0xff, 0x00}},
       "http://10.5.5.9:80/camera/TM?p=%18%01%ff%00"},
      {"items then legacy bytes", "/x", {{"f", "1"}}, {.bytes = {0x02}}, "http://10.5.5.9:80/x?f=1&p=%02"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop, so a refusal in one row can't leave its error behind for the next.
    platform::ErrorPtr error;
    const auto url = ZVRequestURLBuilder::url(kRoot, c.path, c.query, c.arguments, &error);
    if (c.url) {
      // The assertion ends the whole test when no URL came back, which protects the dereference
      // below; the message then shows why the builder refused.
      ASSERT_TRUE(url) << (error ? error->description() : "");
      EXPECT_EQ(url->absoluteString(), c.url);
      EXPECT_FALSE(error);
    } else {
      EXPECT_FALSE(url);
      ASSERT_TRUE(error);
      EXPECT_TRUE(error->is(ZVSDKErrorDomain, c.code));
    }
  }
}

// A missing root has its own code, InvalidRequest, while path or query arguments that don't fit
// are reported as InvalidParameter.
TEST(ZVRequestURLBuilderTest, NoRootIsAnInvalidRequest) {
  platform::ErrorPtr error;
  EXPECT_FALSE(ZVRequestURLBuilder::url(std::nullopt, "/x", {}, {}, &error));
  ASSERT_TRUE(error);
  EXPECT_TRUE(error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidRequest));
}

// A refused value does not fail at the call: the error travels inside the returned arguments and
// the byte list stays empty.
TEST(ZVRequestURLBuilderTest, ALegacyParameterOutsideOneByteIsRefused) {
  EXPECT_EQ(ZVRequestArguments::legacyParameter(0).bytes, std::vector<uint8_t>{0});
  EXPECT_EQ(ZVRequestArguments::legacyParameter(255).bytes, std::vector<uint8_t>{255});
  // Cutting these down to one byte would turn -1 into 255, and both 256 and 1 << 40 into 0, all of
  // them plausible parameters. The range therefore has to be tested on the full 64-bit value.
  for (int64_t value : {int64_t{-1}, int64_t{256}, int64_t{1} << 40}) {
    const auto arguments = ZVRequestArguments::legacyParameter(value);
    EXPECT_TRUE(arguments.bytes.empty());
    ASSERT_TRUE(arguments.error);
    EXPECT_TRUE(arguments.error->is(ZVSDKErrorDomain, ZVSDKErrorCodeInvalidParameter));
  }
}

}  // namespace
