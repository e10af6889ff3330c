#pragma once
// The HTTP transport under both HTTP command senders and the status pollers: sends ready-made
// requests to one camera, one at a time, retrying on request, and reports each request's outcome
// once, on the main queue, through its success or its failure closure. Any thread may send.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/HTTP/ZVURLResponseSerializer.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/Progress.h"
#include "platform/net/URLRequest.h"

class ZVHTTPClient;

using ZVHTTPClientSuccessBlock =
    std::function<void(const std::shared_ptr<ZVHTTPClient>& client, const platform::Value& responseObject)>;
using ZVHTTPClientFailureBlock =
    std::function<void(const std::shared_ptr<ZVHTTPClient>& client, const platform::ErrorPtr& error)>;
using ZVHTTPClientProgressBlock = std::function<void(const std::shared_ptr<platform::Progress>& progress)>;
using ZVHTTPResponseSerializerPtr = std::shared_ptr<const ZVURLResponseSerializer>;

class ZVHTTPClient {
 public:
  virtual ~ZVHTTPClient() = default;

  // The full form. An absent request is ignored. `identifier` lets cancelRequest() reach the
  // request; `retryCount` resends are made `retryInterval` seconds after a failure (never after a
  // cancellation); `progress` follows the upload.
  virtual void sendRequest(std::optional<platform::URLRequest> request, ZVHTTPResponseSerializerPtr responseSerializer,
                           std::optional<std::string> identifier, ZVHTTPClientSuccessBlock success,
                           ZVHTTPClientFailureBlock failure, uint64_t retryCount, double retryInterval,
                           ZVHTTPClientProgressBlock progress) = 0;
  virtual void cancelRequest(const std::string& identifier) = 0;
  virtual void cancelAllRequests() = 0;

  // The shorter forms.
  void sendRequest(std::optional<platform::URLRequest> request, ZVHTTPResponseSerializerPtr responseSerializer,
                   ZVHTTPClientSuccessBlock success, ZVHTTPClientFailureBlock failure) {
    sendRequest(std::move(request), std::move(responseSerializer), std::nullopt, std::move(success), std::move(failure),
                0, 0.0, nullptr);
  }
  void sendRequest(std::optional<platform::URLRequest> request, ZVHTTPResponseSerializerPtr responseSerializer,
                   std::optional<std::string> identifier, ZVHTTPClientSuccessBlock success,
                   ZVHTTPClientFailureBlock failure) {
    sendRequest(std::move(request), std::move(responseSerializer), std::move(identifier), std::move(success),
                std::move(failure), 0, 0.0, nullptr);
  }
  void sendRequest(std::optional<platform::URLRequest> request, ZVHTTPResponseSerializerPtr responseSerializer,
                   std::optional<std::string> identifier, ZVHTTPClientSuccessBlock success,
                   ZVHTTPClientFailureBlock failure, ZVHTTPClientProgressBlock progress) {
    sendRequest(std::move(request), std::move(responseSerializer), std::move(identifier), std::move(success),
                std::move(failure), 0, 0.0, std::move(progress));
  }
  void sendRequest(std::optional<platform::URLRequest> request, ZVHTTPResponseSerializerPtr responseSerializer,
                   ZVHTTPClientSuccessBlock success, ZVHTTPClientFailureBlock failure, uint64_t retryCount,
                   double retryInterval) {
    sendRequest(std::move(request), std::move(responseSerializer), std::nullopt, std::move(success), std::move(failure),
                retryCount, retryInterval, nullptr);
  }
  void sendRequest(std::optional<platform::URLRequest> request, ZVHTTPResponseSerializerPtr responseSerializer,
                   std::optional<std::string> identifier, ZVHTTPClientSuccessBlock success,
                   ZVHTTPClientFailureBlock failure, uint64_t retryCount, double retryInterval) {
    sendRequest(std::move(request), std::move(responseSerializer), std::move(identifier), std::move(success),
                std::move(failure), retryCount, retryInterval, nullptr);
  }
};
