/*
 * Masks the listed query values in text. The URL and error forms first turn their input into text
 * and then take the same path, so one list governs them all.
 */
#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPRedaction.h"

// Built once, on first use, and returned by reference for the life of the process.
const std::vector<platform::RedactedQueryItem>& ZVRedactedQueryItems() {
  static const std::vector<platform::RedactedQueryItem> items{
      {std::string(kZVLegacyPasswordQueryItem), {}},
      {std::string(kZVAccessPointPasswordQueryItem), {}},
      {std::string(kZVPairingCodeQueryItem), {}},
      {std::string(kZVLegacyWriteCredentialsQueryItem), std::string(kZVLegacyWriteCredentialsPath)}};
  return items;
}

std::string ZVRedactedText(std::string_view text) { return platform::redactQueryItems(text, ZVRedactedQueryItems()); }

std::string ZVRedactedURLString(const platform::URL& url) { return ZVRedactedText(url.absoluteString()); }

std::string ZVRedactedErrorDescription(const platform::ErrorPtr& error) {
  return error ? ZVRedactedText(error->description()) : std::string("(null)");
}
