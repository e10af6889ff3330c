#pragma once
// What happened to a keyframe or moment in an edit; the numbers are those of the result message.
#include <cstdint>

enum class KeyframingChangeType : uint16_t { Added = 0, Deleted = 1, Updated = 2 };
