#pragma once
// The settings a URL session is made with, in the manner of NSURLSessionConfiguration.
// There is no URL cache on this platform: every request goes to the network, whatever its cache
// policy says. A plain value, copied into the session.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/net/URLRedaction.h"
#include "platform/net/URLRequest.h"

namespace platform {

struct URLSessionConfiguration {
  // Used when a request's own time-out is not positive. It is the longest wait for the next byte.
  double timeoutIntervalForRequest = URLRequest::kDefaultTimeoutInterval;
  // The longest a whole request may take, so that a peer sending one byte at a time can't hold a
  // task for ever; 0 means kResourceTimeoutFactor times the request's time-out. Upload and
  // download tasks, which report their progress, have no such limit.
  double timeoutIntervalForResource = 0;
  static constexpr double kResourceTimeoutFactor = 4.0;
  // The most a reply held in memory may hold, counted after content decoding; past it the task
  // fails with kURLErrorDataLengthExceedsMaximum.
  size_t maximumResponseBodySize = 32u << 20;
  // The most a download may write when neither its task's expected size nor the reply's
  // Content-Length bounds it, so that a reply that never ends cannot fill the disk; past it the
  // task fails with kURLErrorDataLengthExceedsMaximum. Well above any one file a camera records.
  uint64_t maximumDownloadSize = uint64_t{64} << 30;
  // Redirects are never followed: the peers here are cameras, whose answers never redirect, and
  // a redirect could send a request (and what it carries) anywhere. A 3xx reply is the answer.
  // Sent with every request unless the request sets the same header itself.
  HTTPHeaderFields httpAdditionalHeaders;
  // There is no cellular link here; kept so callers can state their intent.
  bool allowsCellularAccess = true;
  int httpMaximumConnectionsPerHost = 6;
  // When set, request time-outs are measured on this clock instead of inside libcurl, so that a
  // test's manual clock decides when a stalled request times out. Programs leave it empty.
  std::shared_ptr<Clock> timeoutClock;
  // Query items whose values are replaced in the failing URL of errors and in verbose output
  // (all of them, or those of the requests on a given path).
  std::vector<RedactedQueryItem> redactedQueryItems;
  // Connections for one host and port go to another ("HOST:PORT:CONNECT-HOST:CONNECT-PORT"),
  // while the request keeps its URL; tests point a camera's address at a simulator on loopback.
  std::vector<std::string> connectTo;
  // Writes libcurl's protocol trace to the console (also switched on by ZELVO_CURL_VERBOSE=1).
  bool verbose = false;

  static URLSessionConfiguration defaultConfiguration() { return {}; }
};

}  // namespace platform
