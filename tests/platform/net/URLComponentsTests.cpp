/*
 * Checks how URLs are taken apart, changed and put together again: query encoding, parsing,
 * resolving a reference against a base, and which hosts may be set. Most tests compare the
 * resulting text exactly, since a single escape more or less changes what a server receives. The
 * last test covers the percent encoding on its own, including text that is not valid UTF-8.
 */
#include "platform/net/URLComponents.h"

#include <gtest/gtest.h>

#include "platform/net/PercentEncoding.h"

using platform::URL;
using platform::URLComponents;
using platform::URLQueryItem;

TEST(URLComponentsTest, QueryValuesAreEncodedStrictly) {
  URLComponents components(*URL::fromString("http://192.168.1.51:80/camera/se"));
  // Values go in unencoded. The '%' of "%01" is therefore escaped itself and becomes "%2501", and
  // '&', '=', '+' and '#' are escaped so they can't end the value or be read as something else. An
  // item without a value is written as its bare name, with no '='.
  components.setQueryItems(std::vector<URLQueryItem>{
      {"t", "a&b=c+d#e f"}, {"p", "%01"}, {"flag", std::nullopt}, {"ü", "é/?"}});
  EXPECT_EQ(*components.percentEncodedQuery(), "t=a%26b%3Dc%2Bd%23e%20f&p=%2501&flag&%C3%BC=%C3%A9%2F%3F");
  // Reading the items back gives the values as they were set.
  auto items = components.queryItems();
  ASSERT_TRUE(items);
  EXPECT_EQ((*items)[0], (URLQueryItem{"t", "a&b=c+d#e f"}));
  EXPECT_EQ((*items)[2], (URLQueryItem{"flag", std::nullopt}));
  EXPECT_EQ(components.url()->absoluteString(),
            "http://192.168.1.51:80/camera/se?t=a%26b%3Dc%2Bd%23e%20f&p=%2501&flag&%C3%BC=%C3%A9%2F%3F");
}

TEST(URLComponentsTest, PercentEncodedQueryIsKeptAsWritten) {
  URLComponents components(*URL::fromString("http://h/camera/CM"));
  // Here the text is already encoded, so "%01" stays as it is. Through setQueryItems the same text
  // would come out as "%2501".
  ASSERT_TRUE(components.setPercentEncodedQuery("p=%01"));
  EXPECT_EQ(components.url()->absoluteString(), "http://h/camera/CM?p=%01");
  // A query holding characters a URL can't carry is refused, and nothing changes.
  EXPECT_FALSE(components.setPercentEncodedQuery("p=a b"));
  EXPECT_FALSE(components.setPercentEncodedQuery("p=%zz"));
  EXPECT_EQ(*components.percentEncodedQuery(), "p=%01");
}

TEST(URLComponentsTest, ParsesAndRejects) {
  struct Case {
    const char* text;
    bool valid;
    const char* host;
    int port;  // -1: none
    const char* path;
  };
  // The host keeps its letter case and the brackets of an IPv6 address, and the path is returned
  // decoded, so "/a%20b" reads "/a b". A raw space, raw non-ASCII bytes, a cut-off escape, a port
  // that isn't a number and one above 65535 are each refused.
  const Case cases[] = {
      {"http://192.168.1.51:80", true, "192.168.1.51", 80, ""},
      {"https://192.168.1.51", true, "192.168.1.51", -1, ""},
      {"HTTP://Host:8080/zv/zvWebcam/STARTLTP?res=12", true, "Host", 8080, "/zv/zvWebcam/STARTLTP"},
      {"http://[::1]:81/x", true, "[::1]", 81, "/x"},
      {"http://h/a%20b", true, "h", -1, "/a b"},
      {"http://h/a b", false, "", -1, ""},
      {"http://h:99999/", false, "", -1, ""},
      {"http://h:8a/", false, "", -1, ""},
      {"http://h/%4", false, "", -1, ""},
      {"http://h/\xC3\xA9", false, "", -1, ""},
      {"no scheme", false, "", -1, ""},
      {"http://a:b:/", false, "", -1, ""},  // a host can't hold ':'; the port can't be empty
      {"http://a:/", false, "", -1, ""},
      {"http://a]b/", false, "", -1, ""},
      {"http://[::1/", false, "", -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = URL::fromString(c.text);
    ASSERT_EQ(url.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(url->host(), c.host);
    // The table writes -1 for "no port". The default of the scheme is not filled in, so plain
    // "https" gives -1 and not 443.
    EXPECT_EQ(url->port().value_or(-1), c.port);
    EXPECT_EQ(url->path(), c.path);
  }
  EXPECT_EQ(URL::fromString("HTTP://Host/x")->scheme(), "http");
}

TEST(URLComponentsTest, ResolvesReferencesAgainstABase) {
  const URL base = *URL::fromString("http://10.5.5.9:80/");
  struct Case {
    const char* reference;
    const char* expected;
  };
  // Steps above the root are dropped, so "../../morvek/cv" lands at "/morvek/cv". A reference that
  // is only a query keeps the path of the base, one that begins with "//" keeps only its scheme,
  // and one with its own scheme replaces the base entirely.
  const Case cases[] = {
      {"camera/se", "http://10.5.5.9:80/camera/se"},
      {"/camera/se?t=x", "http://10.5.5.9:80/camera/se?t=x"},
      {"../../morvek/cv", "http://10.5.5.9:80/morvek/cv"},
      {"a/./b/../c", "http://10.5.5.9:80/a/c"},
      {"?p=%01", "http://10.5.5.9:80/?p=%01"},
      {"//other:8080/x", "http://other:8080/x"},
      {"https://secure/zvPair", "https://secure/zvPair"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reference);
    auto url = URL::fromString(c.reference, base);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), c.expected);
  }
  // The last segment of the base path is replaced, not extended: "/a/b/c" with "d" gives "/a/b/d".
  EXPECT_EQ(URL::fromString("d", *URL::fromString("http://h/a/b/c"))->absoluteString(), "http://h/a/b/d");
}

// Whatever a host is set to, the URL it makes reads back with that host and no other port.
TEST(URLComponentsTest, OnlyHostsThatRoundTripAreAccepted) {
  struct Case {
    const char* host;
    bool accepted;
  };
  // "a:1" is refused because it would read back as host "a" with port 1. A bracketed address with
  // a zone is refused as well, while the name with a non-ASCII letter is accepted and must read
  // back decoded.
  const Case cases[] = {{"a", true},      {"192.168.1.51", true}, {"[::1]", true}, {"[fe80::1%25lo]", false},
                        {"a:1", false},   {"a]b", false},         {"[a", false},   {"[]", false},
                        {"[::1]x", false}, {"h\u00e9", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    URLComponents components;
    components.setScheme("http");
    components.setPath("/");
    EXPECT_EQ(components.setHost(c.host), c.accepted);
    if (!c.accepted) {
      // A refused host leaves the components without one, as they were before the call.
      EXPECT_FALSE(components.host());
      continue;
    }
    auto reread = URLComponents::fromString(components.string());
    ASSERT_TRUE(reread) << components.string();
    EXPECT_EQ(reread->host(), c.host);
    EXPECT_FALSE(reread->port());
  }
}

TEST(PercentEncodingTest, RoundTripsAndRefusesBrokenText) {
  const auto& query = platform::URLCharacterSet::queryAllowed();
  EXPECT_EQ(*platform::percentEncode("a b&c", query), "a%20b&c");
  // With '&' taken out of the allowed set it is escaped too, which a single query value needs; the
  // full set above lets it through as a separator.
  EXPECT_EQ(*platform::percentEncode("a b&c", query.removing("&")), "a%20b%26c");
  EXPECT_EQ(*platform::removePercentEncoding("a%20b%26c"), "a b&c");
  // Text that is not UTF-8 can't be encoded; escapes that decode to broken UTF-8 can't be decoded.
  EXPECT_FALSE(platform::percentEncode("\xFF", query));
  EXPECT_FALSE(platform::percentEncode("\xC0\xAF", query));  // overlong "/"
  EXPECT_FALSE(platform::removePercentEncoding("%FF"));
  EXPECT_FALSE(platform::removePercentEncoding("%2"));
  EXPECT_EQ(*platform::removePercentEncoding("%C3%A9"), "\xC3\xA9");
}
