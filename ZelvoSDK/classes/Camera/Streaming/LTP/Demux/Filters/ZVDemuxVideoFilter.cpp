/*
 * Fills one pooled block at a time with packet payloads and passes it on when the unit ends.
 * processTSPacket decides where a unit starts; outputBuffer_ holds the block being filled, or
 * nothing while no unit is open. A block leaves either through enqueueBuffer, towards the decoder,
 * or through releaseBuffer, straight back to the pool. pts_ describes the open unit and is read
 * when that unit is enqueued, so it must not change before then.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/Filters/ZVDemuxVideoFilter.h"

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVLTPConfiguration.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"

std::shared_ptr<ZVDemuxVideoFilter> ZVDemuxVideoFilter::primaryDemuxVideoFilter() {
  return std::make_shared<ZVDemuxVideoFilter>(kZVPrimaryVideoPID);
}

std::shared_ptr<ZVDemuxVideoFilter> ZVDemuxVideoFilter::secondaryDemuxVideoFilter() {
  return std::make_shared<ZVDemuxVideoFilter>(kZVSecondaryVideoPID);
}

ZVDemuxVideoFilter::ZVDemuxVideoFilter(uint16_t pid)
    : videoStreamWithMultipleVCLSlices_(ZVLTPConfiguration::sharedInstance().videoStreamWithMultipleVCLSlices()),
      pid_(pid),
      pts_(ZV_PTS_INVALID_VALUE),
      blockBufferPool_(createBufferPool()) {}

ZVDemuxVideoFilter::~ZVDemuxVideoFilter() {
  if (outputBuffer_) blockBufferPool_->releaseBuffer(outputBuffer_);
}

ZVBlockBufferPoolPtr ZVDemuxVideoFilter::createBufferPool() {
  // Three pages each; blocks grow by pages to the largest unit and keep that size.
  return std::make_shared<ZVBlockBufferPool>(kBufferCount, 3 * ZVBlockBuffer::pageSize());
}

ZVBlockBufferPtr ZVDemuxVideoFilter::takeBuffer() {
  ZVBlockBufferPtr buffer = blockBufferPool_->nextBuffer();
  if (buffer) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "Video Demux Filter (%u): got buffer %d", pid_, buffer->identifier());
  } else {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "Video Demux Filter (%u): buffer not available", pid_);
  }
  return buffer;
}

void ZVDemuxVideoFilter::releaseBuffer(const ZVBlockBufferPtr& buffer) {
  if (!buffer) return;
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "Video Demux Filter (%u): releasing buffer %d", pid_, buffer->identifier());
  blockBufferPool_->releaseBuffer(buffer);
}

void ZVDemuxVideoFilter::enqueueBuffer(const ZVBlockBufferPtr& buffer) {
  ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "Video Demux Filter (%u): enqueuing buffer %d", pid_, buffer->identifier());
  if (!decoder_) {
    // Nothing would give the block back.
    releaseBuffer(buffer);
    return;
  }
  ZVVideoFrameDescriptor descriptor;
  // A unit without a PTS goes out with -1, the signed reading of ZV_PTS_INVALID_VALUE.
  descriptor.presentationTimeStamp = static_cast<int64_t>(pts_);
  descriptor.rotation = videoFrameRotationProvider_ ? videoFrameRotationProvider_->rotation() : 0;
  // The completion holds the pool and the block themselves and a copy of the PID, not this filter,
  // so it can still return the block after the filter is gone.
  decoder_->processBuffer(buffer, descriptor, [pool = blockBufferPool_, buffer, pid = pid_] {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelTrace, "Video Demux Filter (%u): decoder did finish processing buffer with id %d",
          pid, buffer->identifier());
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelDebug, "Video Demux Filter (%u): releasing buffer %d", pid, buffer->identifier());
    pool->releaseBuffer(buffer);
  });
}

void ZVDemuxVideoFilter::processTSPacket(ZVTSPacket packet) {
  // The parser writes the PTS only when the packet carries one, so this preset is what marks it as
  // absent.
  uint64_t pts = ZV_PTS_INVALID_VALUE;
  const uint8_t* payload = nullptr;
  uint64_t size = 0;
  bool start = false;
  if (!ZVTSParser::parseTSPacket(packet, &payload, &size, &start, &pts)) {
    droppedPackets_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // With multiple slices on, PES starts with PTS 9000, 9000 and 12000 open units at the first and
  // the third; the second, like a start without a PTS, continues the open unit. With the setting
  // off, all three open one.
  const bool startsUnit = start && (!videoStreamWithMultipleVCLSlices_ || (pts != ZV_PTS_INVALID_VALUE && pts != pts_));
  if (startsUnit) {
    // The finished unit goes out before a new block is requested and before pts_ changes. If no
    // block comes in time, outputBuffer_ is null and packets are lost until a later start obtains
    // one.
    if (outputBuffer_) enqueueBuffer(outputBuffer_);
    outputBuffer_ = takeBuffer();
    pts_ = pts;
  }
  if (!outputBuffer_) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "Video Demux Filter (%u): buffer is null", pid_);
    return;
  }
  if (outputBuffer_->length() + size > kZVDemuxMaximumUnitSize) {
    // No picture is this large: the unit goes whole, and what still continues it is lost up to
    // the next start.
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "Video Demux Filter (%u): access unit too long, dropped %s", pid_,
          outputBuffer_->description().c_str());
    releaseBuffer(outputBuffer_);
    // pts_ stays as it was, so with multiple slices on, a further slice with the same PTS does not
    // reopen the dropped picture halfway through.
    outputBuffer_.reset();
    droppedPackets_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  if (!outputBuffer_->ensureWriteSpace(size)) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "Video Demux Filter (%u): buffer is too full %s", pid_,
          outputBuffer_->description().c_str());
    return;
  }
  outputBuffer_->write(payload, size);
}

void ZVDemuxVideoFilter::handleSegmentBoundary(ZVLTPStreamChange flags) {
  if (!outputBuffer_) return;
  if (flags & ZVLTPStreamChangeDropped) {
    releaseBuffer(outputBuffer_);
  } else {
    // Without loss the boundary completes the unit, which goes out now instead of waiting for the
    // next PES start.
    enqueueBuffer(outputBuffer_);
  }
  outputBuffer_.reset();
  // Forgetting the PTS lets the next start that carries one open a unit, even if it repeats the
  // last value.
  pts_ = ZV_PTS_INVALID_VALUE;
}

void ZVDemuxVideoFilter::reset() {
  if (outputBuffer_) releaseBuffer(outputBuffer_);
  outputBuffer_.reset();
  if (decoder_) {
    decoder_->reset();
    decoder_->waitForQueuedBuffers();
  }
  blockBufferPool_->reset();
  pts_ = ZV_PTS_INVALID_VALUE;
}
