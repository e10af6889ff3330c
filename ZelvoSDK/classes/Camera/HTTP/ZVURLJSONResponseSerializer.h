#pragma once
// The HTTP serializer's checks, then JSON decoding of the body. The acceptable content types are
// "application/json", "text/json" and "text/javascript". A body with a bad status code is still
// decoded (the caller may want the camera's error document); an unacceptable content type is not.

#include <memory>

#include "ZelvoSDK/classes/Camera/HTTP/ZVURLHTTPResponseSerializer.h"

class ZVURLJSONResponseSerializer : public ZVURLHTTPResponseSerializer {
 public:
  ZVURLJSONResponseSerializer();
  static std::shared_ptr<ZVURLJSONResponseSerializer> serializer();

  // The decoded object or array (null when there is none or it can't be decoded) and the
  // validation error, else -1016 with the decoding error underneath when the JSON is bad.
  platform::Value objectForResponse(const platform::URLResponsePtr& response, const std::optional<platform::Bytes>& data,
                                    platform::ErrorPtr* error) const override;
};
