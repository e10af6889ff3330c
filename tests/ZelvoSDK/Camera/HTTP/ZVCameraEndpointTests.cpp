/*
 * Checks how an endpoint turns one address and its ports into service URLs, and when it gives
 * none. Being reachable only asks for an address and a port; whether they form a proper URL shows
 * when one is built.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVCameraEndpoint.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Gives a missing URL a readable text, so that a failed comparison prints it instead of reading an
// empty optional.
std::string text(const std::optional<platform::URL>& url) { return url ? url->absoluteString() : "<none>"; }

TEST(ZVCameraEndpointTest, BuildsEachServiceURLFromTheOneAddress) {
  const ZVCameraEndpoint endpoint("172.21.3.51", 8080, 9090);
  EXPECT_TRUE(endpoint.isReachable());
  EXPECT_EQ(text(endpoint.httpURL("/zv/zvControl/status")), "http://172.21.3.51:8080/zv/zvControl/status");
  EXPECT_EQ(text(endpoint.bossURL("/")), "http://172.21.3.51:9090/");
  ASSERT_TRUE(endpoint.secure());
  // Without a port the secure URL leaves it out, and the plain HTTP port 8080 does not leak into
  // it.
  EXPECT_EQ(endpoint.secure()->baseURLString(), "https://172.21.3.51");
  EXPECT_EQ(endpoint.secure(8443)->baseURLString(), "https://172.21.3.51:8443");
}

TEST(ZVCameraEndpointTest, MissingOrUnsafePartsGiveNoURL) {
  struct Case {
    const char* address;
    std::optional<int64_t> port;
    bool reachable;
  };
  const Case cases[] = {
      {"10.5.5.9", std::nullopt, false},     // no port: nothing to ask yet
      {"", 80, false},                       // no address
      {"10.5.5.9/evil", 80, true},           // a camera's reply can't turn the address into a path
      {"10.5.5.9", 70000, true},             // a port no URL can carry
  };
  // The third and fourth cases are reachable and still give no URL: 70000 is above the highest
  // port, 65535.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const ZVCameraEndpoint endpoint(c.address, c.port);
    EXPECT_EQ(endpoint.isReachable(), c.reachable);
    EXPECT_FALSE(endpoint.httpURL("/"));
    EXPECT_FALSE(endpoint.bossURL("/"));  // no second service given
  }
}

TEST(ZVCameraEndpointTest, AnIPv6AddressIsBracketed) {
  // Without brackets the colons of the address could not be told from the one before the port.
  const ZVCameraEndpoint endpoint("fe80::1", 80);
  EXPECT_EQ(text(endpoint.httpURL("/")), "http://[fe80::1]:80/");
}

}  // namespace
