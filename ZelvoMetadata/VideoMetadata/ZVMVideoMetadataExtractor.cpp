/*
 * Does all its work in the constructor and leaves both values empty unless each step down to the
 * telemetry track succeeds.
 */
#include "ZelvoMetadata/VideoMetadata/ZVMVideoMetadataExtractor.h"

#include <vector>

#include "ZelvoMetadata/MediaFileReaders/ZVMediaFileReaderMOV.h"

using namespace MovaraQuickTime64Atom;

ZVMVideoMetadataExtractor::ZVMVideoMetadataExtractor(const std::string& path) {
  if (path.empty()) return;
  ZVMediaFileReaderMOV reader;
  if (reader.open(path)) return;
  const MovieAtom& movie = reader.GetMovieAtom();
  std::vector<uint32_t> indices;
  std::string name(QuickTimeFile::ZelvoMetadataTelemetryComponentName);
  // These calls return non-zero on failure, so a true result means there is nothing to report.
  if (movie.GetZelvoMetadataTrackIndices(name.c_str(), &indices) || indices.empty()) return;
  uint32_t global = 0, mediaStart = 0;
  if (movie.MapZelvoMetadataTrackIndexToGlobalTrackIndex(indices.front(), &global)) return;
  TrackAtom* track = movie.Tracks()[global];
  auto* header = track->Media() ? track->Media()->MediaHeader() : nullptr;
  if (!header || header->timeScale == 0 || track->GetMediaStart(&mediaStart)) return;
  // Set together and last, so a caller sees both values or neither.
  telemetryOffset_ = mediaStart;
  telemetryScale_ = static_cast<int32_t>(header->timeScale);
}
