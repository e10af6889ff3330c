#pragma once
// Assembles the PES payloads of one video PID into H.264 access units and hands each finished
// unit, in a pooled block, to its decoder. A unit starts at a PES start (with multiple VCL slices
// on, only at a PES start whose PTS differs from the unit's) and ends at the next start or at an
// LTP segment boundary; a boundary that reports lost data discards the partial unit, and so does
// a unit that would grow past kZVDemuxMaximumUnitSize.
//
// The demultiplexer serialises every call but setDecoder and setVideoFrameRotationProvider, which
// the pipeline makes before packets arrive. The decoder's completions return blocks from its own
// queue; the pool is safe across threads. With all ten blocks at the decoder a new unit waits up
// to 100 ms for one: the back-pressure from decoding to reception.

#include <atomic>
#include <cstdint>
#include <memory>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBufferPool.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemuxOutputFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVVideoFrameRotationProvider.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"

class ZVDemuxVideoFilter final : public ZVDemuxOutputFilter {
 public:
  static constexpr uint64_t kBufferCount = 10;

  static std::shared_ptr<ZVDemuxVideoFilter> primaryDemuxVideoFilter();
  static std::shared_ptr<ZVDemuxVideoFilter> secondaryDemuxVideoFilter();
  // Copies videoStreamWithMultipleVCLSlices from the shared ZVLTPConfiguration.
  explicit ZVDemuxVideoFilter(uint16_t pid);
  ~ZVDemuxVideoFilter() override;

  void processTSPacket(ZVTSPacket packet) override;
  uint16_t pid() const override { return pid_; }
  void handleSegmentBoundary(ZVLTPStreamChange flags) override;
  // Drops the unit being filled, waits for the units at the decoder to come back (after resetting
  // the decoder), then resets the pool: no block is cleared while the decoder reads it.
  void reset() override;

  bool videoStreamWithMultipleVCLSlices() const { return videoStreamWithMultipleVCLSlices_; }
  const ZVVideoDecoderPtr& decoder() const { return decoder_; }
  void setDecoder(ZVVideoDecoderPtr decoder) { decoder_ = std::move(decoder); }
  const ZVVideoFrameRotationProviderPtr& videoFrameRotationProvider() const { return videoFrameRotationProvider_; }
  void setVideoFrameRotationProvider(ZVVideoFrameRotationProviderPtr provider) {
    videoFrameRotationProvider_ = std::move(provider);
  }
  uint64_t pts() const { return pts_; }
  const ZVBlockBufferPoolPtr& blockBufferPool() const { return blockBufferPool_; }

  // Packets the packet reader rejected, and each packet that took a unit past the largest size.
  uint64_t droppedPacketCount() const { return droppedPackets_.load(std::memory_order_relaxed); }

  ZVBlockBufferPtr takeBuffer();
  void releaseBuffer(const ZVBlockBufferPtr& buffer);
  // Hands a finished unit to the decoder, which gives the block back when done; without a decoder
  // the block goes back at once.
  void enqueueBuffer(const ZVBlockBufferPtr& buffer);

 private:
  static ZVBlockBufferPoolPtr createBufferPool();

  const bool videoStreamWithMultipleVCLSlices_;
  const uint16_t pid_;
  ZVVideoDecoderPtr decoder_;
  ZVVideoFrameRotationProviderPtr videoFrameRotationProvider_;
  uint64_t pts_;
  ZVBlockBufferPtr outputBuffer_;
  const ZVBlockBufferPoolPtr blockBufferPool_;
  std::atomic<uint64_t> droppedPackets_{0};
};
