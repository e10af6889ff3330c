#pragma once
// What the demultiplexer routes packets to: one filter per PID. The demultiplexer calls a filter
// one call at a time, in stream order, on the parser's delivery thread.

#include <cstdint>
#include <memory>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVTSParser.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDatagram.h"

// The most payload a filter gathers into one unit (an access unit, a metadata record): well above
// a 4K access unit and above the largest metadata record (8 + 255 × 65535 bytes). A unit that
// would pass it is dropped whole, so packets that only ever continue a unit cannot take memory
// without end.
inline constexpr uint64_t kZVDemuxMaximumUnitSize = uint64_t{16} << 20;

class ZVDemuxOutputFilter {
 public:
  virtual ~ZVDemuxOutputFilter() = default;
  virtual void processTSPacket(ZVTSPacket packet) = 0;
  virtual uint16_t pid() const = 0;
  // The LTP stream-change flags; ZVLTPStreamChangeDropped means data were lost.
  virtual void handleSegmentBoundary(ZVLTPStreamChange flags) = 0;
  // Back to the state of a new stream, when the stream starts again.
  virtual void reset() {}
};

using ZVDemuxOutputFilterPtr = std::shared_ptr<ZVDemuxOutputFilter>;
