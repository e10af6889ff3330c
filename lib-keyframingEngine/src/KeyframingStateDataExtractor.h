#pragma once
// Reads facts out of a stored keyframing state blob without an engine, for clients that keep
// blobs. Any thread.
#include <cstdint>
#include <span>

#include "platform/media/Time.h"

class KeyframingStateDataExtractor {
 public:
  // The presentation length, moments included (end − start); the invalid time for no bytes. A
  // malformed blob is read as far as it goes, what was not read counting as 0.
  static platform::media::Time getDurationFromStateData(std::span<const uint8_t> data);
  // value µs as a time over timescale 1,000,000.
  static platform::media::Time CMTimeFromProtobufTime(int64_t value);
};
