// The nadir side-file reader. Promises: no crash, no out-of-bounds read; a reader holds at least
// one whole frame and answers every frame index, clamped, into a buffer of its sample count.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "fuzz/support/FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto nadir = ZVNadirSerializer::initWithData(platform::ByteView(data, size));
  if (!nadir) return 0;
  FUZZ_CHECK(nadir->sampleCount() > 0 && nadir->frameCount() > 0);
  std::vector<float> out(nadir->sampleCount());
  for (int frame : {-1, 0, 1, 1 << 30}) FUZZ_CHECK(nadir->fillFloatArray(out, frame));
  std::vector<float> shorter(nadir->sampleCount() - 1);
  FUZZ_CHECK(!nadir->fillFloatArray(shorter, 0));
  return 0;
}
