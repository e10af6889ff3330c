/*
 * Runs the inherited checks, then parses the body and keeps the first error met, so a parse error
 * never replaces a bad status. The result and the error are independent: a caller can receive a
 * decoded document together with a status error.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVURLJSONResponseSerializer.h"

namespace {

// The code of a JSON text that can't be read, in the file and data domain.
constexpr int64_t kJSONReadCorruptError = 3840;

}  // namespace

ZVURLJSONResponseSerializer::ZVURLJSONResponseSerializer() {
  setAcceptableContentTypes(ContentTypes{"application/json", "text/json", "text/javascript"});
}

std::shared_ptr<ZVURLJSONResponseSerializer> ZVURLJSONResponseSerializer::serializer() {
  return std::make_shared<ZVURLJSONResponseSerializer>();
}

platform::Value ZVURLJSONResponseSerializer::objectForResponse(const platform::URLResponsePtr& response,
                                                               const std::optional<platform::Bytes>& data,
                                                               platform::ErrorPtr* error) const {
  platform::ErrorPtr failure;
  const bool valid = isValidResponse(response, data, &failure);
  // A 404 with a JSON type fails with -1011 and is still parsed; a 200 with text/html fails with
  // -1016 and is not.
  const bool decodable = valid || (failure && failure->code() != ZVURLResponseSerializerErrorCannotDecodeContentData);
  platform::Value result;
  // An empty body gives a null result without adding an error of its own.
  if (decodable && data && !data->empty()) {
    auto decoded = platform::Value::fromJSON(platform::ByteView(*data));
    // A bare scalar at the top level, such as 42, is treated like unreadable text.
    if (decoded && (decoded->isDictionary() || decoded->isArray())) {
      result = std::move(*decoded);
    } else if (!failure) {
      auto reason = platform::Error::make(
          std::string(platform::kCocoaErrorDomain), kJSONReadCorruptError,
          platform::Value::dictionary({{platform::Value(platform::kLocalizedDescriptionKey),
                                        platform::Value("The data couldn't be read because it isn't in the correct format.")}}));
      failure = platform::Error::make(
          std::string(kZVURLResponseSerializerErrorDomain), ZVURLResponseSerializerErrorCannotDecodeContentData,
          platform::Value::dictionary({{platform::Value(platform::kUnderlyingErrorKey), platform::Value::object(reason)}}));
    }
  }
  if (error) *error = failure;
  return result;
}
