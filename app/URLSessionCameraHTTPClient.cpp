#include "app/URLSessionCameraHTTPClient.h"

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/SystemLog.h"

URLSessionCameraHTTPClient::URLSessionCameraHTTPClient()
    : session_(platform::URLSession::create(platform::URLSessionConfiguration::defaultConfiguration())) {}

void URLSessionCameraHTTPClient::get(const std::string& url, Completion completion) {
  auto parsed = platform::URL::fromString(url);
  if (!parsed) {
    platform::SystemLog::console("not a URL: " + url);
    platform::DispatchQueue::global()->async([completion = std::move(completion)] { completion(std::nullopt); });
    return;
  }
  auto task = session_->dataTask(platform::URLRequest(*parsed),
                                 [completion = std::move(completion)](std::optional<platform::Bytes> data,
                                                                      platform::URLResponsePtr, platform::ErrorPtr) {
                                   completion(std::move(data));
                                 });
  task->resume();
}
