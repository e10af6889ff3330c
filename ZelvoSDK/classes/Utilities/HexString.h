#pragma once
// The lower-case hexadecimal text of a byte buffer, two digits per byte in buffer order.

#include <string>

#include "platform/foundation/Bytes.h"

std::string hexadecimalString(platform::ByteView bytes);
