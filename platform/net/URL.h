#pragma once
// An absolute URL (RFC 3986), held as its percent-encoded text. Immutable value; any thread.
// URLComponents takes one apart and builds one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class URL {
 public:
  // An absolute URL (with a scheme); none for text that is not a well-formed URL (spaces,
  // non-ASCII bytes, bad escapes, a bad port…).
  static std::optional<URL> fromString(std::string_view text);
  // `text` resolved against `base` as a reference (RFC 3986 section 5): "camera/se" against
  // "http://h:80/" is "http://h:80/camera/se".
  static std::optional<URL> fromString(std::string_view text, const URL& base);
  static URL fileURL(const std::filesystem::path& path);

  const std::string& absoluteString() const { return string_; }
  std::string scheme() const;            // lower case
  std::string host() const;              // decoded; "" when none
  std::optional<int> port() const;
  std::string path() const;              // decoded
  std::string percentEncodedPath() const;
  std::optional<std::string> query() const;  // percent-encoded, as sent
  bool isFileURL() const;
  // The local path of a file URL.
  std::filesystem::path filePath() const;

  bool operator==(const URL& other) const { return string_ == other.string_; }

 private:
  explicit URL(std::string text) : string_(std::move(text)) {}
  friend class URLComponents;
  std::string string_;
};

}  // namespace platform
