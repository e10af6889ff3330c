// Fuzz target of the telemetry timeline's outside formats: the input is walked as a JPEG for its
// APP6 segment, parsed as a global telemetry buffer into a timeline that is exported as JSON and
// queried, and read as the text forms of a rational.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "OmniraKit/zvmf/ZVMFAssetSourceJPEGReader.h"
#include "OmniraKit/zvmf/ZVMFAssetTrackTimeline.h"
#include "OmniraKit/zvmf/ZVMFRational.h"
#include "OmniraKit/zvmf/ZVMFTimeline.h"

namespace {

void fuzzJPEG(const uint8_t* data, size_t size) {
  ZVMFAssetSourceJPEGReader reader;
  if (reader.ParseJPEGBytes(data, size) != 0) return;
  // The payload found must lie wholly inside the file.
  volatile uint8_t sink = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(reader.GetPayload(0));
  for (uint32_t i = 0; i < reader.GetPayloadSize(0); ++i) sink = sink ^ bytes[i];
}

void fuzzBuffer(const uint8_t* data, size_t size) {
  if (size == 0 || size > (1u << 20)) return;
  // A block of exactly the input's size, so that a read past the payload is seen.
  std::vector<uint8_t> copy(data, data + size);
  ZVMFTimeline timeline;
  ZVMF_LIB_ERROR status = 0;
  timeline.SetZVMFGlobalBuffer(copy.data(), uint32_t(copy.size()), status);
  timeline.Parse(status, 3, {}, nullptr);
  uint32_t count = 0;
  for (const char* key : {"GPS5", "ACCL", "CORI", "MINF"}) {
    timeline.GetSampleCount(key, &count);
    for (uint32_t i = 0; i < count && i < 8; ++i) timeline.GetSample(key, i, status);
  }
  FILE* sink = std::fopen("/dev/null", "w");
  if (sink) {
    ZVMFAssetSource source;
    source.SetZVMFGlobalBuffer(copy.data(), uint32_t(copy.size()), status);
    source.Parse(status, 3, {}, nullptr);
    source.Track()->ExportTimeline(sink, 0);
    std::fclose(sink);
  }
}

void fuzzText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size < 64 ? size : 64);
  ZVMFRational r(text.c_str());
  r(text.c_str());
  (void)r.c_string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzJPEG(data, size);
  fuzzBuffer(data, size);
  fuzzText(data, size);
  return 0;
}
