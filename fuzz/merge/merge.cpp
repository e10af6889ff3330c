// Fuzz target of merging: the first six bytes choose the merge, the rest holds the movies. Start =
// byte 0 / 8 s; duration = (byte 1 + 1) / 8 s, 255 to the end; byte 2 bits 0-2 the donations
// (telemetry, user data, time code) and bits 3-7 the telemetry start in eighths of a second;
// byte 3 bit 0 the sound from the camera's recording, bit 1 one file as both inputs; bytes 4-5
// (big-endian) where the edited movie ends and the camera's recording begins.

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "fuzz/support/FuzzScratchFolder.h"
#include "zelvo-lib-quicktime64/QuickTime64FileUtilities.h"

using Utilities = QuickTime64FileUtilities;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = fuzzsupport::ScratchFolder();
  if (size < 6 || folder.empty()) return 0;
  const uint8_t* movies = data + 6;
  const size_t bytes = size - 6;
  const bool oneFile = (data[3] & 2) != 0;
  const size_t split = oneFile ? bytes : std::min<size_t>(bytes, (size_t{data[4]} << 8) | data[5]);
  const std::string edit = folder + "/edit.mp4", camera = folder + "/camera.mp4", output = folder + "/out.mp4";
  if (!fuzzsupport::WriteScratchFile(edit, movies, split)) return 0;
  if (!oneFile && !fuzzsupport::WriteScratchFile(camera, movies + split, bytes - split)) return 0;
  std::set<Utilities::MetadataDonationType> donations;
  for (int type = 1; type <= 3; ++type)
    if (data[2] & (1 << (type - 1))) donations.insert(static_cast<Utilities::MetadataDonationType>(type));
  if (donations.empty()) donations.insert(Utilities::kMetadataDonationTelemetry);
  const double duration = data[1] == 255 ? Utilities::kMergeToTheEnd : (data[1] + 1) / 8.0;
  const unsigned flags = 4 | ((data[3] & 1) ? Utilities::kMergeAudioFromMetadataInput : 0);
  Utilities::MergeFiles(edit, oneFile ? edit : camera, output, donations, data[0] / 8.0, duration, nullptr, (data[2] >> 3) / 8.0, flags);
  unlink(output.c_str());
  unlink(edit.c_str());
  unlink(camera.c_str());
  return 0;
}
