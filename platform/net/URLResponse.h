#pragma once
// What a URL load learnt about its reply before the body: the URL, the MIME type, the expected
// length. HTTPURLResponse adds the status code and the headers. Immutable; shared freely.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/URL.h"

namespace platform {

class URLResponse {
 public:
  URLResponse(URL url, std::optional<std::string> mimeType, int64_t expectedContentLength,
              std::optional<std::string> textEncodingName);
  virtual ~URLResponse() = default;

  const URL& url() const { return url_; }
  // Lower case, without parameters ("application/json"); none when the reply named no type.
  const std::optional<std::string>& mimeType() const { return mimeType_; }
  // -1 when unknown.
  int64_t expectedContentLength() const { return expectedContentLength_; }
  const std::optional<std::string>& textEncodingName() const { return textEncodingName_; }

 private:
  URL url_;
  std::optional<std::string> mimeType_;
  int64_t expectedContentLength_;
  std::optional<std::string> textEncodingName_;
};

using URLResponsePtr = std::shared_ptr<const URLResponse>;

}  // namespace platform
