/*
 * Rebuilds metadata records from transport packets and passes the valid ones to the delegate.
 * processTSPacket appends payloads to outputBuffer_ until a new PTS closes the record,
 * validateData checks its length, and dispatchMetadata moves it to the main queue. The mutex
 * covers only the delegate and demultiplexer references; the buffer, pts_ and skippingRecord_ have
 * no lock, so calls to processTSPacket must not overlap.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerMetadataOutput.h"

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemux.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerMetadataObject.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/VideoDecoder/ZVVideoDecoder.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/ByteReader.h"

std::shared_ptr<ZVCameraPlayerMetadataOutput> ZVCameraPlayerMetadataOutput::create() {
  return std::shared_ptr<ZVCameraPlayerMetadataOutput>(new ZVCameraPlayerMetadataOutput());
}

ZVCameraPlayerMetadataOutput::ZVCameraPlayerMetadataOutput()
    : pid_(kZVMetadataPID),
      pts_(ZV_PTS_INVALID_VALUE),
      outputBuffer_(ZVBlockBuffer::blockBufferWithIdentifier(0, 2 * ZVBlockBuffer::pageSize())) {}

void ZVCameraPlayerMetadataOutput::attachToPlayer(ZVCameraPlayerPipeline& player) {
  auto demux = player.demux();
  if (demux) demux->attachFilter(shared_from_this());
  std::lock_guard lock(mutex_);
  demux_ = demux;
}

void ZVCameraPlayerMetadataOutput::detachFromPlayer(ZVCameraPlayerPipeline&) {
  std::shared_ptr<ZVDemux> demux;
  {
    std::lock_guard lock(mutex_);
    // If the demultiplexer no longer exists, this yields null and there is nothing to unhook from.
    demux = demux_.lock();
  }
  if (demux) demux->detachFilter(shared_from_this());
}

void ZVCameraPlayerMetadataOutput::processTSPacket(ZVTSPacket packet) {
  const uint8_t* payload = nullptr;
  uint64_t payloadSize = 0;
  bool start = false;
  uint64_t pts = ZV_PTS_INVALID_VALUE;
  if (!ZVTSParser::parseTSPacket(packet, &payload, &payloadSize, &start, &pts)) return;
  if (!outputBuffer_) return;
  // A start that has no PTS, or repeats the current one, continues the record. A record is
  // therefore delivered only when the next begins: one at 90000 waits until, say, a start at
  // 180000 arrives, and goes out with its own time of one second.
  if (start && pts != ZV_PTS_INVALID_VALUE && pts != pts_) {
    if (outputBuffer_->length() > 0) {
      if (validateData(outputBuffer_->bytes(), outputBuffer_->length())) {
        // The bytes are copied because the buffer is emptied right below, while delivery happens
        // later on the main queue.
        dispatchMetadata(platform::Bytes(outputBuffer_->bytes(), outputBuffer_->bytes() + outputBuffer_->length()),
                         platform::media::Time::make(static_cast<int64_t>(pts_), kZVVideoTimescale));
      } else {
        ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "Demux metadata Filter (%u): invalid data",
              static_cast<unsigned>(pid_));
      }
    }
    // Runs for refused records too, so their bytes cannot run into the next one.
    outputBuffer_->setLength(0);
    pts_ = pts;
    skippingRecord_ = false;
  }
  // Checked after the boundary step, so a start packet with an empty payload still closes the
  // previous record and ends skipping.
  if (payloadSize == 0 || skippingRecord_) return;
  // Tested before writing; a record of exactly the maximum size is still accepted.
  if (outputBuffer_->length() + payloadSize > kZVDemuxMaximumUnitSize) {
    // No record is this long: it goes whole, and what still continues it is skipped up to the
    // next record.
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "Demux metadata Filter (%u): record too long, dropped %s",
          static_cast<unsigned>(pid_), outputBuffer_->description().c_str());
    outputBuffer_->setLength(0);
    skippingRecord_ = true;
    droppedPackets_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  // Only this payload is left out: the bytes already collected stay, and validateData judges the
  // record's length when it ends.
  if (!outputBuffer_->ensureWriteSpace(payloadSize)) {
    ZVLOG(ZVLOG_ZelvoSDK_Stream, ZVSDKLogLevelError, "Demux metadata Filter (%u): buffer is too full %s",
          static_cast<unsigned>(pid_), outputBuffer_->description().c_str());
    return;
  }
  outputBuffer_->write(payload, payloadSize);
}

bool ZVCameraPlayerMetadataOutput::validateData(const uint8_t* data, uint64_t size) {
  if (!data || size < 8) return false;
  platform::ByteReader reader(platform::ByteView(data, size));
  reader.skip(5);
  const auto elementSize = reader.readU8();
  const auto elementCount = reader.readU16BE();
  // This tests whether the reads succeeded, not whether the values are zero, so a count of 0
  // passes with a size of exactly 8.
  if (!elementSize || !elementCount) return false;
  // The 8 is the header: five skipped bytes, one for the element size and two for the count. Size
  // 4 and count 3 require 20 bytes.
  return size == 8 + static_cast<uint64_t>(*elementSize) * *elementCount;
}

void ZVCameraPlayerMetadataOutput::dispatchMetadata(platform::Bytes data, platform::media::Time time) {
  std::weak_ptr<ZVCameraPlayerMetadataOutput> weak = weak_from_this();
  platform::DispatchQueue::main()->async([weak, data = std::move(data), time]() mutable {
    auto self = weak.lock();
    if (!self) return;
    auto object = std::make_shared<const ZVCameraPlayerMetadataObject>(time, std::move(data));
    // The delegate is looked up at delivery, so one set after the record was queued still receives
    // it.
    if (auto delegate = self->delegate()) delegate->output(*self, object);
  });
}

std::shared_ptr<ZVCameraPlayerMetadataOutputDelegate> ZVCameraPlayerMetadataOutput::delegate() const {
  std::lock_guard lock(mutex_);
  return delegate_.lock();
}

void ZVCameraPlayerMetadataOutput::setDelegate(std::weak_ptr<ZVCameraPlayerMetadataOutputDelegate> delegate) {
  std::lock_guard lock(mutex_);
  delegate_ = std::move(delegate);
}
