#pragma once
// A media time as fields of a keyed archive: under key K, four integers "K.value",
// "K.timescale", "K.flags" and "K.epoch", as the desktop system's archiver writes them. Kept
// beside the time type, so the archive itself knows nothing of media.

#include <optional>
#include <string_view>

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/media/Time.h"

namespace platform::media {

void encodeTime(KeyedArchiver& coder, std::string_view key, const Time& time);
// None when a field is missing; none, with the archive marked damaged, when the timescale or the
// flags are out of range. An indefinite time, which no caller stores, reads as invalid.
std::optional<Time> decodeTime(KeyedUnarchiver& coder, std::string_view key);

}  // namespace platform::media
