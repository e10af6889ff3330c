#pragma once
// Byte buffers: owned bytes and read-only views of them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

inline Bytes bytesFromString(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string stringFromBytes(ByteView bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace platform
