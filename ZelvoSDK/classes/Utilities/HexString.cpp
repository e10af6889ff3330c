/*
 * Passes the view to the platform's hexadecimal routine and keeps nothing.
 */
#include "ZelvoSDK/classes/Utilities/HexString.h"

#include "platform/foundation/Digest.h"

std::string hexadecimalString(platform::ByteView bytes) { return platform::hexString(bytes); }
