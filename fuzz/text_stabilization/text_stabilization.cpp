// The older text stabilization file reader and its per-frame lookup. Promises: no crash; every
// sample comes from a line of five fields; a lookup of a non-empty array always finds a sample.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "fuzz/support/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parser = ZVOldSphericalStabilizationParser::initWithText(text);
  if (!parser) return 0;
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  FUZZ_CHECK(parser->stabilizationArray().size() <= lines);
  if (parser->stabilizationArray().empty()) return 0;
  using platform::media::Time;
  for (const Time& t : {Time::make(-1, 1), Time::make(1, 30), Time::make(INT64_MAX, 1), Time::invalid()})
    FUZZ_CHECK(parser->quaternionForTime(t, Time::make(1, 2), 30.0f) != nullptr);
  return 0;
}
