#pragma once
// The sequence check of one LTP program: from each header and the last accepted one it tells a
// new segment, an end of frame or of a group of pictures, and lost datagrams.
// One queue at a time (the parser's processing queue).

#include <cstdint>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDatagram.h"

class ZVLTPHeaderProcessor {
 public:
  ZVLTPHeaderProcessor() = default;

  void processLTPHeader(const zv_datagram_header_s& header, ZVLTPStreamChange* streamChange);
  // Back to "no previous datagram".
  void reset();

  const zv_datagram_header_s& lastDatagramHeader() const { return lastDatagramHeader_; }
  uint64_t currentSegmentSize() const { return currentSegmentSize_; }

 private:
  zv_datagram_header_s lastDatagramHeader_ = ZV_DATAGRAM_EMPTY_HEADER;
  uint64_t currentSegmentSize_ = 0;
};
