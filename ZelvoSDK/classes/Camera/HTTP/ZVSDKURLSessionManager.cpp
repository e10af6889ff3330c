/*
 * Wraps a URL session and guards the pointer to it and the challenge closure with one mutex.
 * Methods copy what they need under the lock and release it before they call the session or the
 * closure, so a call back into the manager can't deadlock on it. Manager and session refer to each
 * other until the session reports that it is invalid.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVSDKURLSessionManager.h"

std::shared_ptr<ZVSDKURLSessionManager> ZVSDKURLSessionManager::create(platform::URLSessionConfiguration configuration) {
  // The manager must exist first, because the session takes it as its delegate. The constructor is
  // private, which rules out std::make_shared here.
  auto manager = std::shared_ptr<ZVSDKURLSessionManager>(new ZVSDKURLSessionManager());
  manager->session_ = platform::URLSession::create(std::move(configuration), manager);
  return manager;
}

std::shared_ptr<platform::URLSession> ZVSDKURLSessionManager::session() const {
  std::lock_guard lock(mutex_);
  return session_;
}

platform::URLSessionTaskPtr ZVSDKURLSessionManager::dataTaskWithRequest(platform::URLRequest request,
                                                                       platform::URLSessionTask::DataCompletion completion) {
  auto current = session();
  return current ? current->dataTask(std::move(request), std::move(completion)) : nullptr;
}

platform::URLSessionTaskPtr ZVSDKURLSessionManager::downloadTaskWithRequest(
    platform::URLRequest request, platform::URLSessionTask::DownloadCompletion completion) {
  auto current = session();
  return current ? current->downloadTask(std::move(request), std::move(completion)) : nullptr;
}

// Leaves session_ in place; didBecomeInvalid clears it. Once that has happened, another call does
// nothing.
void ZVSDKURLSessionManager::invalidateSession() {
  if (auto current = session()) current->invalidateAndCancel();
}

// Replaces the closure for later challenges, while one already being answered keeps its copy. An
// empty closure brings back default handling.
void ZVSDKURLSessionManager::setSessionDidReceiveAuthenticationChallengeBlock(AuthenticationChallengeBlock block) {
  std::lock_guard lock(mutex_);
  authenticationChallengeBlock_ = std::move(block);
}

void ZVSDKURLSessionManager::didReceiveChallenge(platform::URLSession& session,
                                                 const platform::URLAuthenticationChallenge& challenge,
                                                 ChallengeCompletion completion) {
  AuthenticationChallengeBlock block;
  {
    std::lock_guard lock(mutex_);
    block = authenticationChallengeBlock_;
  }
  if (!block) {
    completion(platform::URLSessionAuthChallengeDisposition::PerformDefaultHandling, std::nullopt);
    return;
  }
  // Stays empty unless the closure fills it, and is passed on together with the disposition.
  std::optional<platform::URLCredential> credential;
  const auto disposition = block(session, challenge, credential);
  completion(disposition, credential);
}

// Dropping the pointer ends the manager's share in the session, and from then on task requests
// return null.
void ZVSDKURLSessionManager::didBecomeInvalid(platform::URLSession&, const platform::ErrorPtr&) {
  std::lock_guard lock(mutex_);
  session_.reset();
}
