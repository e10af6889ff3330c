/*
 * Stores what it is given without normalising it, so the MIME type must arrive in lower case and
 * without parameters.
 */
#include "platform/net/URLResponse.h"

namespace platform {

URLResponse::URLResponse(URL url, std::optional<std::string> mimeType, int64_t expectedContentLength,
                         std::optional<std::string> textEncodingName)
    : url_(std::move(url)),
      mimeType_(std::move(mimeType)),
      expectedContentLength_(expectedContentLength),
      textEncodingName_(std::move(textEncodingName)) {}

}  // namespace platform
