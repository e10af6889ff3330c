// Uses the metadata injector and the buffer its header hands out: prints the injector's answer
// for a movie that is not there and the size of a buffer it allocated, one per line.

#include <cstdio>

#include "zelvo-lib-quicktime64/QuickTimeMetadataInjector.h"

int main() {
  FileBuffer buffer;
  if (buffer.Alloc(64) != 0) {
    std::fprintf(stderr, "no buffer\n");
    return 1;
  }
  QuickTimeMetadataInjector injector;
  std::printf("%d\n", injector.loadMoovAtomFromMedia("/nonexistent/zelvo-package-test.mp4"));
  std::printf("%llu\n", static_cast<unsigned long long>(buffer.capacity()));
  return 0;
}
