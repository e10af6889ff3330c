/*
 * Checks that the values of chosen query items are replaced by "***" in any text that holds URLs,
 * such as request lines and error messages. Each item names a query key and, if it applies to one
 * path only, that path. Each row gives a text and the exact result, and everything outside the
 * hidden values is compared as well.
 */
#include "platform/net/URLRedaction.h"

#include <gtest/gtest.h>

namespace {

using platform::RedactedQueryItem;
using platform::redactQueryItems;

TEST(URLRedactionTest, ItemsAreHiddenEverywhereOrOnlyOnTheirPath) {
  // An empty path hides "t" wherever it occurs; "p" is hidden only where the path ends in the
  // whole segments "morvek/WP".
  const std::vector<RedactedQueryItem> items{{"t", ""}, {"p", "morvek/WP"}};
  struct Row {
    const char* what;
    const char* text;
    const char* expected;
  };
  // A hidden value runs up to a space or a quote, so the comma in the error text goes with it. The
  // path counts only for its own URL: "p" stays visible in a later URL with another path. Keys
  // must match in full, so "pw2" and "px" are not taken for "p".
  const Row rows[] = {
      {"everywhere", "http://10.5.5.9:80/camera/se?t=pw&p=%01", "http://10.5.5.9:80/camera/se?t=***&p=%01"},
      {"on its path, after another item", "http://10.5.5.9:80/morvek/WP?t=pw&p=%08password%0AMy_Camera1",
       "http://10.5.5.9:80/morvek/WP?t=***&p=***"},
      {"on its path, first", "GET /morvek/WP?p=%08secret%01x HTTP/1.1", "GET /morvek/WP?p=*** HTTP/1.1"},
      {"the relative path", "morvek/WP?p=%01s", "morvek/WP?p=***"},
      {"inside an error text", "Code=-1005 failing URL=http://h/morvek/WP?p=%01s, more",
       "Code=-1005 failing URL=http://h/morvek/WP?p=*** more"},
      {"another path", "http://h/morvek/PW?t=pw&p=%00", "http://h/morvek/PW?t=***&p=%00"},
      {"only whole segments", "http://h/xmorvek/WP?p=%01", "http://h/xmorvek/WP?p=%01"},
      {"a longer path", "http://h/morvek/WP/more?p=%01", "http://h/morvek/WP/more?p=%01"},
      {"the path ends with its URL", "http://h/morvek/WP?t=a http://h/camera/se?x=1&p=%01",
       "http://h/morvek/WP?t=*** http://h/camera/se?x=1&p=%01"},
      {"two URLs, each on its own path", "'http://h/camera/se?p=1' 'http://h/morvek/WP?p=2'",
       "'http://h/camera/se?p=1' 'http://h/morvek/WP?p=***'"},
      {"a name that only starts alike", "http://h/morvek/WP?pw2=1&px=2", "http://h/morvek/WP?pw2=1&px=2"},
  };
  for (const Row& row : rows) EXPECT_EQ(redactQueryItems(row.text, items), row.expected) << row.what;
}

}  // namespace
