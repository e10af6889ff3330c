#pragma once
// Engine time: signed 64-bit microseconds on the presentation or media timeline of a clip.
#include <chrono>
#include <cstdint>

using KeyframingTime = std::chrono::duration<int64_t, std::micro>;
