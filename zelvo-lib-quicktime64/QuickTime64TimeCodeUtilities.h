#pragma once
// Time-code arithmetic of trimming and merging: a time code advanced by a number of frames, as
// text. Pure functions.

#include <cstdint>
#include <string>

class QuickTime64TimeCodeUtilities {
 public:
  // The time code hours:minutes:seconds:frames advanced by `frameOffset` frames of a track of
  // `sampleDuration` / `timeScale` seconds per frame (drop-frame numbering when `dropFrame`), the
  // fields joined by `separator`. Empty when the result is out of range or `sampleDuration` is 0.
  static std::string GetTimeCode(uint32_t sampleDuration, uint32_t timeScale, uint32_t frameOffset, bool dropFrame,
                                 uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames, char separator);
};
