#pragma once
// The owner of one URL session and its delegate: it makes the session's tasks and answers the
// session's authentication challenges through a closure, when one is set. The session calls the
// delegate on its own serial delegate queue; the other methods may be called from any thread.
// The session holds the manager until invalidateSession().

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/net/URLSession.h"

class ZVSDKURLSessionManager : public platform::URLSessionDelegate,
                               public std::enable_shared_from_this<ZVSDKURLSessionManager> {
 public:
  // Returns the disposition and may set the credential.
  using AuthenticationChallengeBlock = std::function<platform::URLSessionAuthChallengeDisposition(
      platform::URLSession& session, const platform::URLAuthenticationChallenge& challenge,
      std::optional<platform::URLCredential>& credential)>;

  static std::shared_ptr<ZVSDKURLSessionManager> create(platform::URLSessionConfiguration configuration);

  // Null once the session has become invalid.
  std::shared_ptr<platform::URLSession> session() const;

  // Tasks made suspended; null once the session is gone.
  platform::URLSessionTaskPtr dataTaskWithRequest(platform::URLRequest request,
                                                 platform::URLSessionTask::DataCompletion completion);
  platform::URLSessionTaskPtr downloadTaskWithRequest(platform::URLRequest request,
                                                     platform::URLSessionTask::DownloadCompletion completion);

  // Invalidates the session and cancels its tasks.
  void invalidateSession();

  // Session-wide: every task shares it.
  void setSessionDidReceiveAuthenticationChallengeBlock(AuthenticationChallengeBlock block);

  void didReceiveChallenge(platform::URLSession& session, const platform::URLAuthenticationChallenge& challenge,
                           ChallengeCompletion completion) override;
  void didBecomeInvalid(platform::URLSession& session, const platform::ErrorPtr& error) override;

 private:
  ZVSDKURLSessionManager() = default;

  mutable std::mutex mutex_;
  std::shared_ptr<platform::URLSession> session_;
  AuthenticationChallengeBlock authenticationChallengeBlock_;
};
