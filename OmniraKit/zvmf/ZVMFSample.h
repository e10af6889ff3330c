// One timed record of telemetry as callers receive it: the values of one item (or of one of its
// samples) in host byte order with the stream's description beside them. A copy only points to
// the buffer, which stays with the record the timeline owns.
#pragma once

#include <cstdint>

#include "OmniraKit/zvmf/ZVMFRational.h"

#define ZVMF_COMPLEX_TYPE_SIZE 36

struct ZVMFSample {
  ZVMFRational rational;  // 0/1 in records made by this library
  double time = 0;        // seconds; -999.0 for a payload without time
  uint64_t STMP = 0;
  uint32_t key = 0;  // first character lowest
  uint32_t type = 0;
  uint32_t typeSize = 0;
  uint32_t structSize = 0;
  uint32_t count = 0;  // structures in the buffer
  uint32_t elements = 0;
  uint32_t TSMP = 0;
  uint32_t nestLevel = 0;
  uint32_t scale = 0;
  char deviceName[32] = {};
  uint32_t deviceID = 0;
  char complexType[ZVMF_COMPLEX_TYPE_SIZE] = {};
  double rate = 1.0;
  const uint8_t* buffer = nullptr;
  uint32_t bufferSize = 0;
};
