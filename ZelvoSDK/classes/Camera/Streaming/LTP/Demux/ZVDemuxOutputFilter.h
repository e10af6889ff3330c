#pragma once
// What the demultiplexer routes packets to: one filter per PID. The demultiplexer calls a filter
// one call at a time, in stream order, on the parser's delivery thread.

#include <cstdint>
#include <memory>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Demux/ZVTSParser.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDatagram.h"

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
