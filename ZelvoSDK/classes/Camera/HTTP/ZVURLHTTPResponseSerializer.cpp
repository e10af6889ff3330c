/*
 * Judges a reply by its content type and then its status code, and hands the body on as bytes
 * whatever the verdict. objectForResponse leaves the verdict to isValidResponse and takes only the
 * error from it. Each check reads its own optional set, and an absent set turns that check off.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLHTTPResponseSerializer.h"

#include "platform/net/HTTPURLResponse.h"

namespace {

ZVURLHTTPResponseSerializer::StatusCodes successCodes() {
  ZVURLHTTPResponseSerializer::StatusCodes codes;
  for (int code = 200; code <= 299; ++code) codes.insert(code);
  return codes;
}

}  // namespace

ZVURLHTTPResponseSerializer::ZVURLHTTPResponseSerializer() : acceptableStatusCodes_(successCodes()) {}

std::shared_ptr<ZVURLHTTPResponseSerializer> ZVURLHTTPResponseSerializer::serializer() {
  return std::make_shared<ZVURLHTTPResponseSerializer>();
}

bool ZVURLHTTPResponseSerializer::isValidResponse(const platform::URLResponsePtr& response,
                                                  const std::optional<platform::Bytes>& data,
                                                  platform::ErrorPtr* error) const {
  const platform::HTTPURLResponse* http = platform::asHTTPResponse(response);
  if (!http) return true;
  const bool hasBody = data && !data->empty();
  bool valid = true;
  platform::ErrorPtr failure;
  if (acceptableContentTypes_) {
    const auto& type = http->mimeType();
    const bool acceptable = type && acceptableContentTypes_->count(*type) > 0;
    // A reply with neither a type nor a body, as a 204 usually is, has nothing to misread and
    // passes.
    if (!acceptable && (type || hasBody)) {
      valid = false;
      failure = platform::Error::make(std::string(kZVURLResponseSerializerErrorDomain),
                                      ZVURLResponseSerializerErrorCannotDecodeContentData);
    }
  }
  // Comes second so that its error replaces the content type's: with JSON types required, a
  // text/html 404 ends as -1011, not -1016.
  if (acceptableStatusCodes_ && acceptableStatusCodes_->count(http->statusCode()) == 0) {
    valid = false;
    failure = platform::Error::make(std::string(kZVURLResponseSerializerErrorDomain),
                                    ZVURLResponseSerializerErrorBadServerResponse);
  }
  if (error && !valid) *error = failure;
  return valid;
}

platform::Value ZVURLHTTPResponseSerializer::objectForResponse(const platform::URLResponsePtr& response,
                                                               const std::optional<platform::Bytes>& data,
                                                               platform::ErrorPtr* error) const {
  platform::ErrorPtr failure;
  // The returned verdict is dropped because failure stays null for a valid reply; the next line
  // then also clears an old error in the caller's variable.
  isValidResponse(response, data, &failure);
  if (error) *error = failure;
  return data ? platform::Value(*data) : platform::Value();
}
