// Fuzz target of trimming: the first four bytes choose the trim, the rest is the movie. Start =
// byte 0 / 8 s, end = byte 1 / 8 s, byte 2 the tracks kept (0: everything), byte 3 bit 0 frame
// accuracy. Whatever the movie says, the trim gives a status and never writes beside its folder.

#include <unistd.h>

#include <cstdint>
#include <string>

#include "fuzz/support/FuzzScratchFolder.h"
#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = fuzzsupport::ScratchFolder();
  if (size < 4 || folder.empty()) return 0;
  const std::string input = folder + "/in.mp4", output = folder + "/out.mp4";
  if (!fuzzsupport::WriteScratchFile(input, data + 4, size - 4)) return 0;
  const unsigned flags = data[2] == 0 ? 0xffff : data[2];
  QuickTime64FileUtilities::TrimFile(input, output, data[0] / 8.0, data[1] / 8.0, (data[3] & 1) != 0, flags, nullptr, nullptr);
  unlink(output.c_str());
  unlink(input.c_str());
  return 0;
}
