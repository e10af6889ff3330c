#pragma once
// The metadata records carried on their own PID (512): a demultiplexer filter that collects the
// payloads of one record, from PES start to PES start, and, when a record with another PTS
// begins, checks the finished one (at least 8 bytes: bytes 0-4 unread, an element size, a
// big-endian element count, then exactly size × count bytes) and hands a valid one to its
// delegate on the main queue, with its PTS over 90000. Payload before the first PES start is
// collected too (its time is then -1 over 90000). A record that would grow past
// kZVDemuxMaximumUnitSize is dropped and the rest of it skipped.
//
// The demultiplexer calls it one packet at a time on the parser's delivery thread. It holds the
// demultiplexer it attaches to weakly: the demultiplexer holds its filters.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBuffer.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemuxOutputFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerMetadataOutputDelegate.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerOutput.h"
#include "platform/foundation/Bytes.h"
#include "platform/media/Time.h"

class ZVCameraPlayerMetadataOutput final : public ZVCameraPlayerOutput,
                                           public ZVDemuxOutputFilter,
                                           public std::enable_shared_from_this<ZVCameraPlayerMetadataOutput> {
 public:
  static std::shared_ptr<ZVCameraPlayerMetadataOutput> create();

  void attachToPlayer(ZVCameraPlayerPipeline& player) override;
  void detachFromPlayer(ZVCameraPlayerPipeline& player) override;

  void processTSPacket(ZVTSPacket packet) override;
  uint16_t pid() const override { return pid_; }
  // Stream changes do not touch the collection.
  void handleSegmentBoundary(ZVLTPStreamChange) override {}

  static bool validateData(const uint8_t* data, uint64_t size);
  void dispatchMetadata(platform::Bytes data, platform::media::Time time);

  std::shared_ptr<ZVCameraPlayerMetadataOutputDelegate> delegate() const;
  void setDelegate(std::weak_ptr<ZVCameraPlayerMetadataOutputDelegate> delegate);
  // The PTS of the record being collected; ZV_PTS_INVALID_VALUE before the first PES start.
  uint64_t pts() const { return pts_; }
  const ZVBlockBufferPtr& outputBuffer() const { return outputBuffer_; }
  // Each packet that took a record past the largest size.
  uint64_t droppedPacketCount() const { return droppedPackets_.load(std::memory_order_relaxed); }

 private:
  ZVCameraPlayerMetadataOutput();

  const uint16_t pid_;
  uint64_t pts_;
  const ZVBlockBufferPtr outputBuffer_;
  // Set by a record dropped for its length, until the next record begins.
  bool skippingRecord_ = false;
  std::atomic<uint64_t> droppedPackets_{0};
  mutable std::mutex mutex_;
  std::weak_ptr<ZVCameraPlayerMetadataOutputDelegate> delegate_;
  std::weak_ptr<ZVDemux> demux_;
};
