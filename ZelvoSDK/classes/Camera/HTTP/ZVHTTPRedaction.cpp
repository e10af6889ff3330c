#include "ZelvoSDK/classes/Camera/HTTP/ZVHTTPRedaction.h"

#include "platform/net/URLRedaction.h"

const std::vector<std::string>& ZVRedactedQueryItems() {
  static const std::vector<std::string> items{std::string(kZVLegacyPasswordQueryItem),
                                              std::string(kZVAccessPointPasswordQueryItem),
                                              std::string(kZVPairingCodeQueryItem)};
  return items;
}

std::string ZVRedactedText(std::string_view text) { return platform::redactQueryItems(text, ZVRedactedQueryItems()); }

std::string ZVRedactedURLString(const platform::URL& url) { return ZVRedactedText(url.absoluteString()); }

std::string ZVRedactedErrorDescription(const platform::ErrorPtr& error) {
  return error ? ZVRedactedText(error->description()) : std::string("(null)");
}
