#pragma once
// The settings a URL session is made with, in the manner of NSURLSessionConfiguration.
// There is no URL cache on this platform: every request goes to the network, whatever its cache
// policy says. A plain value, copied into the session.

#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/net/URLRequest.h"

namespace platform {

struct URLSessionConfiguration {
  // Used when a request's own time-out is not positive.
  double timeoutIntervalForRequest = URLRequest::kDefaultTimeoutInterval;
  // Sent with every request unless the request sets the same header itself.
  HTTPHeaderFields httpAdditionalHeaders;
  // There is no cellular link here; kept so callers can state their intent.
  bool allowsCellularAccess = true;
  int httpMaximumConnectionsPerHost = 6;
  // When set, request time-outs are measured on this clock instead of inside libcurl, so that a
  // test's manual clock decides when a stalled request times out. Programs leave it empty.
  std::shared_ptr<Clock> timeoutClock;
  // Query items whose values are replaced in the failing URL of errors and in verbose output.
  std::vector<std::string> redactedQueryItems;
  // Writes libcurl's protocol trace to the console (also switched on by ZELVO_CURL_VERBOSE=1).
  bool verbose = false;

  static URLSessionConfiguration defaultConfiguration() { return {}; }
};

}  // namespace platform
