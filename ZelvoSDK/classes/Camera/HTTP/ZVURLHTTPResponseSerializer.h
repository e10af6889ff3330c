#pragma once
// Checks a reply's status code (200 to 299 by default) and content type (any by default) and
// passes the body on as bytes, valid or not, with the check's error.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "ZelvoSDK/classes/Camera/HTTP/ZVURLResponseSerializer.h"

class ZVURLHTTPResponseSerializer : public ZVURLResponseSerializer {
 public:
  using StatusCodes = std::set<int>;
  using ContentTypes = std::set<std::string, std::less<>>;

  ZVURLHTTPResponseSerializer();
  static std::shared_ptr<ZVURLHTTPResponseSerializer> serializer();

  // None: any status code is acceptable.
  const std::optional<StatusCodes>& acceptableStatusCodes() const { return acceptableStatusCodes_; }
  void setAcceptableStatusCodes(std::optional<StatusCodes> codes) { acceptableStatusCodes_ = std::move(codes); }
  // None: any content type is acceptable.
  const std::optional<ContentTypes>& acceptableContentTypes() const { return acceptableContentTypes_; }
  void setAcceptableContentTypes(std::optional<ContentTypes> types) { acceptableContentTypes_ = std::move(types); }

  // A missing response, or one that is not HTTP, is valid. An unacceptable content type makes the
  // response invalid with -1016, unless it has no MIME type and no body; an unacceptable status
  // code makes it invalid with -1011, which wins. `error` receives the error only when invalid.
  bool isValidResponse(const platform::URLResponsePtr& response, const std::optional<platform::Bytes>& data,
                       platform::ErrorPtr* error) const;

  // The body as bytes (null when there is none), with the validation error.
  platform::Value objectForResponse(const platform::URLResponsePtr& response, const std::optional<platform::Bytes>& data,
                                    platform::ErrorPtr* error) const override;

 private:
  std::optional<StatusCodes> acceptableStatusCodes_;
  std::optional<ContentTypes> acceptableContentTypes_;
};
