#pragma once
// What receives the LTP parser's results: each datagram's payload and each change of a program's
// stream. Called synchronously on the parser's processing queue, one call at a time, in datagram
// order; the payload bytes are valid only during the call.

#include <cstdint>
#include <memory>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Downloader/ZVLTPDatagram.h"

class ZVLTPParserOutput {
 public:
  virtual ~ZVLTPParserOutput() = default;
  virtual void processPayload(const uint8_t* payload, uint64_t length) = 0;
  // The program number as the header gives it (0 for header versions 0 and 1).
  virtual void streamWithProgramNumber(uint8_t programNumber, ZVLTPStreamChange didChange) = 0;
};

using ZVLTPParserOutputPtr = std::shared_ptr<ZVLTPParserOutput>;
