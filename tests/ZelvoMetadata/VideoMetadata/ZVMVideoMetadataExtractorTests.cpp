/*
 * Builds small QuickTime files from in-memory movie atoms and checks what the extractor reads
 * back. The offset must equal the edit's second value and the scale the time scale of the track
 * whose handler name is "Zelvo MET". Both are absent for a movie without that track, a missing
 * file or an empty path.
 */
#include <gtest/gtest.h>

#include "ZelvoMetadata/VideoMetadata/ZVMVideoMetadataExtractor.h"
#include "ZelvoMetadata/support/MovieFixtures.h"

using namespace MovaraQuickTime64Atom;
using namespace testsupport;

namespace {

TEST(ZVMVideoMetadataExtractor, TelemetryStartOfTheCamerasTrack) {
  TemporaryFolder folder;
  TrackOptions telemetry{MakeFourCC("meta"), 2, 10, 1000, 10000};
  telemetry.handlerName = "Zelvo MET";
  TrackOptions other{MakeFourCC("meta"), 3, 10, 1000, 90000};
  other.handlerName = "Other";
  MovieAtom movie = MakeMovie({{MakeFourCC("vide"), 1}, other, telemetry});
  // Index 2 is the telemetry track, since MakeMovie keeps list order.
  movie.Tracks()[2]->EnsureEdit()->SetDuration(5000, 1001);
  std::vector<uint8_t> moov;
  movie.Write(moov);
  WriteFileBytes(folder / "t.mov", moov);
  ZVMVideoMetadataExtractor extractor = ZVMVideoMetadataExtractor::initWithFileURL((folder / "t.mov").string());
  EXPECT_EQ(extractor.telemetryOffset(), 1001);
  EXPECT_EQ(extractor.telemetryScale(), 10000);

  std::vector<uint8_t> plain;
  MakeMovie({{MakeFourCC("vide"), 1}}).Write(plain);
  WriteFileBytes(folder / "p.mov", plain);
  for (const auto& path : {(folder / "p.mov").string(), (folder / "none.mov").string(), std::string()}) {
    ZVMVideoMetadataExtractor none(path);
    EXPECT_FALSE(none.telemetryOffset().has_value()) << path;
    EXPECT_FALSE(none.telemetryScale().has_value()) << path;
  }
}

}  // namespace
