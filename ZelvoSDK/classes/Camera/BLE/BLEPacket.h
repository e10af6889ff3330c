#pragma once
// Cuts a framed request stream into the values that are written one by one: slices of 20 bytes
// from the start, the last one holding the rest. Every packet of the stream but the last is
// exactly 20 bytes, so the cuts fall on packet boundaries. Stateless: any thread.

#include <cstddef>
#include <vector>

#include "platform/foundation/Bytes.h"

inline constexpr size_t kBLEPacketSize = 20;

// The slices view `stream`'s bytes, which must outlive them. An empty stream gives one empty slice.
std::vector<platform::ByteView> blePackets(platform::ByteView stream);
