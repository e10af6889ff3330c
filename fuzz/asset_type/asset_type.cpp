// Asset-type detection over a file's bytes, read both as a movie and as a photo. Promises: no
// crash, no out-of-bounds read; the answer is always a projection detection can give, and the
// layout numbers of a file that holds none are the defaults.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "OmniraKit/AssetProviders/Detection/ZVDetectAssetType.h"
#include "fuzz/support/FuzzCheck.h"

namespace {

// One private directory for the process; the input is written to one file in it.
const std::string& inputPath() {
  static const std::string path = [] {
    char folder[] = "/tmp/zelvo-fuzz-asset-type-XXXXXX";
    FUZZ_CHECK(mkdtemp(folder) != nullptr);
    return std::string(folder) + "/input";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = inputPath();
  FILE* file = std::fopen(path.c_str(), "wb");
  FUZZ_CHECK(file != nullptr);
  if (size > 0) FUZZ_CHECK(std::fwrite(data, 1, size, file) == size);
  std::fclose(file);
  for (bool isVideo : {true, false}) {
    const ZVMFAssetType type = ZVDetectAssetType::detectAssetTypeForMedia(path, isVideo);
    const int64_t p = type.projection;
    FUZZ_CHECK(p == 3 || p == 4 || p == 6 || p == 7 || p == 9);
    if (p != 7) FUZZ_CHECK(type.pmodValue0 == 0 && type.pmodValue1 == 0 && type.pmodValue2 == 0);
  }
  unlink(path.c_str());
  return 0;
}
