#pragma once
// Receives every LTP payload exactly as the parser hands it on, and each notice of lost data, on
// the parser's delivery thread. The payload is valid for the call; a slow delegate delays the
// demultiplexing.

#include <cstdint>

class ZVCameraPlayerRawDataOutput;

class ZVCameraPlayerRawDataOutputDelegate {
 public:
  virtual ~ZVCameraPlayerRawDataOutputDelegate() = default;
  virtual void output(ZVCameraPlayerRawDataOutput& output, const uint8_t* didOutputBuffer, uint64_t length) = 0;
  virtual void outputDidDropData(ZVCameraPlayerRawDataOutput& output) = 0;
};
