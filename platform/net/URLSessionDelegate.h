#pragma once
// What a URL session asks of its delegate: answers to authentication challenges and the news that
// it has become invalid. Calls arrive on the session's delegate queue.
//
// The one challenge raised is the server-trust challenge of an HTTPS request, asked before the
// connection is made: performing the default handling verifies the server's certificate chain
// and host name; using a credential that trusts the server accepts it unverified; cancelling
// fails the request with kURLErrorCancelled.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Error.h"

namespace platform {

class URLSession;

inline constexpr std::string_view kURLAuthenticationMethodServerTrust = "NSURLAuthenticationMethodServerTrust";

enum class URLSessionAuthChallengeDisposition {
  UseCredential,
  PerformDefaultHandling,
  CancelAuthenticationChallenge,
  RejectProtectionSpace,
};

struct URLProtectionSpace {
  std::string host;
  int port = 0;
  std::string protocol;              // "https"
  std::string authenticationMethod;  // kURLAuthenticationMethodServerTrust
};

struct URLAuthenticationChallenge {
  URLProtectionSpace protectionSpace;
  int previousFailureCount = 0;
};

struct URLCredential {
  // A credential for a server-trust challenge: the server is trusted as it is.
  bool trustsServer = false;
  std::string user;
  std::string password;
};

class URLSessionDelegate {
 public:
  using ChallengeCompletion = std::function<void(URLSessionAuthChallengeDisposition, std::optional<URLCredential>)>;

  virtual ~URLSessionDelegate() = default;

  virtual void didReceiveChallenge(URLSession& session, const URLAuthenticationChallenge& challenge,
                                   ChallengeCompletion completion) {
    completion(URLSessionAuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
  }
  virtual void didBecomeInvalid(URLSession& session, const ErrorPtr& error) {}
};

}  // namespace platform
