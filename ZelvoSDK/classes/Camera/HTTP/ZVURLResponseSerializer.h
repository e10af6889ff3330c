#pragma once
// Turns an HTTP reply (response and body) into the result object of a request, or an error of
// kZVURLResponseSerializerErrorDomain. Serializers hold only their settings; they may be used
// from any thread once set up.

#include <optional>
#include <string_view>

#include "platform/foundation/Bytes.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/net/URLResponse.h"

inline constexpr std::string_view kZVURLResponseSerializerErrorDomain = "com.zelvo.sdk.url";

enum ZVURLResponseSerializerErrorCode : int64_t {
  // The body can't be used: unacceptable content type, or undecodable JSON.
  ZVURLResponseSerializerErrorCannotDecodeContentData = -1016,
  // The status code is not acceptable.
  ZVURLResponseSerializerErrorBadServerResponse = -1011,
};

class ZVURLResponseSerializer {
 public:
  virtual ~ZVURLResponseSerializer() = default;

  // The result object (null for none); `error`, when given, receives the failure or null.
  virtual platform::Value objectForResponse(const platform::URLResponsePtr& response,
                                            const std::optional<platform::Bytes>& data,
                                            platform::ErrorPtr* error) const = 0;
};
