/*
 * Fetches a URL with a data task and hands the completion either the reply's body or nothing. Text
 * that doesn't parse as a URL and replies with a status outside 200 to 299 both end as an empty
 * optional, so a caller has one kind of failure to handle.
 */
#include "app/URLSessionCameraHTTPClient.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/HTTPURLResponse.h"

URLSessionCameraHTTPClient::URLSessionCameraHTTPClient()
    : session_(platform::URLSession::create(platform::URLSessionConfiguration::defaultConfiguration())) {}

void URLSessionCameraHTTPClient::get(const std::string& url, Completion completion) {
  auto parsed = platform::URL::fromString(url);
  if (!parsed) {
    platform::SystemLog::console("not a URL: " + url);
    // Goes through a queue instead of a direct call, so the caller isn't re-entered from within
    // its own get().
    platform::DispatchQueue::global()->async([completion = std::move(completion)] { completion(std::nullopt); });
    return;
  }
  auto task = session_->dataTask(
      platform::URLRequest(*parsed), [completion = std::move(completion)](std::optional<platform::Bytes> data,
                                                                          platform::URLResponsePtr response,
                                                                          platform::ErrorPtr) {
        // An error page is no document: what is shown stays as it was.
        const auto* http = dynamic_cast<const platform::HTTPURLResponse*>(response.get());
        // A response that isn't HTTP has no status to judge and loses its data as well; 204
        // passes, 304 doesn't.
        if (data && (!http || http->statusCode() < 200 || http->statusCode() > 299)) {
          platform::SystemLog::console("the camera answered with status " +
                                       std::to_string(http ? http->statusCode() : 0) + "; reply ignored");
          data.reset();
        }
        completion(std::move(data));
      });
  task->resume();
}
