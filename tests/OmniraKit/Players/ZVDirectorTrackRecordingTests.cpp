// Director-track names and the safe write of a track: in a test folder, read back by the
// archive reader.
#include "OmniraKit/Players/ZVDirectorTrackRecording.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "platform/foundation/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using R = ZVDirectorTrackRecording;
using platform::media::Time;

// The motion array holds 17 numbers: a 4 × 4 identity matrix in the first 16, with ones at 0, 5,
// 10 and 15, and one further value. The 3 and the true come back as punchAspectRatio and
// isPortrait when the track is read.
std::shared_ptr<MotionMap> oneSegmentMap(const std::string& name) {
  std::vector<double> motion(17, 0.0);
  motion[0] = motion[5] = motion[10] = motion[15] = 1;
  motion[16] = 75;
  return MotionMap::initWithMotionSegmentsStabilizationArray(
      MotionMap::Segments{MotionSegment::initWithMotionArray(motion, Time::make(1, 2))}, std::nullopt, 3, true, name);
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The media's own extension stays in the name, and only the file name adds .stimm. The last three
// digits of the count, 123, are the milliseconds, written in UTC.
TEST(ZVDirectorTrackRecording, NamesCarryTheStemAndTheDateToTheMillisecond) {
  const R::Date date = R::Date(std::chrono::milliseconds(1798400000123));
  EXPECT_EQ(R::dateText(date), "2026-12-27 19:33:20.123 +0000");
  EXPECT_EQ(R::mapName("clip.mp4", date), "clip.mp4.2026-12-27 19:33:20.123 +0000");
  EXPECT_EQ(R::fileName("clip.mp4", date), "clip.mp4.2026-12-27 19:33:20.123 +0000.stimm");
  // A millisecond later names another file.
  EXPECT_NE(R::fileName("clip.mp4", date + std::chrono::milliseconds(1)), R::fileName("clip.mp4", date));
}

TEST(ZVDirectorTrackRecording, SavesAReadableTrackAndReplacesAnOlderFile) {
  platform::testing::TestFolder folder;
  const fs::path path = folder.write("track.stimm", "an older track");
  // Success is a null error, even though a file is already at the path.
  ASSERT_EQ(R::save(*oneSegmentMap("track"), path, "domain", 5), nullptr);
  const auto read = MotionMap::readFromFile(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->name(), "track");
  EXPECT_EQ(read->punchAspectRatio(), 3u);
  EXPECT_TRUE(read->isPortrait());
  ASSERT_TRUE(read->motionSegmentsArray());
  EXPECT_EQ(read->motionSegmentsArray()->size(), 1u);
  // Nothing of the temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

// A link to a file, a link to nothing and a folder each have to be refused before anything is
// written. The dangling link is the hard case: a check that follows links reports that nothing is
// there.
TEST(ZVDirectorTrackRecording, ALinkOrAFolderAtThePathIsLeftAloneAndFails) {
  platform::testing::TestFolder folder;
  const fs::path target = folder.write("elsewhere.txt", "keep me");
  const fs::path link = folder / "link.stimm";
  fs::create_symlink(target, link);
  const fs::path dangling = folder / "dangling.stimm";
  fs::create_symlink(folder / "missing", dangling);
  const fs::path directory = folder / "directory.stimm";
  fs::create_directory(directory);
  for (const fs::path& path : {link, dangling, directory}) {
    SCOPED_TRACE(path.filename().string());
    const platform::ErrorPtr error = R::save(*oneSegmentMap("track"), path, "domain", 5);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is("domain", 5));
    EXPECT_NE(error->localizedDescription().find("not a regular file"), std::string::npos);
  }
  // The content behind the link is unchanged and the link is still a link, so the save neither
  // wrote through it nor replaced it.
  EXPECT_EQ(contents(target), "keep me");
  EXPECT_TRUE(fs::is_symlink(link));
  // Opening the dangling link for writing would have created this file.
  EXPECT_FALSE(fs::exists(folder / "missing"));
  EXPECT_TRUE(fs::is_directory(directory));
}

// Both cases fail because no file can be created in the folder: one folder does not exist, the
// other lacks write permission. The permission is given back at the end so that the test folder
// can be removed.
TEST(ZVDirectorTrackRecording, AWriteThatCannotHappenIsAnError) {
  platform::testing::TestFolder folder;
  std::vector<fs::path> paths = {folder / "no such folder" / "track.stimm"};
  const fs::path readOnly = folder / "read-only";
  fs::create_directory(readOnly);
  // The superuser writes through any mode: only others can show the read-only folder.
  if (::geteuid() != 0) {
    ::chmod(readOnly.c_str(), 0555);
    paths.push_back(readOnly / "track.stimm");
  }
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.string());
    const platform::ErrorPtr error = R::save(*oneSegmentMap("track"), path, "domain", 5);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is("domain", 5));
    // A failed save leaves no partial track at the path.
    EXPECT_FALSE(fs::exists(path));
  }
  ::chmod(readOnly.c_str(), 0755);
}

}  // namespace
