// URL text from outside (camera answers, links, settings) through URLComponents, with the
// round-trip promises of the type as checks: the string of parsed components parses back into
// the same components and the same string, and each part set through its plain accessor reads
// back as it was.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/support/FuzzCheck.h"
#include "platform/net/URLComponents.h"

namespace {

using platform::URLComponents;

bool sameParts(const URLComponents& a, const URLComponents& b) {
  return a.scheme() == b.scheme() && a.percentEncodedHost() == b.percentEncodedHost() && a.port() == b.port() &&
         a.user() == b.user() && a.password() == b.password() && a.percentEncodedPath() == b.percentEncodedPath() &&
         a.percentEncodedQuery() == b.percentEncodedQuery() && a.fragment() == b.fragment();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto components = URLComponents::fromString(text);
  if (!components) return 0;

  const std::string written = components->string();
  const auto reparsed = URLComponents::fromString(written);
  FUZZ_CHECK(reparsed);
  // Every accepted URL reads back the same: a host can't hold ':', '[' or ']' outside an IP
  // literal, and an empty port is refused.
  FUZZ_CHECK(reparsed->string() == written);
  FUZZ_CHECK(sameParts(*components, *reparsed));
  if (const auto url = components->url()) FUZZ_CHECK(URLComponents(*url).string() == url->absoluteString());

  URLComponents edited = *components;
  const std::string path = components->path();
  edited.setPath(path);
  FUZZ_CHECK(edited.path() == path);
  const auto items = components->queryItems();
  edited.setQueryItems(items);
  FUZZ_CHECK(edited.queryItems() == items);
  const auto fragment = components->fragment();
  edited.setFragment(fragment);
  FUZZ_CHECK(edited.fragment() == fragment);
  const auto host = components->host();
  // A host read from a URL is one that setHost takes back (decoded text may hold what the
  // encoded form escaped, e.g. "%3A": that one is refused and the host stays as it was).
  edited.setHost(host);
  FUZZ_CHECK(edited.host() == host);
  (void)edited.string();
  (void)components->resolvedAgainst(*reparsed).string();
  return 0;
}
