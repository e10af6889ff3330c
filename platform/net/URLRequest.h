#pragma once
// One HTTP request as a value: URL, method, headers, body, cache policy and time-out, in the manner
// of NSURLRequest. Copy it to change it. Header names compare without regard to case and keep the
// order in which they were first set; a header may be set to the empty string, and is then sent
// with an empty value. Not shared between threads.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/Bytes.h"
#include "platform/net/HTTPBodyStream.h"
#include "platform/net/URL.h"

namespace platform {

enum class URLRequestCachePolicy {
  UseProtocolCachePolicy,
  ReloadIgnoringLocalCacheData,
  ReloadIgnoringLocalAndRemoteCacheData,
  ReturnCacheDataElseLoad,
  ReturnCacheDataDontLoad,
  ReloadRevalidatingCacheData,
};

using HTTPHeaderFields = std::vector<std::pair<std::string, std::string>>;

// Decides whether the server of an HTTPS request is the one meant: gets the DER bytes of the
// certificate the server presents, during the handshake, on the session's transfer thread, and
// answers whether to go on. It takes the place of the chain and name checks (a device's
// self-signed certificate names no authority and no address), so that a pinned certificate is
// the server's whole identity; a request that has one is never sent unverified, whatever the
// session's server-trust challenge answers.
using ServerCertificateCheck = std::function<bool(ByteView certificate)>;

class URLRequest {
 public:
  static constexpr double kDefaultTimeoutInterval = 60.0;

  explicit URLRequest(URL url, URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
                      double timeoutInterval = kDefaultTimeoutInterval);

  const URL& url() const { return url_; }
  void setURL(URL url) { url_ = std::move(url); }
  const std::string& httpMethod() const { return method_; }
  void setHTTPMethod(std::string method) { method_ = std::move(method); }
  URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
  void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }
  // Seconds without any data moving before the request fails with a time-out.
  double timeoutInterval() const { return timeoutInterval_; }
  void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds; }
  bool httpShouldUsePipelining() const { return pipelining_; }
  void setHTTPShouldUsePipelining(bool pipelining) { pipelining_ = pipelining; }

  const HTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
  std::optional<std::string> valueForHTTPHeaderField(std::string_view name) const;
  // Replaces the header's value; none removes the header.
  void setValue(std::optional<std::string> value, std::string_view name);
  // Appends to an existing value with ",".
  void addValue(std::string_view value, std::string_view name);

  // A request has one body: bytes in memory or a stream read while it is sent; setting one
  // drops the other.
  const std::optional<Bytes>& httpBody() const { return body_; }
  void setHTTPBody(std::optional<Bytes> body) {
    body_ = std::move(body);
    if (body_) bodyStream_.reset();
  }
  const HTTPBodyStreamPtr& httpBodyStream() const { return bodyStream_; }
  void setHTTPBodyStream(HTTPBodyStreamPtr stream) {
    bodyStream_ = std::move(stream);
    if (bodyStream_) body_.reset();
  }

  // HTTPS only; none verifies the chain and the host name as usual.
  const ServerCertificateCheck& serverCertificateCheck() const { return certificateCheck_; }
  void setServerCertificateCheck(ServerCertificateCheck check) { certificateCheck_ = std::move(check); }

 private:
  URL url_;
  std::string method_ = "GET";
  URLRequestCachePolicy cachePolicy_;
  double timeoutInterval_;
  bool pipelining_ = false;
  HTTPHeaderFields headers_;
  std::optional<Bytes> body_;
  HTTPBodyStreamPtr bodyStream_;
  ServerCertificateCheck certificateCheck_;
};

// Header-name comparison of HTTP: ASCII, without regard to case.
bool httpHeaderNameEquals(std::string_view a, std::string_view b);

}  // namespace platform
