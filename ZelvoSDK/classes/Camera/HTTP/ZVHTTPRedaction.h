#pragma once
// Keeps the secrets that requests carry in their query (the legacy access password "t", a new
// access-point password "pw", a pairing code "pin", and the new credentials of the legacy
// access-point write) out of every log line and error text of the HTTP transports. Pure
// functions; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/net/URL.h"
#include "platform/net/URLRedaction.h"

// The query item that carries the legacy access password.
inline constexpr std::string_view kZVLegacyPasswordQueryItem = "t";
// The new password of the access-point configure request, and the code of the app pairing.
inline constexpr std::string_view kZVAccessPointPasswordQueryItem = "pw";
inline constexpr std::string_view kZVPairingCodeQueryItem = "pin";
// The legacy access-point write and its item with the new password and SSID. Other legacy
// requests use "p" for harmless values, so it is hidden on this path only.
inline constexpr std::string_view kZVLegacyWriteCredentialsPath = "morvek/WP";
inline constexpr std::string_view kZVLegacyWriteCredentialsQueryItem = "p";

// The query items whose values never leave the process in text; also the URL session's list.
const std::vector<platform::RedactedQueryItem>& ZVRedactedQueryItems();

std::string ZVRedactedText(std::string_view text);
std::string ZVRedactedURLString(const platform::URL& url);
// The error's full description (failing URL included), the password masked; "(null)" for none.
std::string ZVRedactedErrorDescription(const platform::ErrorPtr& error);
