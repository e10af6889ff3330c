#pragma once
// The transport-stream demultiplexer: an LTP parser output that cuts each payload into 188-byte
// packets and routes each by its PID to the one filter attached for it, and passes the stream's
// changes on to the filters.
//
// Payloads and changes run synchronously, on the caller's thread, as ordinary blocks of the
// demultiplexer's concurrent queue; attaching, detaching and reset are barriers there, so they
// never overlap packet processing and every filter sees its packets in stream order. The
// demultiplexer owns its filters.
//
// Payload bytes that do not make a whole packet (a remainder shorter than 188) and packets without
// the sync byte are dropped and counted.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVDemuxOutputFilter.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPParserOutput.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/ZVOutputList.h"
#include "platform/dispatch/DispatchQueue.h"

inline constexpr uint16_t kZVPrimaryVideoPID = 4113;
inline constexpr uint16_t kZVSecondaryVideoPID = 4129;
inline constexpr uint16_t kZVMetadataPID = 512;
inline constexpr uint16_t kZVRotationPID = 513;

class ZVDemux final : public ZVLTPParserOutput {
 public:
  ZVDemux();

  // Stores the filter under its PID, replacing any filter held there; none is ignored.
  void attachFilter(const ZVDemuxOutputFilterPtr& filter);
  // Removes whatever is held under the filter's PID; none is ignored.
  void detachFilter(const ZVDemuxOutputFilterPtr& filter);
  ZVDemuxOutputFilterPtr filterForPID(uint16_t pid) const;

  void processPayload(const uint8_t* payload, uint64_t length) override;
  void streamWithProgramNumber(uint8_t programNumber, ZVLTPStreamChange didChange) override;

  // Resets every filter, for a stream that starts again.
  void reset();

  static uint16_t pidFromLTPProgramNumber(uint8_t programNumber) {
    return programNumber <= 1 ? kZVPrimaryVideoPID : kZVSecondaryVideoPID;
  }

  // Packets and partial packets dropped because they could not be read.
  uint64_t droppedPacketCount() const { return droppedPackets_.load(std::memory_order_relaxed); }

 private:
  using Filters = std::vector<std::pair<uint16_t, ZVDemuxOutputFilterPtr>>;

  // Inside a delivery.
  static ZVDemuxOutputFilter* lookup(const Filters& filters, uint16_t pid);
  // The filter held under `pid` becomes `filter` (none removes it), in a barrier.
  void replaceFilter(uint16_t pid, const ZVDemuxOutputFilterPtr& filter);

  // Few entries, so a scan beats a map.
  ZVOutputList<std::pair<uint16_t, ZVDemuxOutputFilterPtr>> filters_;
  std::atomic<uint64_t> droppedPackets_{0};
};
