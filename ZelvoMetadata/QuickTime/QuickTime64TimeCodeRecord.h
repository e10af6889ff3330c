#pragma once
// A time code: hours, minutes, seconds and frames, the reel name, flags (bit 0 drop-frame) and the
// frame count since 0:00:00:00 that the fields give.

#include <cstdint>
#include <string>

class QuickTime64TimeCodeRecord {
 public:
  static constexpr uint32_t kDropFrame = 0x1;

  void Clear() { *this = QuickTime64TimeCodeRecord(); }
  // Stores the fields; the frame count becomes (h × 3600 + m × 60 + s) × framesPerSecond + f.
  void Set(uint8_t h, uint8_t m, uint8_t s, uint8_t f, std::string reelName, uint32_t flags, uint32_t framesPerSecond) {
    hours = h;
    minutes = m;
    seconds = s;
    frames = f;
    this->reelName = std::move(reelName);
    this->flags = flags;
    frameCount = (uint32_t{h} * 3600 + uint32_t{m} * 60 + s) * framesPerSecond + f;
  }

  uint8_t hours = 0;
  uint8_t minutes = 0;
  uint8_t seconds = 0;
  uint8_t frames = 0;
  std::string reelName;
  uint32_t flags = 0;
  uint32_t frameCount = 0;
};
