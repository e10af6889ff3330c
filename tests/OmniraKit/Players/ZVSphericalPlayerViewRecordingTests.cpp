// Director-track recording of the spherical player view into a test folder: the statuses the
// client hears, the file and what the archive reader and plistutil find in it, and the failures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/Players/ZVDirectorTrackRecording.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "SphericalPlayerViewTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/foundation/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace sphericalplayertest;
using platform::media::Time;
using View = ZVSphericalPlayerView;
using Recording = ZVDirectorTrackRecording;

// An error that comes with a status fails the test at once; failed writes are expected through the
// completion of stopRecording instead, with the same run of statuses.
class FramoraDelegate : public ZVSphericalPlayerFramoraDelegate {
 public:
  void framoraStatusChanged(uint64_t status, const platform::ErrorPtr& error) override {
    statuses.push_back(status);
    EXPECT_FALSE(error);
  }
  std::vector<uint64_t> statuses;
};

struct Stopped {
  int calls = 0;
  std::optional<fs::path> url;
  platform::ErrorPtr error;
};

// A file that cannot be opened reads as an empty string.
std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ZVSphericalPlayerViewRecordingTest : public ::testing::Test {
 protected:
  void SetUp() override { clock = platform::ManualClock::install(); }
  void TearDown() override {
    if (view) view->clean();
    view.reset();
    platform::DispatchQueue::drainMain();
    platform::Clock::setCurrent(nullptr);
  }
  void open(std::shared_ptr<ZVSphericalAssetProviderProtocol> provider) {
    view = View::initWithSphericalAssetProvider(std::move(provider), delegate);
    view->setFramoraDelegate(framora);
  }
  // The completion writes to a local by reference, so this works only because stopRecording runs
  // it before returning; a later completion would need a wait and storage that outlives the call.
  Stopped stop() {
    Stopped stopped;
    view->stopRecording([&](const platform::Value& first, const std::optional<fs::path>& url,
                            const platform::ErrorPtr& error) {
      EXPECT_TRUE(first.isNull());
      ++stopped.calls;
      stopped.url = url;
      stopped.error = error;
    });
    return stopped;
  }
  // The date is the one the view took at the start of the recording, so ask only after starting.
  fs::path expectedFile(std::string_view stem) const {
    return folder.path() / Recording::fileName(stem, view->dateForFileName());
  }

  std::shared_ptr<platform::ManualClock> clock;
  std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
  std::shared_ptr<FramoraDelegate> framora = std::make_shared<FramoraDelegate>();
  platform::testing::TestFolder folder;
  std::shared_ptr<View> view;
};

TEST_F(ZVSphericalPlayerViewRecordingTest, ARecordingIsSavedUnderTheStemAndStartDate) {
  auto movie = std::make_shared<HeldVideoProvider>(platform::Size{2880, 1440}, 3, 2);
  // The last path component, extension and space included, becomes the stem of the saved file.
  movie->setSingleURL(platform::URL::fileURL("/media/clip one.mp4"));
  open(movie);
  movie->complete();
  view->startRecordingWithPathToSaveDirectorTrack(folder.path(), true);
  EXPECT_EQ(view->framoraStatus(), 1u);
  view->update(75);
  const Stopped stopped = stop();
  // Starting reports 1; stopping reports 3 and then 0, the idle state from which the next
  // recording can begin.
  EXPECT_EQ(framora->statuses, (std::vector<uint64_t>{1, 3, 0}));
  EXPECT_EQ(stopped.calls, 1);
  EXPECT_FALSE(stopped.error);
  ASSERT_TRUE(stopped.url);
  EXPECT_EQ(*stopped.url, expectedFile("clip one.mp4"));

  const auto map = MotionMap::readFromFile(*stopped.url);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->name(), Recording::mapName("clip one.mp4", view->dateForFileName()));
  EXPECT_TRUE(map->isPortrait());
  ASSERT_TRUE(map->motionSegmentsArray());
  ASSERT_EQ(map->motionSegmentsArray()->size(), 1u);
  // The single update(75) gives one segment, and its value ends up in entry 16, after the sixteen
  // of the matrix.
  EXPECT_DOUBLE_EQ(map->motionSegmentsArray()->front()->motionArray()[16], 75);

  // The archive is a plain binary property list that another reader takes too.
  const fs::path xml = folder / "track.xml";
  // The quotes are needed because the file name has a space in it.
  const std::string command = "plistutil -i '" + stopped.url->string() + "' -o '" + xml.string() + "' -f xml";
  ASSERT_EQ(std::system(command.c_str()), 0) << "plistutil (libplist-utils) is needed";
  const std::string text = readText(xml);
  EXPECT_NE(text.find("MotionMap"), std::string::npos);
  EXPECT_NE(text.find("clip one.mp4."), std::string::npos);
}

TEST_F(ZVSphericalPlayerViewRecordingTest, AnEmptyRecordingIsStillAFileAndAnOlderOneIsReplaced) {
  open(smallPhoto());
  view->startRecordingWithPathToSaveDirectorTrack(folder.path(), false);
  const fs::path path = expectedFile(Recording::kPhotoVideoStem);
  // Written after the start, because the file name depends on the start date, and before the stop,
  // so that saving meets an existing file. The temporary stream closes at the end of this
  // statement.
  std::ofstream(path) << "an older track";
  const Stopped stopped = stop();
  EXPECT_FALSE(stopped.error);
  ASSERT_EQ(stopped.url, path);
  const std::string bytes = readText(path);
  // Decodes from memory, where the test above goes through readFromFile, so both ways in are
  // covered.
  const auto map = MotionMap::getMotionMapFromData(platform::Bytes(bytes.begin(), bytes.end()));
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->motionSegmentsArray());
  EXPECT_TRUE(map->motionSegmentsArray()->empty());
}

TEST_F(ZVSphericalPlayerViewRecordingTest, OnlyAnIdleViewStartsAndOnlyARecordingOneStops) {
  open(smallPhoto());
  // Stopping an idle view still calls the completion once, with neither a URL nor an error, so a
  // caller must not take a null error to mean that a file exists.
  const Stopped idle = stop();
  EXPECT_EQ(idle.calls, 1);
  EXPECT_FALSE(idle.url);
  EXPECT_FALSE(idle.error);
  EXPECT_TRUE(framora->statuses.empty());

  view->startRecordingWithPathToSaveDirectorTrack(folder.path(), false);
  view->update(60);
  const auto date = view->dateForFileName();
  platform::testing::TestFolder other;
  // A start during a recording is ignored whole: folder, date, segments and portrait flag must
  // keep the first call's values, and no status is reported.
  view->startRecordingWithPathToSaveDirectorTrack(other.path(), true);
  EXPECT_EQ(view->directoryPathForFile(), folder.path());
  EXPECT_EQ(view->dateForFileName(), date);
  EXPECT_EQ(view->motionSegments()->size(), 1u);
  EXPECT_FALSE(view->framoraIsPortrait());
  EXPECT_EQ(framora->statuses, std::vector<uint64_t>{1});

  // The media's end while recording still stops into a file.
  view->setFramoraStatus(Recording::EndReached);
  const Stopped stopped = stop();
  EXPECT_TRUE(stopped.url);
  // The 2 is the end of the media set just above; the stop then adds its usual 3 and 0.
  EXPECT_EQ(framora->statuses, (std::vector<uint64_t>{1, 2, 3, 0}));
}

TEST_F(ZVSphericalPlayerViewRecordingTest, AWriteThatFailsIsReportedNotTheURL) {
  open(smallPhoto());
  struct Case {
    const char* what;
    // Runs between start and stop, once the file name is known, and can put an obstacle where the
    // file should go.
    std::function<void(const fs::path& file)> prepare;
    fs::path folder;
  };
  const fs::path missing = folder / "missing";
  const fs::path readOnly = folder / "read-only";
  fs::create_directory(readOnly);
  // The link case points here; if saving followed the link, this text would be overwritten, which
  // the last check would show.
  const fs::path target = folder.write("target.txt", "keep me");
  std::vector<Case> cases = {
      {"missing folder", [](const fs::path&) {}, missing},
      {"link", [&](const fs::path& file) { fs::create_symlink(target, file); }, folder.path()},
      {"folder", [](const fs::path& file) { fs::create_directory(file); }, folder.path()},
  };
  // The superuser writes through any mode.
  if (::geteuid() != 0) {
    ::chmod(readOnly.c_str(), 0555);
    cases.push_back({"read-only folder", [](const fs::path&) {}, readOnly});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One view serves all the cases, so each has to leave it idle again after its failure, and the
    // list starts afresh.
    framora->statuses.clear();
    view->startRecordingWithPathToSaveDirectorTrack(c.folder, false);
    const fs::path file = c.folder / Recording::fileName(Recording::kPhotoVideoStem, view->dateForFileName());
    c.prepare(file);
    const Stopped stopped = stop();
    ASSERT_TRUE(stopped.error);
    EXPECT_TRUE(stopped.error->is("zvSphericalPlayerView", 105));
    EXPECT_FALSE(stopped.url);
    EXPECT_EQ(framora->statuses, (std::vector<uint64_t>{1, 3, 0}));
    // symlink_status looks at the link itself; following it would find the target, a regular file,
    // and fail the link case.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(file)));
    // Two starts within a millisecond name the same file.
    std::error_code ec;
    // Takes away the link or folder set up for this case; on a link it removes the link, not its
    // target. The error code overload reports failure without throwing.
    fs::remove(file, ec);
  }
  EXPECT_EQ(readText(target), "keep me");
  ::chmod(readOnly.c_str(), 0755);
}

// ---- Reframe photos ----

struct PhotoAnswer {
  std::optional<fs::path> url;
  platform::ErrorPtr error;
};

TEST_F(ZVSphericalPlayerViewRecordingTest, AReframePhotoNeedsKeyframeMode) {
  open(smallPhoto());
  std::optional<PhotoAnswer> answer;
  view->takeReframePhotoWithWithPathToSaveDirectorTrack(
      folder.path(), [&](const std::optional<fs::path>& url, const platform::ErrorPtr& error) {
        answer = PhotoAnswer{url, error};
      });
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->url);
  ASSERT_TRUE(answer->error);
  EXPECT_TRUE(answer->error->is("zvSphericalPlayerView", 105));
  EXPECT_EQ(answer->error->localizedDescription(), "Not in reframe mode.");
  EXPECT_FALSE(view->motionSegments());

  bool called = false;
  // Unlike the call above, this one is not expected to have called back by the time it returns.
  view->takePhotoWithWithPathToSaveDirectorTrack(folder.path(), true,
                                                 [&](const std::optional<fs::path>&, const platform::ErrorPtr&) {
                                                   called = true;
                                                 });
  EXPECT_FALSE(called);
}

TEST_F(ZVSphericalPlayerViewRecordingTest, AReframePhotoIsOneSegmentInTheKeyframingShape) {
  open(std::make_shared<SizedPhotoProvider>(platform::Size{2880, 1440}));
  view->enableKeyframeModeWithKeyframeModeAspectRatio(true, 3, nullptr);
  ASSERT_TRUE(view->isKeyframeModeEnabled());
  // The answer may come from another thread, so it is passed through a promise. The wait runs on
  // real time for up to 30 s, whatever the manual clock says, and does not drain the main queue,
  // so the answer must not depend on a block queued there.
  std::promise<PhotoAnswer> promise;
  view->takeReframePhotoWithWithPathToSaveDirectorTrack(
      folder.path(), [&](const std::optional<fs::path>& url, const platform::ErrorPtr& error) {
        promise.set_value({url, error});
      });
  auto future = promise.get_future();
  ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const PhotoAnswer answer = future.get();
  EXPECT_FALSE(answer.error);
  ASSERT_TRUE(answer.url);
  EXPECT_EQ(answer.url->parent_path(), folder.path());
  // rfind with position 0 is a starts-with check: the rest of the file name is left open, while
  // the name inside the map is fixed.
  EXPECT_EQ(answer.url->filename().string().rfind("photoMotionMap.", 0), 0u);
  const auto map = MotionMap::readFromFile(*answer.url);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->name(), "photoMotionMap.stimm");
  EXPECT_EQ(map->keyframingAspectRatioNumber(), 3u);
  ASSERT_TRUE(map->motionSegmentsArray());
  ASSERT_EQ(map->motionSegmentsArray()->size(), 1u);
  EXPECT_FLOAT_EQ(static_cast<float>(map->motionSegmentsArray()->front()->motionArray()[16]), view->camera()->fov());
  // The photo leaves the recording status alone.
  EXPECT_TRUE(framora->statuses.empty());
}

}  // namespace
