#pragma once
// The one road of both HTTP command senders from a request to a command response: the request
// goes through the sender's HTTP client; success gives the serializer's result as data, failure
// is logged (password masked) and mapped onto an SDK error (URL-loading codes; other domains pass
// unchanged). A request that could not be formed completes at once with SDK error 4. The
// completion runs once, on the main queue (or on the caller's thread for the refusal).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/Control/ZVCommandResponse.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"

class ZVHTTPCommandTransport {
 public:
  ZVHTTPCommandTransport() = delete;

  static void send(const std::shared_ptr<ZVHTTPClient>& client, std::optional<platform::URLRequest> request,
                   ZVHTTPResponseSerializerPtr responseSerializer, std::optional<std::string> identifier,
                   uint64_t retryCount, double retryInterval, ZVCommandCompletionBlock completionBlock,
                   ZVHTTPClientProgressBlock uploadProgressBlock);
};
