/*
 * Checks that an endpoint is built only from a scheme, host and port that come out of a URL
 * unchanged, and that everything derived from it agrees. Two tables drive the tests: one builds
 * from separate parts, the other from a single "host:port" text. A null expectation in either
 * table means the input must be refused. Accepted bases are also passed through the URL parser, so
 * the two have to agree on the same string.
 */
#include "platform/net/HTTPEndpoint.h"

#include <gtest/gtest.h>

namespace {

using platform::HTTPEndpoint;

struct MakeCase {
  const char* name;
  const char* scheme;
  const char* host;
  std::optional<int64_t> port;
  const char* base;  // null: no endpoint
};

const MakeCase kMakeCases[] = {
    {"IPv4 with a port", "http", "172.20.110.51", 80, "http://172.20.110.51:80"},
    {"a name without a port", "https", "camera.local", std::nullopt, "https://camera.local"},
    {"IPv6 in brackets", "http", "fe80::1", 8080, "http://[fe80::1]:8080"},
    {"the largest port", "http", "10.5.5.9", 65535, "http://10.5.5.9:65535"},
    {"a port past the largest", "http", "10.5.5.9", 65536, nullptr},
    {"a negative port", "http", "10.5.5.9", -1, nullptr},
    {"no host", "http", "", 80, nullptr},
    {"a host that adds a path", "http", "10.5.5.9/evil", 80, nullptr},
    {"a host that adds a user", "http", "me@10.5.5.9", 80, nullptr},
    {"a host that adds a query", "http", "10.5.5.9?x", 80, nullptr},
    {"a host with a space", "http", "10.5.5 .9", 80, nullptr},
    {"a host with a newline", "http", "10.5.5.9\n", 80, nullptr},
    {"an IPv6 host with a letter past f", "http", "fe80::g", 80, nullptr},
    {"a scheme with a colon", "http:", "10.5.5.9", 80, nullptr},
};

TEST(HTTPEndpointTest, MakesTheBaseURLOrRefusesWhatWouldChangeIt) {
  for (const auto& c : kMakeCases) {
    SCOPED_TRACE(c.name);
    const auto endpoint = HTTPEndpoint::make(c.scheme, c.host, c.port);
    // A refused row has no endpoint to look into, so the loop goes on before anything is
    // dereferenced.
    if (!c.base) {
      EXPECT_FALSE(endpoint);
      continue;
    }
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->baseURLString(), c.base);
    const auto url = endpoint->baseURL();
    ASSERT_TRUE(url) << "a base the URL parser takes";
    EXPECT_EQ(url->absoluteString(), c.base);
  }
}

TEST(HTTPEndpointTest, URLsUnderTheBaseKeepTheirPathAndQuery) {
  const auto endpoint = HTTPEndpoint::make("http", "127.0.0.1", 8080);
  ASSERT_TRUE(endpoint);
  EXPECT_EQ(endpoint->urlString("/zv/zvControl/status"), "http://127.0.0.1:8080/zv/zvControl/status");
  // The '?' has to stay a separator and the '/' inside the query has to stay as it is. If the text
  // were escaped as one path, query() would have nothing to return.
  const auto url = endpoint->url("/zv/zvMediaMetadata?p=100ZELVO/ZELV0001.MP4");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host(), "127.0.0.1");
  EXPECT_EQ(url->port(), 8080);
  EXPECT_EQ(url->path(), "/zv/zvMediaMetadata");
  EXPECT_EQ(url->query(), "p=100ZELVO/ZELV0001.MP4");
}

struct AuthorityCase {
  const char* authority;
  const char* host;  // null: refused
  std::optional<int64_t> port;
};

// The host is held without its brackets, and they are added back when the authority is written. A
// colon with nothing behind it is refused and not read as "no port", and brackets are accepted
// only around an IPv6 address, so "[camera]:80" fails.
const AuthorityCase kAuthorityCases[] = {
    {"127.0.0.1:8080", "127.0.0.1", 8080},
    {"camera", "camera", std::nullopt},
    {"[::1]:80", "::1", 80},
    {"[::1]", "::1", std::nullopt},
    {"127.0.0.1:", nullptr, std::nullopt},
    {"127.0.0.1:80x", nullptr, std::nullopt},
    {"127.0.0.1:99999", nullptr, std::nullopt},
    {"127.0.0.1:80/x", nullptr, std::nullopt},
    {"[::1", nullptr, std::nullopt},
    {"[::1]x", nullptr, std::nullopt},
    {"[camera]:80", nullptr, std::nullopt},
    {"", nullptr, std::nullopt},
};

TEST(HTTPEndpointTest, ReadsAnAuthorityAsASettingHoldsIt) {
  for (const auto& c : kAuthorityCases) {
    SCOPED_TRACE(c.authority);
    const auto endpoint = HTTPEndpoint::fromAuthority("http", c.authority);
    if (!c.host) {
      EXPECT_FALSE(endpoint);
      continue;
    }
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->host(), c.host);
    EXPECT_EQ(endpoint->port(), c.port);
    EXPECT_EQ(endpoint->authority(), c.authority) << "written back as it was read";
  }
}

}  // namespace
