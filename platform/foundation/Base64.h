#pragma once
// Base64 text of bytes (RFC 4648, with padding), optionally broken into lines of a fixed length
// joined by a carriage return and line feed, as NSData's line-length options write it: the line
// ending goes between lines, never after the last one. Pure functions; any thread.

#include <cstddef>
#include <string>

#include "platform/foundation/Bytes.h"

namespace platform {

// `lineLength` 0 writes one line.
std::string base64EncodedString(ByteView data, size_t lineLength = 0);

}  // namespace platform
