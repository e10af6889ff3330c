#pragma once
// One request submitted to a ZVHTTPCameraClient, kept across its resends. Made empty; the client
// fills it from the arguments of a send. Touched under the client's lock or on the main queue.

#include <cstdint>
#include <optional>
#include <string>

#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPClient.h"

struct ZVHTTPCameraClientRequest {
  std::optional<platform::URLRequest> urlRequest;
  ZVHTTPResponseSerializerPtr responseSerializer;
  std::optional<std::string> identifier;
  uint64_t retryCount = 0;     // resends still allowed
  double retryInterval = 0.0;  // seconds between a failure and its resend
  ZVHTTPClientSuccessBlock successBlock;
  ZVHTTPClientFailureBlock failureBlock;
  ZVHTTPClientProgressBlock uploadProgressBlock;
  ZVHTTPClientProgressBlock downloadProgressBlock;
};
