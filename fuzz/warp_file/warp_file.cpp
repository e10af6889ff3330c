// The warp side-file reader. Promises: no crash, no out-of-bounds read; a reader holds at least
// one whole path and answers every frame index, clamped.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "fuzz/support/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto warp = ZVWarpSerializer::initWithData(platform::ByteView(data, size));
  if (!warp) return 0;
  FUZZ_CHECK(warp->frameCount() > 0);
  std::vector<int32_t> out(ZVWarpSerializer::kPathLength);
  for (int frame : {-1, 0, 1, 1 << 30}) FUZZ_CHECK(warp->fillIntArray(out, frame));
  for (int32_t entry : out) FUZZ_CHECK(entry >= 0 && entry <= 255);
  return 0;
}
