// Fuzz target of the telemetry library: the input is taken both as a ZVMF payload (validated,
// walked at every depth, every item read formatted, scaled and decompressed, searched backward and
// for its samples) and as an MP4/MOV file (opened for its telemetry track and for its user-data
// payload, every payload read and timed, stream sample rates measured).

#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "OmniraKit/zvmf/MP4Source.h"
#include "OmniraKit/zvmf/ZVMFDecompress.h"
#include "OmniraKit/zvmf/ZVMFParser.h"
#include "OmniraKit/zvmf/ZVMFSampleRate.h"
#include "OmniraKit/zvmf/ZVMFValues.h"

namespace {

// Built once: decoding is what is fuzzed, not building the table.
ZVMF_CODEBOOK* sharedCodebook() {
  static ZVMF_CODEBOOK* book = [] {
    ZVMF_CODEBOOK* b = nullptr;
    ZVMF_AllocCodebook(&b);
    return b;
  }();
  return book;
}

void readItem(ZVMF_PARSER_STATE* state) {
  static uint8_t scratch[1 << 17];
  const uint32_t repeat = ZVMF_Repeat(state);
  const uint32_t formatted = ZVMF_FormattedDataSize(state);
  if (formatted + 16 <= sizeof scratch) {
    ZVMF_FormattedData(state, scratch, formatted + 16, 0, repeat);
    if (repeat > 1) ZVMF_FormattedData(state, scratch, formatted + 16, 1, repeat - 1);
  }
  for (char type : {'f', 'l', 'b', 'S', 'd'}) {
    const uint32_t scaled = ZVMF_ScaledDataSize(state, type);
    if (scaled <= sizeof scratch) ZVMF_ScaledData(state, scratch, sizeof scratch, 0, repeat, type);
  }
  if (ZVMF_Type(state) != 255 && ZVMF_RawDataSize(state) >= 4) ZVMF_Decompress(state, scratch, sizeof scratch);
  ZVMF_ElementsInStruct(state);
  ZVMF_PayloadSampleCount(state);
  ZVMF_PARSER_STATE copy = *state;
  ZVMF_FindPrev(&copy, ZVMF_MakeKey('S', 'C', 'A', 'L'), ZVMF_DESCEND);
  copy = *state;
  ZVMF_SeekToSamples(&copy);
  char name[32];
  ZVMF_DeviceName(state, name, sizeof name);
}

void fuzzPayload(const uint8_t* data, size_t size) {
  if (size == 0 || size > INT32_MAX) return;
  // A block of exactly the input's size, so that a read past the payload is seen.
  std::unique_ptr<uint8_t[]> payload(new uint8_t[size]);
  std::memcpy(payload.get(), data, size);
  ZVMF_PARSER_STATE state;
  if (ZVMF_Init(&state, reinterpret_cast<const uint32_t*>(payload.get()), int32_t(size)) != 0) return;
  state.codebook = sharedCodebook();
  ZVMF_Validate(&state, ZVMF_DESCEND);
  for (int steps = 0; steps < 4096; ++steps) {
    readItem(&state);
    if (ZVMF_Next(&state, ZVMF_DESCEND) != ZVMF_RESULT_OK) break;
  }
  char expanded[ZVMF_TYPE_CAPACITY];
  uint32_t capacity = sizeof expanded;
  ZVMF_ExpandComplexTYPE(reinterpret_cast<const char*>(data), uint32_t(size > 256 ? 256 : size), expanded, &capacity);
}

// One file per process, in memory, reached through its descriptor; rewritten for every input.
int fileDescriptor() {
  static const int fd = memfd_create("zvmf-fuzz", 0);
  return fd;
}

void readSource(MP4Source* source) {
  if (!source) return;
  uint32_t* buffer = nullptr;
  const uint32_t count = GetNumberPayloads(source);
  for (uint32_t i = 0; i < count && i < 64; ++i) {
    buffer = GetPayload(source, buffer, i);
    double start, end;
    GetPayloadTime(source, i, &start, &end);
    int32_t rs, re, rd;
    GetPayloadRationalTime(source, i, &rs, &re, &rd);
  }
  FreePayload(buffer);
  // The stream rates load the payloads again and read their counters, in both modes.
  for (uint32_t flags : {0u, 1u}) {
    double first = 0, last = 0;
    for (const char* k : {"ACCL", "GYRO"}) GetZVMFSampleRate(source, ZVMF_MakeKey(k[0], k[1], k[2], k[3]), flags, &first, &last);
  }
  double offset;
  GetEditListOffset(source, &offset);
  uint32_t num, den;
  GetVideoFrameRateAndCount(source, &num, &den);
  GetDuration(source);
  CloseSource(source);
}

void fuzzFile(const uint8_t* data, size_t size) {
  const int fd = fileDescriptor();
  if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return;
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  readSource(OpenMP4Source(path.c_str(), ZVMF_MakeKey('m', 'e', 't', 'a'), ZVMF_MakeKey('z', 'v', 'm', 'd')));
  readSource(OpenMP4SourceUDTA(path.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzPayload(data, size);
  fuzzFile(data, size);
  return 0;
}
