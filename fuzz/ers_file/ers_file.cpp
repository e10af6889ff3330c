// The rolling-shutter (ERS) stabilization file reader. Promises: no crash, no out-of-bounds read;
// a reader holds at least one whole frame and answers every frame index, clamped.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "OmniraKit/AssetProviders/SideFiles/ZVERSStabilizationParser.h"
#include "fuzz/support/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto ers = ZVERSStabilizationParser::initWithData(platform::ByteView(data, size));
  FUZZ_CHECK(!ers == (size < 4080));
  if (!ers) return 0;
  std::vector<float> out(ZVERSStabilizationParser::kValuesPerFrame);
  for (int frame : {-1, 0, 1, 1 << 30}) FUZZ_CHECK(ers->fillFloatArray(out, frame));
  return 0;
}
