#pragma once
// Keeps the latest frame rotation the camera sends on its own PID (a big-endian 16-bit number of
// degrees in a two-byte payload); a value other than 0, 90, 180 or 270 reads as 0. The
// demultiplexer serialises its packets; rotation() may be read from any thread.

#include <atomic>
#include <cstdint>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemuxOutputFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVVideoFrameRotationProvider.h"

class ZVDemuxVideoRotationFilter final : public ZVDemuxOutputFilter, public ZVVideoFrameRotationProvider {
 public:
  ZVDemuxVideoRotationFilter();

  void processTSPacket(ZVTSPacket packet) override;
  uint16_t pid() const override { return pid_; }
  void handleSegmentBoundary(ZVLTPStreamChange flags) override {}
  void reset() override { rotation_.store(0); }

  uint64_t rotation() const override { return rotation_.load(); }
  static bool isVideoFrameRotationValid(uint16_t value) { return value == 0 || value == 90 || value == 180 || value == 270; }

 private:
  const uint16_t pid_;
  std::atomic<uint64_t> rotation_{0};
};
