// The older stitcher exporter over the shared export run: its set-up and frame counts, the end of
// the source, the sound step and spherical metadata on real movies (ffprobe), failures and what
// they leave behind, and the start that waits for the older renderer's readiness, raced.

#include "OmniraKit/Legacy/ZVSphericalStitcherExporterOld.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <thread>
#include <nlohmann/json.hpp>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionSegment.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/Export/StitcherExportTestBed.h"
#include "OmniraKit/Export/ZVExportStartGate.h"
#include "OmniraKit/Export/ZVSphericalMetadataInjector.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "OmniraKit/Legacy/LegacyTestBed.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderer.h"
#include "platform/media/VideoFormatDescription.h"
#include "support/MovieFixtures.h"
#include "support/TestTools.h"

namespace {

using namespace std::chrono_literals;
using platform::Size;
using platform::media::Time;
using platform::media::TimeRange;
using Old = ZVSphericalStitcherExporterOld;
using Image = ZVSphericalUtilities::Image;

Time sec(double s) { return Time::makeWithSeconds(s, 600); }

// ---- The start gate, raced.

TEST(ZVExportStartGate, TheStepRunsOnceWhicheverEventComesFirstOrBothAtOnce) {
  // One pass rarely hits the narrow window where both threads touch the gate together, so the race
  // is repeated a thousand times with a fresh gate and counter each time.
  for (int i = 0; i < 1000; ++i) {
    ZVExportStartGate gate;
    std::atomic<int> runs{0};
    std::atomic<bool> go{false};
    // Both threads spin on the flag until it is set, so that thread start-up time does not decide
    // which event reaches the gate first.
    std::thread opener([&] {
      while (!go) std::this_thread::yield();
      gate.open();
      // The second open must not run the step again; the other thread doubles its own call in the
      // same way, so a run count of one covers repeats as well as order.
      gate.open();
    });
    std::thread starter([&] {
      while (!go) std::this_thread::yield();
      gate.whenOpen([&] { ++runs; });
      // A second step handed in, whether the gate is open or still closed, must not run either:
      // the two calls together may add only one to the counter.
      gate.whenOpen([&] { ++runs; });
    });
    go = true;
    // Both joins come before the check, since the threads use the gate and the counter by
    // reference and the count is settled only once they are done.
    opener.join();
    starter.join();
    ASSERT_EQ(runs, 1) << "iteration " << i;
  }
  // The order that the race cannot force is checked here on one thread: the step is handed in
  // first, must stay unrun while the gate is closed, and runs inside the call that opens it, so a
  // plain int is enough.
  ZVExportStartGate waiting;
  int runs = 0;
  waiting.whenOpen([&] { ++runs; });
  EXPECT_EQ(runs, 0);
  waiting.open();
  EXPECT_EQ(runs, 1);
}

// ---- Reports of a run.

struct Report {
  // Number of the frame the report speaks of; in the final report the tests read it as the count
  // of frames written, held ones included.
  int32_t frame = 0;
  double progress = 0;
  // Empty when the run failed; a successful final report carries the output's location.
  std::optional<platform::URL> url;
  Image thumbnail;
  bool finished = false;
  platform::ErrorPtr error;
};

// Collects what the progress handler is told, for a test thread to wait on. The handler holds a
// plain pointer to this object, so it must stay at one address and outlive the calls of the run it
// is given to.
struct Reports {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Report> all;

  Old::ProgressHandler handler() {
    return [this](Old*, int32_t frame, double progress, std::optional<platform::URL> url, Image thumbnail, bool finished,
                  platform::ErrorPtr error) {
      std::lock_guard lock(mutex);
      all.push_back(Report{frame, progress, std::move(url), std::move(thumbnail), finished, std::move(error)});
      changed.notify_all();
    };
  }
  // Waits up to 60 seconds for a finished report and gives back nothing on a timeout, which is why
  // callers assert on the result before reading it. The scan does not stop at the first match, so
  // with several finished reports the last one is returned.
  std::optional<Report> end() {
    std::unique_lock lock(mutex);
    std::optional<Report> found;
    changed.wait_for(lock, 60s, [&] {
      for (const auto& r : all)
        if (r.finished) found = r;
      return found.has_value();
    });
    return found;
  }
  // Counts the finished reports that have arrived by the time of the call. Tests call it after
  // end() to check that the run reported its end once.
  size_t ends() {
    std::lock_guard lock(mutex);
    return static_cast<size_t>(std::count_if(all.begin(), all.end(), [](const Report& r) { return r.finished; }));
  }
};

// Stands in for the older renderer: takes the frame through the exporter's frame-source side,
// fills a buffer lent by its writer side and hands it back; from `failAt` on, the pass fails
// before the write step and hands nothing back, as a failed stitch does.
struct StandInRenderer : std::enable_shared_from_this<StandInRenderer> {
  // Atomic because passes run on the exporter's side while the test thread reads the count.
  std::atomic<int> passes{0};
  // Number of the first failing pass, counted from 1; 0 means that no pass fails.
  int failAt = 0;
  // Test hook, called with the pass number after the frame is taken but before the failure check
  // and the write, so a test can cancel the run or report a failure in the middle of a pass.
  std::function<void(int)> duringPass;

  void attach(const std::shared_ptr<Old>& exporter, bool ready = true) {
    std::weak_ptr<Old> weak = exporter;
    exporter->setRenderPass([keep = shared_from_this(), this, weak](const ZVRendererPunch&) -> platform::ErrorPtr {
      const auto self = weak.lock();
      if (!self) return nullptr;
      // Passes count from 1, so with failAt at 5 the passes 1 to 4 hand back a buffer and pass 5
      // returns the error.
      const int pass = ++passes;
      // A pass without a new source buffer takes nothing and still goes on to write.
      if (self->hasNewPixelBuffer()) self->getCurrentFrameData();
      if (duringPass) duringPass(pass);
      if (failAt != 0 && pass >= failAt) return platform::Error::make("ZVSphericalRenderer", 2);
      auto buffer = self->createPixelBuffer();
      // The fill changes from pass to pass, so neighbouring frames differ: pass 1 gives 61, pass
      // 99 gives 159 and pass 100 starts over at 60, which stays within a byte.
      if (buffer) std::memset(buffer->baseAddress(), 60 + pass % 100, buffer->dataSize());
      // Called even when no buffer was lent, so the exporter still hears that the pass is over.
      self->doneWithPixelBuffer(buffer, nullptr);
      return nullptr;
    });
    // With ready false the announcement is left to the test, which can then race it against the
    // start.
    if (ready) exporter->readyForPixelBuffers();
  }
};

// Scripted source frames: `frames` frames, one a request, then the end, which may count frames
// that never came.
struct ScriptedReader : std::enable_shared_from_this<ScriptedReader> {
  // How many frames are delivered before the end is signalled.
  int frames = 0;
  // The frame count announced just before the end; 0 leaves the count at the last delivered frame.
  // A value above `frames` makes the source look as if it lost some.
  int reportedLastFrame = 0;
  Size size{64, 32};
  std::atomic<int> firstRequests{0};
  // Whether the renderer was ready at the moment the very first frame was asked for.
  std::atomic<bool> readyAtFirstRequest{false};
  // Serial, so requests are answered one after another in order and `sent` needs no lock.
  platform::DispatchQueuePtr queue = platform::DispatchQueue::createSerial("scripted.reader");
  int sent = 0;

  platform::media::SampleBufferPtr sample(int index) const { return stitchertest::sampleBuffer(index, size, 30); }

  void attach(const std::shared_ptr<Old>& exporter) {
    // Frames are made in the size the exporter's writer side works with, replacing the default
    // above.
    size = exporter->run().writerPixelBufferSize();
    std::weak_ptr<Old> weak = exporter;
    exporter->setFrameRequest([keep = shared_from_this(), this, weak](bool first) {
      // The counter goes up for each request marked as first, but readiness is sampled at the
      // first of them only. It is read here, before the hop to the queue, because by the time the
      // queue runs the renderer may have become ready.
      if (first && ++firstRequests == 1) {
        if (const auto self = weak.lock()) readyAtFirstRequest = self->rendererIsReady();
      }
      // The answer comes later from the reader's own queue, so the request returns to the exporter
      // before a frame arrives.
      queue->async([keep, this, weak] {
        const auto self = weak.lock();
        if (!self) return;
        auto& run = self->run();
        if (sent < frames) {
          // Samples are indexed from 0 while the run is told a count from 1: the first request
          // sends sample 0 and announces frame 1. The count is set before the sample is handed
          // over, so it already fits when the frame is handled.
          const int index = sent++;
          run.updateForCurrentFrame(sent);
          run.singleProgressBlock()(sample(index), false);
          return;
        }
        // Moves the announced count past what was delivered, for example 54 frames sent and 59
        // announced, which the exporter sees as five missing.
        if (reportedLastFrame) run.updateForCurrentFrame(reportedLastFrame);
        // No sample together with the true flag tells the run that the source has ended.
        run.singleProgressBlock()(nullptr, true);
      });
    });
  }
};

// Counts thumbnail calls; the counter is atomic as the call need not come on the test's thread.
struct ThumbnailDelegate : ZVSphericalStitcherExporterOldDelegate {
  std::atomic<int> calls{0};
  void thumbnailAvailable(const Image&, const platform::URL&) override { ++calls; }
};

using stitchertest::probePackets;

// Looks for the spherical side data in the first stream of an ffprobe result. Missing or empty
// streams count as "not spherical", and they are checked first because indexing a const JSON
// object by an absent key is undefined.
bool sphericalMapping(const nlohmann::json& probed) {
  if (!probed.contains("streams") || probed["streams"].empty()) return false;
  for (const auto& entry : probed["streams"][0].value("side_data_list", nlohmann::json::array())) {
    if (entry.value("side_data_type", "") == "Spherical Mapping") return true;
  }
  return false;
}

class ZVSphericalStitcherExporterOldTest : public stitchertest::StitcherExportTest<Old> {
 protected:
  // No private folder of a sound step is left in the test folder.
  void expectNoTemporaryMovieLeft() {
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
      // Searching backwards from position 0 can match only at the start of the name, so this is a
      // prefix test. It sees leftovers only when the test has made this folder the exporter's
      // temporary directory, and it looks at the top level alone.
      EXPECT_EQ(entry.path().filename().string().rfind("zvexport-", 0), std::string::npos) << entry.path();
    }
  }

};

// A run with the stand-in renderer and, for a video, the scripted reader.
struct ExportRun {
  std::shared_ptr<Old> exporter;
  std::shared_ptr<StandInRenderer> renderer = std::make_shared<StandInRenderer>();
  std::shared_ptr<ScriptedReader> reader = std::make_shared<ScriptedReader>();
  Reports reports;
  ~ExportRun() {
    // A failed assertion leaves the test early with the export still under way. The cancel is made
    // in the destructor's body, while the reports that the handler writes to still exist.
    if (exporter) exporter->cancel();
  }
};

std::unique_ptr<ExportRun> prepare(std::shared_ptr<Old> exporter, int frames = -1, bool ready = true) {
  auto run = std::make_unique<ExportRun>();
  run->exporter = std::move(exporter);
  run->renderer->attach(run->exporter, ready);
  if (frames >= 0) {
    run->reader->frames = frames;
    run->reader->attach(run->exporter);
  }
  return run;
}

// ---- Set-up.

TEST_F(ZVSphericalStitcherExporterOldTest, ABareExporterIsAnEquirectangularHEVCExportWithItsDefaults) {
  const auto bare = Old::initWithSphericalAssetProvider(video(withSound_), out("bare.mov"));
  const auto& run = bare->run();
  EXPECT_EQ(run.writerOutputType(), 3u);
  EXPECT_TRUE(run.useERSMode());
  EXPECT_TRUE(run.motionBlurEnabled());
  EXPECT_FALSE(run.thumbnailStitchMode());
  EXPECT_FALSE(run.keyframingPlayer());
  EXPECT_TRUE(bare->device());
  EXPECT_EQ(run.outputProjection(), 1u);
  EXPECT_EQ(run.writerAspectRatio(), 0u);
  EXPECT_EQ(run.punchTextureSize(), Size{});
  EXPECT_EQ(bare->stitchLevel(), 1u);
  EXPECT_FALSE(bare->rendererIsReady());
  // The frame-source answers the older renderer asks for.
  EXPECT_FALSE(bare->mediaNeedsToBeStitched());
  EXPECT_EQ(bare->sourceProjection(), run.assetProvider()->assetProjection());
  // A photo starts at a higher stitch level than the video above, without any option being given.
  EXPECT_EQ(Old::initWithSphericalAssetProvider(photo(), out("p.jpg"))->stitchLevel(), 2u);
}

TEST_F(ZVSphericalStitcherExporterOldTest, ADirectorTrackOfAspectNumberSixIsAPortraitFiveByFourExportTurnedUpright) {
  const auto track = directorTrack(3, 6, "six.stimm");
  // The wanted size is given as it is seen, 1080 wide and 1920 high. The run keeps it with the
  // sides swapped, 1920 by 1080, next to the portrait flag.
  const platform::Value size = platform::Value::dictionary({{"width", 1080}, {"height", 1920}});
  const auto exporter = Old::initWithSphericalAssetProvider(
      video(withSound_, track), out("six.mov"),
      platform::Value::dictionary({{kZVSphericalStitcherExporterOldVideoExportSizeKey, size}}));
  EXPECT_EQ(exporter->run().writerAspectRatio(), 5u);
  EXPECT_TRUE(exporter->run().writerInPortrait());
  EXPECT_EQ(exporter->run().outputProjection(), 0u);
  EXPECT_EQ(exporter->run().writerOutputSize(), (Size{1920, 1080}));
}

TEST(ZVSphericalStitcherExporterOldMoments, PlayingSectionsAndHeldTimeBetweenStartAndEnd) {
  // Each row gives the moments as start and length, the export's start and end, whether one moment
  // covers it all, the playing sections and the held seconds. Sections are counted from the
  // export's start: with moments 4–6 and 8–9 in an export of 5–12, one second is held, 2 s play
  // from 1, one more is held and 3 s play from 4. Moments wholly outside the range add nothing.
  stitchertest::expectSections<Old>({
      {"moments at 2 s and 6 s", {{2, 1}, {6, 1}}, 0, 10, false, {{0, 2}, {3, 3}, {7, 3}}, 2},
      {"all before the start", {{0, 1}, {1, 1}}, 3, 10, false, {}, 0},
      {"all at or after the end", {{10, 1}, {12, 1}}, 0, 10, false, {}, 0},
      {"one covering the whole export", {{1, 10}}, 2, 5, true, {}, 3},
      {"the start inside a moment", {{4, 2}}, 5, 10, false, {{1, 4}}, 1},
      {"the start inside, a later moment before the end", {{4, 2}, {8, 1}}, 5, 12, false, {{1, 2}, {4, 3}}, 2},
  });
}

TEST_F(ZVSphericalStitcherExporterOldTest, HeldFramesAndPhotoMadeFramesAreCountedToTheNearestFrame) {
  // 4 s of output over the 2 s movie, 2 s of it held: 60 frames at 30 fps, one frame time apart.
  const auto held = Old::initWithSphericalAssetProvider(video(withSound_), out("held.mov"), {},
                                                        keyframingState(0, 4, {}, {{1, 1}, {2.5, 1}}));
  EXPECT_EQ(held->run().exportShiftedFrames(), 60);
  // A thirtieth of a second does not fit whole nanoseconds and is rounded to the nearest: 33333333
  // here, and 16666667 for a sixtieth below, where the fraction rounds up.
  EXPECT_EQ(held->run().videoPresentationStep(), Time::make(33333333, 1000000000));
  // 10 s of director track over a photo: 600 frames at 60 fps.
  const auto framora = Old::initWithSphericalAssetProvider(photo(directorTrack(21, std::nullopt, "ten.stimm")), out("f.mov"));
  // The director track turns the photo into a movie, so it is no longer written as a still.
  EXPECT_FALSE(framora->run().outputPhoto());
  EXPECT_EQ(framora->run().totalFrames(), 600);
  EXPECT_EQ(framora->run().videoPresentationStep(), Time::make(16666667, 1000000000));
  // A frame rate of zero has no frame time, and the answer is an invalid time.
  EXPECT_EQ(Old::presentationStepForFrameRate(0), Time::invalid());
}

// ---- The end of the source.

TEST_F(ZVSphericalStitcherExporterOldTest, TheEndOfTheSourceFinishesOrFailsByHowManyFramesAreShort) {
  // One source ending: how many frames come, how many the source claims, and the error code and
  // frame count expected in the final report.
  struct Case {
    const char* name;
    bool moments;
    int delivered, reportedLast;
    int64_t code;  // 0: finished
    int32_t frames;
  };
  // Missing frames are judged against the count the source announced, not the movie's length: 12
  // delivered frames with no higher claim finish cleanly. Without moments, 6 of 9 fails with 323.
  // With moments, 54 of 59 still passes and 54 of 60 fails with 322. The 84 frames are the 54
  // delivered plus 30 held, one second at 30 fps.
  const std::vector<Case> cases = {
      {"no moments, every frame", false, 12, 0, 0, 12},
      {"no moments, short", false, 6, 9, 323, 6},
      {"moments, five short", true, 54, 59, 0, 84},
      {"moments, six short", true, 54, 60, 322, 84},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The index of the case goes into the file name, so no case can find a file left by another.
    const std::string name = std::string("end") + std::to_string(&c - cases.data()) + ".mov";
    auto run = prepare(movie(video(withoutSound_), out(name), c.moments ? keyframingState(0, 2, {}, {{0.5, 1}}) : platform::Bytes{}),
                       c.delivered);
    run->reader->reportedLastFrame = c.reportedLast;
    const auto delegate = std::make_shared<ThumbnailDelegate>();
    run->exporter->setExporterDelegate(delegate);
    run->exporter->startStitchingWithProgressHandler(run->reports.handler());
    const auto end = run->reports.end();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->error ? end->error->code() : 0, c.code);
    EXPECT_EQ(end->frame, c.frames);
    EXPECT_EQ(run->reports.ends(), 1u);
    // A run that fails at the end of its source leaves no movie behind.
    EXPECT_EQ(std::filesystem::exists(folder / name), c.code == 0);
    if (c.code == 0) {
      EXPECT_EQ(end->progress, 1.0);
      EXPECT_TRUE(end->thumbnail);
      EXPECT_EQ(delegate->calls, 1);
    }
    // The handler may still be called from another thread, so the list is read under its lock.
    std::lock_guard lock(run->reports.mutex);
    for (const auto& r : run->reports.all) {
      // Progress stays at or below 0.99 until the last frame, which keeps 1.0 for a finished
      // export. Reports already at the final frame count are left out of this check.
      if (!r.finished && r.frame < c.frames) EXPECT_LE(r.progress, 0.99);
    }
  }
}

TEST_F(ZVSphericalStitcherExporterOldTest, TheCountingHandlerHearsOfThisExporterWithTheFrameTotal) {
  auto run = prepare(movie(video(withoutSound_), out("counted.mov")), 12);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::tuple<Old*, int32_t, int32_t, bool>> calls;
  run->exporter->startStitchingWithCompletionHandler(
      [&](Old* exporter, int32_t frame, int32_t total, std::optional<platform::URL>, Image, bool finished, platform::ErrorPtr) {
        std::lock_guard lock(mutex);
        calls.emplace_back(exporter, frame, total, finished);
        changed.notify_all();
      });
  std::unique_lock lock(mutex);
  // The wait ends when the newest call is a finished one, so the checks on the last entry below
  // read the final report.
  ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return !calls.empty() && std::get<3>(calls.back()); }));
  for (const auto& call : calls) EXPECT_EQ(std::get<0>(call), run->exporter.get());
  EXPECT_EQ(std::get<1>(calls.back()), 12);
  // This handler gets a frame total where the other one gets a fraction; at the end the total
  // equals the 12 frames that were written.
  EXPECT_EQ(std::get<2>(calls.back()), 12);
}

// ---- The finish: metadata and the sound step on real movies.

TEST_F(ZVSphericalStitcherExporterOldTest, OnlyAnEquirectangularMovieGetsSphericalMetadata) {
  // The same movie is exported twice. An empty keyframing state leaves it equirectangular, while a
  // state over 0–2 s, even without moments, makes a reframed flat picture.
  for (const bool reframed : {false, true}) {
    SCOPED_TRACE(reframed);
    const std::string name = reframed ? "flat.mov" : "sphere.mov";
    auto run = prepare(movie(video(withoutSound_), out(name), reframed ? keyframingState(0, 2) : platform::Bytes{}), 60);
    run->exporter->startStitchingWithProgressHandler(run->reports.handler());
    const auto end = run->reports.end();
    ASSERT_TRUE(end);
    ASSERT_FALSE(end->error) << end->error->localizedDescription();
    EXPECT_EQ(end->url, out(name));
    const auto probed = probePackets(folder / name, "v");
    ASSERT_TRUE(probed.contains("packets"));
    EXPECT_EQ(probed["packets"].size(), 60u);
    // A flat picture marked as spherical would be shown wrapped around the viewer, so the reframed
    // movie must not carry the mapping.
    EXPECT_EQ(sphericalMapping(probed), !reframed);
  }
}

TEST_F(ZVSphericalStitcherExporterOldTest, TheSoundOfATimeRemappedMovieSkipsItsMomentAndNoTemporaryMovieStays) {
  // 0–2 s with a moment at 0.5 s for 1 s: the sound of 0–0.5 s at 0, of 0.5–1 s at 1.5 s.
  auto exporter = movie(video(withSound_), out("remap.mov"), keyframingState(0, 2, {}, {{0.5, 1}}));
  // The sound step's private folder is placed inside the test folder, where the check at the end
  // can find a leftover.
  exporter->setTemporaryDirectory(folder.path());
  auto run = prepare(exporter, 54);
  run->exporter->startStitchingWithProgressHandler(run->reports.handler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  const auto sound = stitchertest::soundAroundTheGap(folder / "remap.mov");
  ASSERT_TRUE(sound);
  EXPECT_NEAR(sound->first, 0.0, 0.03);
  // Sound before the moment must not run into the held second, which starts at 0.5 s; the next
  // sound is due at 0.5 + 1 = 1.5 s.
  EXPECT_LT(sound->lastBeforeGap, 0.5);
  EXPECT_NEAR(sound->firstAfterGap, 1.5, 0.03);
  EXPECT_FALSE(sphericalMapping(probePackets(folder / "remap.mov", "v")));
  expectNoTemporaryMovieLeft();
}

TEST_F(ZVSphericalStitcherExporterOldTest, ASoundStepThatCannotWriteTheOutputFailsTheRunAndRemovesItsTemporaryMovie) {
  // The picture goes into the private folder; the final file's folder does not exist.
  auto exporter = movie(video(withSound_), out("missing/remap.mov"), keyframingState(0, 2, {}, {{0.5, 1}}));
  exporter->setTemporaryDirectory(folder.path());
  auto run = prepare(exporter, 54);
  run->exporter->startStitchingWithProgressHandler(run->reports.handler());
  const auto end = run->reports.end();
  // The picture alone could be written, so the error reported here comes from putting picture and
  // sound together at a place that does not exist.
  ASSERT_TRUE(end && end->error);
  EXPECT_FALSE(end->url);
  EXPECT_EQ(run->reports.ends(), 1u);
  // The exporter does not create the missing folder for the output.
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
  // The run also forgets the path of the movie it removed.
  EXPECT_FALSE(run->exporter->run().temporaryMoviePath());
  expectNoTemporaryMovieLeft();
}

TEST_F(ZVSphericalStitcherExporterOldTest, ASilentSourceWithMomentsKeepsItsHeldFramesAndIsWrittenStraightToTheOutput) {
  auto exporter = movie(video(withoutSound_), out("quiet.mov"), keyframingState(0, 2, {}, {{0.5, 1}}));
  exporter->setTemporaryDirectory(folder.path());
  // One held second at 30 fps gives 30 extra frames, sound or no sound.
  EXPECT_EQ(exporter->run().exportShiftedFrames(), 30);
  // Without sound there is nothing to shift in time, so no ranges are kept and no separate sound
  // step is needed.
  EXPECT_FALSE(exporter->run().timeShiftRanges());
  auto run = prepare(exporter, 54);
  run->exporter->startStitchingWithProgressHandler(run->reports.handler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  // 54 delivered frames and the 30 held ones.
  EXPECT_EQ(end->frame, 84);
  EXPECT_TRUE(probePackets(folder / "quiet.mov", "a")["streams"].empty());
  expectNoTemporaryMovieLeft();
}

// ---- Failures.

TEST_F(ZVSphericalStitcherExporterOldTest, TheFrameFieldsReadOneAtATimeAreTheFramesAndTakingTheBuffersTakesIt) {
  auto run = prepare(movie(video(withoutSound_), out("fields.mov")), 2);
  std::weak_ptr<Old> weak = run->exporter;
  std::vector<bool> agree;
  run->renderer->duringPass = [weak, &agree](int) {
    const auto self = weak.lock();
    if (!self) return;
    // The whole frame serves as the reference against which the single-field getters are compared,
    // all within one pass.
    const auto frame = self->run().getCurrentFrameData();
    bool same = frame && self->getCurrentFrameERSStabilizationArrayIndex() == frame->frameERSStabilizationArrayIndex() &&
                self->getCurrentFrameMetadata() == frame->frameMetadata();
    const auto matrix = self->getCurrentFrameStabilizationMatrix(), iori = self->getCurrentFrameIORIMatrix();
    for (int c = 0; frame && c < 4; ++c)
      for (int r = 0; r < 4; ++r)
        same = same && matrix.columns[c][r] == frame->frameStabilizationMatrix().columns[c][r] &&
               iori.columns[c][r] == frame->frameIORIMatrix().columns[c][r];
    // Order matters here: the buffers are taken first, and only then is the new-buffer flag
    // expected to be down.
    same = same && self->getCurrentPixelBuffer() == frame->pixelBuffers() && !self->hasNewPixelBuffer();
    agree.push_back(same);
  };
  run->exporter->startStitchingWithProgressHandler(run->reports.handler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->error);
  // Two entries, both true, also show that each of the two frames went through a pass.
  EXPECT_EQ(agree, (std::vector<bool>{true, true}));
}

TEST_F(ZVSphericalStitcherExporterOldTest, ARendererFailureIsKeptAndEndsTheRunWithIt) {
  auto run = prepare(movie(video(withoutSound_), out("renderer.mov")), 30);
  const auto failure = platform::Error::make("ZVSphericalRenderer", 3);
  std::weak_ptr<Old> weak = run->exporter;
  run->renderer->duringPass = [weak, failure](int frame) {
    // The failure is reported in the second pass, which then goes on and hands back its buffer as
    // usual. The error can therefore reach the final report only through this call, not through
    // the pass's return value.
    if (const auto self = weak.lock(); self && frame == 2) self->rendererFailed(failure);
  };
  run->exporter->startStitchingWithProgressHandler(run->reports.handler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end && end->error);
  EXPECT_EQ(end->error, failure);
  EXPECT_EQ(run->exporter->rendererFailedError(), failure);
  EXPECT_EQ(run->reports.ends(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder / "renderer.mov"));
}

TEST_F(ZVSphericalStitcherExporterOldTest, AStitchThatFailsBeforeTheWriteStepEndsTheRunOnceWithItsError) {
  auto run = prepare(movie(video(withoutSound_), out("failed.mov")), 30);
  run->renderer->failAt = 5;
  run->exporter->startStitchingWithProgressHandler(run->reports.handler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end && end->error);
  EXPECT_EQ(end->error->domain(), "ZVSphericalRenderer");
  // Pass 5 fails before its write, so four frames were completed.
  EXPECT_EQ(end->frame, 4);
  EXPECT_FALSE(end->url);
  EXPECT_EQ(run->reports.ends(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder / "failed.mov"));
}

TEST_F(ZVSphericalStitcherExporterOldTest, ACancelReportsOnceWith499AndRemovesThePartialMovieAndItsTemporaryOne) {
  auto exporter = movie(video(withSound_), out("cancel.mov"), keyframingState(0, 2, {}, {{0.5, 1}}));
  exporter->setTemporaryDirectory(folder.path());
  auto run = prepare(exporter, 54);
  std::weak_ptr<Old> weak = run->exporter;
  run->renderer->duringPass = [weak](int pass) {
    const auto self = weak.lock();
    if (!self || pass != 6) return;
    // Cancelling twice within the same pass must still give one final report. It happens before
    // the sixth write, so five frames are complete when the run ends.
    self->cancel();
    self->cancel();
  };
  run->exporter->startStitchingWithProgressHandler(run->reports.handler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end && end->error);
  EXPECT_EQ(end->error->code(), kZVSphericalStitcherExporterOldCancelCode);
  EXPECT_EQ(end->error->localizedDescription(), "User Canceled Export.");
  EXPECT_EQ(end->frame, 5);
  EXPECT_LE(end->progress, 0.99);
  EXPECT_EQ(run->reports.ends(), 1u);
  // With sound and a moment the picture goes to a temporary movie first, so both the output path
  // and the private folder have to be clear after the cancel.
  EXPECT_FALSE(std::filesystem::exists(folder / "cancel.mov"));
  expectNoTemporaryMovieLeft();
}

TEST_F(ZVSphericalStitcherExporterOldTest, AStillReportsItsWriteResultAndAFailedOneKeepsTheUsersFile) {
  const auto path = folder / "mine.jpg";
  testsupport::WriteFileBytes(path, {1, 2, 3});
  // No frame count is passed, so no scripted source is attached; a still needs none.
  auto failing = prepare(Old::initWithSphericalAssetProvider(photo(), platform::URL::fileURL(path)));
  failing->renderer->failAt = 1;
  failing->exporter->startStitchingWithProgressHandler(failing->reports.handler());
  auto end = failing->reports.end();
  ASSERT_TRUE(end && end->error);
  // The stitch fails before anything is written, so the file already at the output path keeps its
  // bytes.
  EXPECT_EQ(testsupport::ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));

  auto still = prepare(Old::initWithSphericalAssetProvider(photo(), out("still.jpg")));
  still->exporter->startStitchingWithProgressHandler(still->reports.handler());
  end = still->reports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  EXPECT_EQ(end->progress, 1.0);
  EXPECT_EQ(end->url, out("still.jpg"));
  EXPECT_TRUE(end->thumbnail);
  EXPECT_GT(std::filesystem::file_size(folder / "still.jpg"), 0u);
  // A still takes a single pass.
  EXPECT_EQ(still->renderer->passes, 1);

  // A still that cannot be written ends with the image writer's error, not a success.
  auto unwritable = prepare(Old::initWithSphericalAssetProvider(photo(), out("missing/still.jpg")));
  unwritable->exporter->startStitchingWithProgressHandler(unwritable->reports.handler());
  end = unwritable->reports.end();
  ASSERT_TRUE(end && end->error);
  EXPECT_FALSE(end->url);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

TEST_F(ZVSphericalStitcherExporterOldTest, ATakenFrameHoldsItsOwnBuffersAndAnEmptyStabilizationFileLeavesTheIdentity) {
  auto source = video(withoutSound_);
  // The parser is present but holds no data, so the frames go through the stabilization path with
  // nothing to apply.
  source->setOldStabilizationParser(std::make_shared<ZVOldSphericalStabilizationParser>());
  auto run = prepare(movie(source, out("held.mov")), 3);
  std::weak_ptr<Old> weak = run->exporter;
  std::vector<size_t> kept;
  std::vector<bool> identity;
  run->renderer->duringPass = [weak, &kept, &identity](int) {
    const auto self = weak.lock();
    if (!self) return;
    // What the renderer took stays whole while the frame slot is emptied under it.
    const auto frame = self->run().getCurrentFrameData();
    // Emptying the slot must not reach into the frame already taken: its buffers are counted only
    // after this call, and one is still expected.
    self->clearCurrentPixelBuffer();
    kept.push_back(frame ? frame->pixelBuffers().size() : 0);
    bool same = frame != nullptr;
    for (int c = 0; frame && c < 4; ++c)
      for (int r = 0; r < 4; ++r) same = same && frame->frameStabilizationMatrix().columns[c][r] == (c == r ? 1.0f : 0.0f);
    identity.push_back(same);
  };
  run->exporter->startStitchingWithProgressHandler(run->reports.handler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->error);
  EXPECT_EQ(kept, (std::vector<size_t>{1, 1, 1}));
  EXPECT_EQ(identity, (std::vector<bool>{true, true, true}));
}

TEST_F(ZVSphericalStitcherExporterOldTest, AFirstFramePreviewGivesItsImagesAndTouchesNoFileAtTheOutputPath) {
  const auto path = folder / "keep.mov";
  // A file is put at the output path first, so that its unchanged bytes can show that the preview
  // writes nothing there.
  testsupport::WriteFileBytes(path, {9, 9});
  auto run = prepare(movie(video(withoutSound_), platform::URL::fileURL(path)), 3);
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::tuple<Old*, Image, Image, platform::ErrorPtr>> answer;
  run->exporter->stitchFirstFrameForVideo([&](Old* exporter, Image thumbnail, Image frame, platform::ErrorPtr error) {
    std::lock_guard lock(mutex);
    answer.emplace(exporter, thumbnail, frame, error);
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  // The callback may come from another thread, so the answer is filled and read under the lock,
  // and the wait gives up after 60 seconds.
  ASSERT_TRUE(changed.wait_for(lock, 60s, [&] { return answer.has_value(); }));
  const auto& [exporter, thumbnail, frame, error] = *answer;
  EXPECT_EQ(exporter, run->exporter.get());
  EXPECT_FALSE(error);
  EXPECT_TRUE(thumbnail);
  EXPECT_TRUE(frame);
  // The source has three frames to give, but the preview stitches the first one only.
  EXPECT_EQ(run->renderer->passes, 1);
  EXPECT_EQ(testsupport::ReadFileBytes(path), (std::vector<uint8_t>{9, 9}));
}

TEST_F(ZVSphericalStitcherExporterOldTest, APhotoWhoseDirectorTrackLastsNoTimeIsRefusedAtStart) {
  auto run = prepare(Old::initWithSphericalAssetProvider(photo(directorTrack(0, std::nullopt, "empty.stimm")), out("none.mov")));
  // Having a track makes this a movie export even though the track lasts no time, so there would
  // be no frames to write.
  EXPECT_FALSE(run->exporter->run().outputPhoto());
  run->exporter->startStitchingWithProgressHandler(run->reports.handler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end && end->error);
  EXPECT_EQ(end->error->code(), 789);
  // The refusal comes before any stitching, and no file is created.
  EXPECT_EQ(run->renderer->passes, 0);
  EXPECT_FALSE(std::filesystem::exists(folder / "none.mov"));
}

// ---- The start and the renderer's readiness.

TEST_F(ZVSphericalStitcherExporterOldTest, TheRunStartsOnceWhetherTheRendererIsReadyBeforeDuringOrAfterTheStart) {
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    // The renderer is left unannounced here so that the thread below can announce it around the
    // moment of the start. Forty rounds let the two fall in different orders.
    auto run = prepare(movie(video(withoutSound_), out("race.mov")), 2, false);
    std::atomic<bool> go{false};
    std::thread renderer([&] {
      while (!go) std::this_thread::yield();
      run->exporter->readyForPixelBuffers();
      // The repeated announcement must not start the run a second time.
      run->exporter->readyForPixelBuffers();
    });
    go = true;
    run->exporter->startStitchingWithProgressHandler(run->reports.handler());
    // The join comes before the assertions, because leaving the test with a joinable thread would
    // terminate the whole process.
    renderer.join();
    const auto end = run->reports.end();
    ASSERT_TRUE(end);
    ASSERT_FALSE(end->error) << end->error->localizedDescription();
    EXPECT_EQ(end->frame, 2);
    // The first frame was asked for once, and only once the renderer could take it.
    EXPECT_EQ(run->reader->firstRequests, 1);
    EXPECT_TRUE(run->reader->readyAtFirstRequest);
  }
}

// ---- The older renderer itself.

TEST_F(ZVSphericalStitcherExporterOldTest, TheOlderRendererStitchesAMovieAndAStillThroughTheExporter) {
  legacytest::ensureShaders();
  auto exporter = movie(video(withoutSound_), out("real.mov"));
  Reports reports;
  exporter->startStitchingWithProgressHandler(reports.handler());
  auto end = reports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  // The whole 2 s movie at 30 fps, read from the file itself rather than from a script.
  EXPECT_EQ(end->frame, 60);
  const auto probed = probePackets(folder / "real.mov", "v");
  ASSERT_TRUE(probed.contains("packets"));
  EXPECT_EQ(probed["packets"].size(), 60u);
  EXPECT_TRUE(sphericalMapping(probed));
  // The run's end lets the renderer go.
  EXPECT_FALSE(exporter->renderer());

  // The same path for a photo, with its own reports so that the movie's finished report cannot be
  // mistaken for this one.
  auto still = Old::initWithSphericalAssetProvider(photo(), out("real.jpg"));
  Reports stillReports;
  still->startStitchingWithProgressHandler(stillReports.handler());
  end = stillReports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  EXPECT_EQ(end->url, out("real.jpg"));
  EXPECT_TRUE(end->thumbnail);
  EXPECT_GT(std::filesystem::file_size(folder / "real.jpg"), 0u);
}

}  // namespace
