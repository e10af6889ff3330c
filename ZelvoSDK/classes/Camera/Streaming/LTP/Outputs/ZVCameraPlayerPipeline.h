#pragma once
// What the player outputs take from the player they attach to: the pipeline objects they hook
// into. A player that owns no pipeline answers none to each, and an output attached to it hooks
// into nothing. Any thread.

#include <cstdint>
#include <memory>

class ZVVideoDecoder;
class ZVDemux;
class ZVLTPParser;

class ZVCameraPlayerPipeline {
 public:
  virtual ~ZVCameraPlayerPipeline() = default;

  virtual std::shared_ptr<ZVVideoDecoder> defaultVideoDecoder() { return nullptr; }
  // Program 1 is the primary stream, 2 the secondary.
  virtual std::shared_ptr<ZVVideoDecoder> videoDecoderWithProgramNumber(uint8_t) { return nullptr; }
  virtual std::shared_ptr<ZVDemux> demux() { return nullptr; }
  virtual std::shared_ptr<ZVLTPParser> parser() { return nullptr; }
};
