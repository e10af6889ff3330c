// The stitcher exporter: the set-up table (modes, aspects, sizes, options), the section arithmetic
// of moments, the frame loop with a scripted reader and a renderer stand-in over the real writer
// (the end of the source, missing frames, pause, progress), the one failure path and what it
// removes, and real movies checked with ffprobe (sound, spherical metadata).

#include "OmniraKit/Export/ZVSphericalStitcherExporter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <thread>
#include <nlohmann/json.hpp>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionSegment.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/Export/StitcherExportTestBed.h"
#include "OmniraKit/Export/ZVSphericalMetadataInjector.h"
#include "OmniraKit/Keyframing/CocoaMoment.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "platform/media/VideoFormatDescription.h"
#include "support/MovieFixtures.h"
#include "support/TestTools.h"

namespace {

using namespace std::chrono_literals;
using platform::Size;
using platform::media::Time;
using platform::media::TimeRange;
using Exporter = ZVSphericalStitcherExporter;

// Six hundred units a second hold the times used here exactly: 0.5 s is 300 and 1.2 s is 720.
Time sec(double s) { return Time::makeWithSeconds(s, 600); }

// Polls a condition the exporter's queues change, for at most 30 s.
bool waitUntil(const std::function<bool()>& condition) {
  // The steady clock keeps the limit independent of changes to the system time. The condition is
  // tried before the deadline is looked at, so one that already holds succeeds at once.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

using stitchertest::probePackets;

// Every report an export makes, in order.
struct Report {
  // One record serves both handler kinds, and the field a kind does not supply keeps a marker:
  // `total` stays 0 from the progress handler and `progress` is -1 from the counting one.
  int32_t frame = 0;
  double progress = 0;
  int32_t total = 0;
  // Absent when the export failed, and also for a thumbnail-only run, which has no output.
  std::optional<platform::URL> url;
  ZVSphericalUtilities::Image thumbnail;
  bool finished = false;
  platform::ErrorPtr error;
};

struct Reports {
  // Guards `all`: the exporter's threads add to it while the test's thread waits or reads.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Report> all;

  void add(Report report) {
    std::lock_guard lock(mutex);
    all.push_back(std::move(report));
    changed.notify_all();
  }
  // The handler captures this object's address, so the object must stay where it is and outlive
  // the exporter's last call. `LoopRun` cancels its exporter before its reports go for that
  // reason.
  Exporter::ProgressHandler progressHandler() {
    return [this](Exporter*, int32_t frame, double progress, std::optional<platform::URL> url,
                  ZVSphericalUtilities::Image thumbnail, bool finished, platform::ErrorPtr error) {
      add(Report{frame, progress, 0, std::move(url), std::move(thumbnail), finished, std::move(error)});
    };
  }
  // Stores -1 as progress, so a report that came through this handler cannot be mistaken for one
  // with real progress.
  Exporter::CountingProgressHandler countingHandler() {
    return [this](Exporter*, int32_t frame, int32_t total, std::optional<platform::URL> url,
                  ZVSphericalUtilities::Image thumbnail, bool finished, platform::ErrorPtr error) {
      add(Report{frame, -1, total, std::move(url), std::move(thumbnail), finished, std::move(error)});
    };
  }
  // The final report, once it came (bounded wait: the work runs on other threads).
  std::optional<Report> end() {
    std::unique_lock lock(mutex);
    // The predicate looks through the stored reports, so an end that arrived before the wait began
    // is found as well.
    const bool came = changed.wait_for(lock, 60s, [&] {
      for (const auto& r : all)
        if (r.finished) return true;
      return false;
    });
    if (!came) return std::nullopt;
    // Gives the first finished report, by copy. Tests that need there to be no second one ask
    // `finishedCount`.
    for (const auto& r : all)
      if (r.finished) return r;
    return std::nullopt;
  }
  // The count at this moment, without waiting; a test calls it after `end()` to show that the end
  // was told once, or during a pause to show that it was not told yet.
  size_t finishedCount() {
    std::lock_guard lock(mutex);
    size_t n = 0;
    for (const auto& r : all) n += r.finished ? 1 : 0;
    return n;
  }
  // A copy, so a test can loop over the reports without holding the lock while more may come in.
  std::vector<Report> snapshot() {
    std::lock_guard lock(mutex);
    return all;
  }
};

// A stand-in for the renderer: takes the slot, fills a buffer of the exporter's destination with
// a grey level and hands it back at once, or hands back the error it is told to.
struct FakeRenderer : std::enable_shared_from_this<FakeRenderer> {
  // Guards the counters, the recorded views and the error, which the exporter's threads and the
  // test both touch.
  std::mutex mutex;
  // Counts the passes that were taken, from 1; a refused try does not add to it.
  int passes = 0;
  // One view for each pass taken, in order, so index 0 belongs to pass 1.
  std::vector<ZVRendererPunchData> punches;
  platform::ErrorPtr handBackError;  // from this pass on, no buffer
  std::function<void(int pass)> duringPass;
  // The pass's own hand-back, in place of the grey buffer, when it returns true.
  std::function<bool(int pass)> handsBack;
  // Tries of pass `busyAtPass` refused as the renderer does while its pool is still full.
  int busyAtPass = 0, busyTries = 0, refused = 0;

  void attach(const std::shared_ptr<Exporter>& exporter) {
    // The exporter stores the closure made below. A strong pointer in it would make the exporter
    // own itself and never be freed, so it holds a weak one and gives up when the exporter is
    // gone.
    std::weak_ptr<Exporter> weak = exporter;
    // The exporter may outlive the test on one of its threads: the stand-in lives as long.
    exporter->setRenderPass([keep = shared_from_this(), this, weak](const ZVRendererPunch& punch) -> platform::ErrorPtr {
      const auto self = weak.lock();
      if (!self) return nullptr;
      int pass;
      platform::ErrorPtr error;
      {
        std::lock_guard lock(mutex);
        // `passes + 1` is the pass about to run. With `busyAtPass` 3 and `busyTries` 3, three
        // tries are refused and the fourth is taken as pass 3. The default of 0 never matches, as
        // the first pass is 1.
        if (passes + 1 == busyAtPass && refused < busyTries) {
          ++refused;
          // The refusal is returned and not handed to the destination, and it comes before the
          // pass is counted or its view recorded, so a retry leaves no trace in either.
          return platform::Error::make(std::string(kZVRendererStateManagerErrorDomain), 3);
        }
        pass = ++passes;
        punches.push_back(punch.punchData());
        // Copied before the hooks run, so an error that a hook sets during pass 4 takes effect
        // from pass 5.
        error = handBackError;
      }
      // Takes the waiting frame, if there is one, before the hooks and before the outcome is
      // chosen, so a pass that fails has consumed its frame too.
      if (self->hasNewPixelBuffer()) self->getCurrentFrameData();
      // Called with the mutex released: a hook may lock it to change `handBackError`, and locking
      // it twice on one thread would not work.
      if (duringPass) duringPass(pass);
      // A hook that returns true has dealt with the destination itself. Going on would hand back a
      // second buffer for the same pass.
      if (handsBack && handsBack(pass)) return nullptr;
      if (error) {
        // The error goes through the destination, while the pass itself reports success: this is a
        // failure found after the pass was accepted, unlike the refusal above.
        self->destination()->doneWithPixelBuffer(nullptr, error);
        return nullptr;
      }
      auto buffer = self->destination()->createPixelBuffer();
      // The level runs from 40 to 139 and so fits a byte: pass 1 gives 41, pass 99 gives 139 and
      // pass 100 is back at 40. Neighbouring frames differ.
      if (buffer) std::memset(buffer->baseAddress(), 40 + (pass % 100), buffer->dataSize());
      self->destination()->doneWithPixelBuffer(buffer, nullptr);
      return nullptr;
    });
  }
};

// A scripted reader: `frames` frames one per request, numbered from 1, then the end. The end
// can report a higher last frame number (frames the reader counted but never delivered), or a
// request can answer with buffers missing.
struct FakeReader : std::enable_shared_from_this<FakeReader> {
  // How many frames are delivered before the end is reported.
  int frames = 0;
  int reportedLastFrame = 0;  // 0: the frames delivered
  // Counted from 1, with 0 for none. At 3, two frames have been delivered and the third request is
  // the one left without a picture.
  int missingAt = 0;          // a request answered with nothing, not finished
  // For a pair of tracks, which side of the request at `missingAt` is empty; a side left false
  // still gets its sample.
  bool pairMissingFirst = false, pairMissingSecond = false;
  float frameRate = 30;
  Size size{64, 32};
  // Atomic because the test reads it while the reader's queue counts.
  std::atomic<int> sent{0};
  // A serial queue answers the requests one at a time and in order, which lets the script count
  // them without a lock.
  platform::DispatchQueuePtr queue = platform::DispatchQueue::createSerial("fake.reader");

  // `index` is counted from 0, one less than the frame number given to the exporter.
  platform::media::SampleBufferPtr sample(int index) const { return stitchertest::sampleBuffer(index, size, frameRate); }

  void attach(const std::shared_ptr<Exporter>& exporter) {
    std::weak_ptr<Exporter> weak = exporter;
    // The closure keeps the reader alive and refers to the exporter weakly, since the exporter is
    // what stores the closure.
    exporter->setFrameRequest([keep = shared_from_this(), this, weak](bool) {
      // The answer comes from the reader's own queue and not from inside the request, as it would
      // from a reader that decodes elsewhere.
      queue->async([keep, this, weak] {
        const auto self = weak.lock();
        if (!self) return;
        // The exporter has installed a block for one track or for two, and the one that is set
        // tells the reader how to answer.
        const bool pair = static_cast<bool>(self->progressBlock() || self->dualTrackProgressBlock());
        const auto& pairBlock = self->progressBlock() ? self->progressBlock() : self->dualTrackProgressBlock();
        // `sent` is not advanced here, so the frame that went missing is not counted as delivered.
        if (missingAt != 0 && sent + 1 == missingAt) {
          if (pair) {
            // `finished` is false, which is what makes the empty side a fault in the middle of the
            // movie and not its end.
            pairBlock(pairMissingFirst ? nullptr : sample(sent), pairMissingSecond ? nullptr : sample(sent), false);
          } else {
            self->singleProgressBlock()(nullptr, false);
          }
          return;
        }
        if (sent < frames) {
          // Takes the old value as the sample's index and leaves the frame number in `sent`: the
          // first frame has index 0 and number 1.
          const int index = sent++;
          // The frame number is reported before the sample is handed over, so it is already
          // current when the exporter's block runs.
          self->updateForCurrentFrame(sent);
          if (pair) pairBlock(sample(index), sample(index), false);
          else self->singleProgressBlock()(sample(index), false);
          return;
        }
        // Raises the last frame number without delivering anything: 6 frames with a reported 9
        // leave three the exporter never receives.
        if (reportedLastFrame) self->updateForCurrentFrame(reportedLastFrame);
        // `sent` stays at `frames`, so a further request would be answered with the end again.
        if (pair) pairBlock(nullptr, nullptr, true);
        else self->singleProgressBlock()(nullptr, true);
      });
    });
  }
};

class ZVSphericalStitcherExporterTest : public stitchertest::StitcherExportTest<Exporter> {};

// The whole export of `exporter` with the stand-in renderer and its own reader: the end report.
std::optional<Report> runWithStandIn(const std::shared_ptr<Exporter>& exporter, Reports& reports) {
  // The local pointer may go when this function returns, as the closure stored in the exporter
  // keeps the renderer alive. `reports` is held by address and must outlive the export.
  auto renderer = std::make_shared<FakeRenderer>();
  renderer->attach(exporter);
  exporter->startStitchingWithProgressHandler(reports.progressHandler());
  return reports.end();
}

// ---- Set-up.

TEST_F(ZVSphericalStitcherExporterTest, TheSevenModesFollowTheProviderTheDirectorTrackAndTheState) {
  // The same two-second state is given to a video and to a photo; the source decides whether it
  // makes a keyframed movie or a still.
  const auto state = keyframingState(0, 2);
  struct Case {
    const char* name;
    std::shared_ptr<Exporter> exporter;
    bool photo;
    uint64_t projection;
  };
  // The number is of views, and a segment lies between two of them: three views make two segments,
  // and a single view makes no movement and so a still.
  const auto twoSegments = directorTrack(3, std::nullopt, "two.stimm");
  const auto oneSegment = directorTrack(1, std::nullopt, "one.stimm");
  const std::vector<Case> cases = {
      {"spherical video", Exporter::initWithSphericalAssetProvider(video(withSound_), out("a.mov")), false, 1},
      {"keyframed video", Exporter::initWithSphericalAssetProvider(video(withSound_), out("b.mov"), {}, state), false, 0},
      {"director-track video", Exporter::initWithSphericalAssetProvider(video(withSound_, twoSegments), out("c.mov")), false, 0},
      {"spherical photo", Exporter::initWithSphericalAssetProvider(photo(), out("d.jpg")), true, 1},
      {"keyframed still", Exporter::initWithSphericalAssetProvider(photo(), out("e.jpg"), {}, state), true, 0},
      {"director-track still", Exporter::initWithSphericalAssetProvider(photo(oneSegment), out("f.jpg")), true, 0},
      {"Framora video from a photo", Exporter::initWithSphericalAssetProvider(photo(twoSegments), out("g.mov")), false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.exporter->outputPhoto(), c.photo);
    EXPECT_EQ(c.exporter->outputProjection(), c.projection);
    // Compares two truth values: the punch size is empty exactly where the whole sphere goes out,
    // projection 1, and set in the reframed modes, projection 0.
    EXPECT_EQ(c.exporter->punchTextureSize() == Size{}, c.projection == 1);
  }
  // The movie from a photo runs at 60 frames per second over the track's length (1 s: 60 frames).
  EXPECT_EQ(cases[6].exporter->frameRate(), 60.0f);
  EXPECT_EQ(cases[6].exporter->totalFrames(), 60);
  // Without options: rolling-shutter indices and motion blur on, thumbnail mode off.
  EXPECT_TRUE(cases[0].exporter->useERSMode());
  // Checked on the plain video, the first row, which was created without options.
  EXPECT_TRUE(cases[0].exporter->motionBlurEnabled());
  EXPECT_FALSE(cases[0].exporter->thumbnailStitchMode());
}

TEST_F(ZVSphericalStitcherExporterTest, KeyframingAspectNumbersGiveTheCodeAndThePortraitFlag) {
  // Columns are the number in the track, the aspect code and the portrait flag. Number 4 has no
  // upright partner, and 7, which is outside the known numbers, falls back to code 3 in landscape.
  const std::vector<std::tuple<uint64_t, uint64_t, bool>> table = {
      {0, 3, false}, {1, 3, true}, {2, 2, false}, {3, 2, true}, {4, 1, false}, {5, 5, false}, {6, 5, true}, {7, 3, false}};
  for (const auto& [number, code, portrait] : table) {
    SCOPED_TRACE(number);
    // Each number gets a track file of its own name, so no row reads the aspect written for
    // another.
    const auto track = directorTrack(3, number, "aspect" + std::to_string(number) + ".stimm");
    const auto exporter = Exporter::initWithSphericalAssetProvider(video(withSound_, track), out("x.mov"));
    EXPECT_EQ(exporter->writerAspectRatio(), code);
    EXPECT_EQ(exporter->writerInPortrait(), portrait);
  }
}

TEST_F(ZVSphericalStitcherExporterTest, TheSizeOptionIsTurnedUprightOnlyForAPortraitExport) {
  // An upright size, taller than wide, so that exchanging the sides can be seen.
  const platform::Value size = platform::Value::dictionary({{"width", 1080}, {"height", 1920}});
  const platform::Value options = platform::Value::dictionary({{kZVSphericalStitcherExporterVideoExportSizeKey, size}});
  const auto portrait = Exporter::initWithSphericalAssetProvider(video(withSound_), out("p.mov"), options,
                                                                 keyframingState(0, 2, KeyframingAspectRatio{3, true}));
  EXPECT_TRUE(portrait->writerInPortrait());
  // A portrait movie is written lying on its side, so 1080 × 1920 becomes a writer size of 1920 ×
  // 1080.
  EXPECT_EQ(portrait->writerOutputSize(), (Size{1920, 1080}));
  const auto landscape = Exporter::initWithSphericalAssetProvider(video(withSound_), out("l.mov"), options,
                                                                  keyframingState(0, 2, KeyframingAspectRatio{3, false}));
  // For a landscape export the size is taken as given, even though it is taller than wide.
  EXPECT_EQ(landscape->writerOutputSize(), (Size{1080, 1920}));
}

TEST_F(ZVSphericalStitcherExporterTest, TheThumbnailOptionWorksOnlyForAPhotoWithoutOutputURL) {
  const platform::Value options = platform::Value::dictionary({{kZVSphericalStitcherExporterThumbnailStitchModeKey, true}});
  // The one combination that meets both conditions. Each of the next two breaks one of them: the
  // first has an output URL, the second is a video.
  EXPECT_TRUE(Exporter::initWithSphericalAssetProvider(photo(), std::nullopt, options)->thumbnailStitchMode());
  EXPECT_FALSE(Exporter::initWithSphericalAssetProvider(photo(), out("t.jpg"), options)->thumbnailStitchMode());
  EXPECT_FALSE(Exporter::initWithSphericalAssetProvider(video(withSound_), std::nullopt, options)->thumbnailStitchMode());
}

// ---- Sections of moments.

TEST(ZVSphericalStitcherExporterSections, PlayingSectionsAndHeldTimeOfMoments) {
  // A row holds the moments as start and length, the range's start and end, whether the last frame
  // is held to the end, the playing sections as start and length counted from the range's start,
  // and the seconds held. From 5 to 12 with moments 4 to 6 and 8 to 9, a second is held, 6 to 8
  // plays at 1, another second is held and 9 to 12 plays at 4.
  stitchertest::expectSections<Exporter>({
      {"one moment inside", {{4, 2}}, 0, 10, false, {{0, 4}, {6, 4}}, 2},
      {"start inside the moment", {{4, 2}}, 5, 10, false, {{1, 4}}, 1},
      {"two moments, start inside the first", {{4, 2}, {8, 1}}, 5, 12, false, {{1, 2}, {4, 3}}, 2},
      {"no moment in the range", {{20, 2}}, 0, 10, false, {}, 0},
      {"the end inside a moment holds the tail", {{8, 4}}, 0, 10, true, {{0, 8}}, 2},
  });
  // Null in place of a list of moments gives no sections at all.
  EXPECT_FALSE(Exporter::timeShiftRangesFromMoments(nullptr, sec(0), sec(10)));
  // Whole frames to the nearest: 2 s at 30 fps and 1 s at 60 fps (single-precision floors gave 59).
  EXPECT_EQ(Exporter::framesInSeconds(2.0, 30), 60);
  // The single-precision rate can put the product just below a whole number, so rounding down
  // would lose a frame.
  EXPECT_EQ(Exporter::framesInSeconds(1.0, 60), 60);
  // 29.97 frames in a second round up to 30.
  EXPECT_EQ(Exporter::framesInSeconds(1.0, 29.97f), 30);
  // No time gives no frames, with no minimum of one.
  EXPECT_EQ(Exporter::framesInSeconds(0, 30), 0);
}

TEST_F(ZVSphericalStitcherExporterTest, AMomentInTheRangeTimeRemapsTheExportAndATrimEndInsideOneReadsASecondMore) {
  // 0–2 s with a moment at 0.5 s lasting 1 s: 30 frames added at 30 fps, sections (0, 0.5), (1.5, 0.5).
  const auto exporter = Exporter::initWithSphericalAssetProvider(video(withSound_), out("m.mov"), {},
                                                                 keyframingState(0, 2, {}, {{0.5, 1}}));
  // The checks below read values derived from the player's moments, so its absence has to stop the
  // test here.
  ASSERT_TRUE(exporter->keyframingPlayer());
  // One second held at 30 frames per second.
  EXPECT_EQ(exporter->exportShiftedFrames(), 30);
  ASSERT_TRUE(exporter->timeShiftRanges());
  // One section on each side of the moment: 0 to 0.5 s, and 1.5 s to 2 s of the output.
  ASSERT_EQ(exporter->timeShiftRanges()->size(), 2u);
  EXPECT_TRUE(exporter->freezeFrameInExport());
  // The step is the single-precision 1/30 in nanoseconds, truncated.
  EXPECT_EQ(exporter->videoPresentationStep(), Time::make(33333335, 1000000000));

  // The same source without sound: remapped picture, no sections for a sound step.
  const auto silent = Exporter::initWithSphericalAssetProvider(video(withoutSound_), out("s.mov"), {},
                                                               keyframingState(0, 2, {}, {{0.5, 1}}));
  // The held frames belong to the picture, so their number does not depend on sound.
  EXPECT_EQ(silent->exportShiftedFrames(), 30);
  // These sections exist to place the sound, so a silent source has none even though its picture
  // is remapped.
  EXPECT_FALSE(silent->timeShiftRanges());

  // A trim end at 1.2 s, inside the moment: the held frame repeats to the end, and the media read
  // runs a second past the held media time (0.5 s).
  auto player = KeyframingPlayer::initWithStateData(keyframingState(0, 2, {}, {{0.5, 1}}));
  ASSERT_TRUE(player);
  // The flag says which end of the trim is moved: true for the start, false for the end.
  player->trimTimeUpdated(sec(0), true);
  player->trimTimeUpdated(sec(1.2), false);
  // The trim travels to the exporter inside the state data, so the exporter has to restore it from
  // there.
  const auto trimmedState = player->getCurrentStateData();
  ASSERT_TRUE(trimmedState);
  const auto trimmed = Exporter::initWithSphericalAssetProvider(video(withSound_), out("t.mov"), {}, *trimmedState);
  ASSERT_TRUE(trimmed->keyframingPlayer() && trimmed->keyframingPlayer()->validTrimRange());
  // The output stops at 1.2 s while the moment lasts until 1.5 s, so no new picture comes after
  // the held one.
  EXPECT_TRUE(trimmed->repeatLastFrame());
  // The media stands still at 0.5 s during the moment, and one more second is read: 0.5 + 1 = 1.5
  // s.
  EXPECT_NEAR(trimmed->additionalClipTimeRange().duration.seconds(), 1.5, 1e-3);
  // The output is 0.5 s of movement and 0.7 s of the held frame.
  EXPECT_NEAR(trimmed->exportDuration().seconds(), 1.2, 1e-3);
}

// ---- The loop, with a scripted reader.

struct LoopRun {
  // Owned here and set by `startLoop`; it can be null until then, so the destructor checks it.
  std::shared_ptr<Exporter> exporter;
  // Made with `make_shared` because `attach` calls `shared_from_this`, which needs an object
  // already owned by a shared pointer. The same holds for the renderer.
  std::shared_ptr<FakeReader> reader = std::make_shared<FakeReader>();
  std::shared_ptr<FakeRenderer> renderer = std::make_shared<FakeRenderer>();
  Reports reports;
  // The handlers write into `reports`: nothing may call them once the run is gone.
  ~LoopRun() {
    // The destructor's body runs before the members are destroyed, so `reports` is still there
    // while the cancel is carried out.
    if (exporter) exporter->cancel();
  }
};

// Connects the parts but leaves starting to the caller, so a test can still set hooks, faults or a
// temporary directory first. The run lives on the heap because the handlers keep the address of
// its `reports`, which must not move.
std::unique_ptr<LoopRun> startLoop(std::shared_ptr<Exporter> exporter, int frames) {
  auto run = std::make_unique<LoopRun>();
  run->exporter = std::move(exporter);
  run->reader->frames = frames;
  // The samples are made in the size the writer works with, so this must follow the creation of
  // the exporter.
  run->reader->size = run->exporter->writerPixelBufferSize();
  run->renderer->attach(run->exporter);
  run->reader->attach(run->exporter);
  return run;
}

struct ThumbnailDelegate : ZVSphericalStitcherExporterDelegate {
  // Atomic because the exporter may call from its own threads while the test reads.
  std::atomic<int> calls{0};
  std::optional<platform::URL> url;
  void thumbnailAvailable(const ZVSphericalUtilities::Image& thumbnail, const platform::URL& exportURL) override {
    // The URL is recorded only along with a real thumbnail, so a check of the URL also shows that
    // the picture was there.
    if (thumbnail) url = exportURL;
    ++calls;
  }
};

TEST_F(ZVSphericalStitcherExporterTest, APlainExportFinishesAtTheLastFrameWithSphericalMetadata) {
  auto run = startLoop(movie(video(withoutSound_), out("plain.mov")), 12);
  const auto delegate = std::make_shared<ThumbnailDelegate>();
  // Set before the start, because the delegate is told with the first frame.
  run->exporter->setExporterDelegate(delegate);
  run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  // The number of frames written, the same as the script delivered.
  EXPECT_EQ(end->frame, 12);
  EXPECT_EQ(end->progress, 1.0);
  EXPECT_TRUE(end->thumbnail);
  // The delegate hears of the thumbnail once, with the first frame.
  EXPECT_EQ(delegate->calls, 1);
  // Also shows that the thumbnail was not null, since the delegate keeps the URL in that case
  // alone.
  EXPECT_EQ(delegate->url, out("plain.mov"));
  // Progress stays at most 0.99 until the last append.
  for (const auto& r : run->reports.snapshot()) {
    // The value 1.0 is kept for the end, so a listener cannot take a frame before the last for a
    // finished movie.
    if (!r.finished && r.frame < 12) EXPECT_LE(r.progress, 0.99);
  }
  const auto probed = probePackets(folder / "plain.mov", "v");
  ASSERT_TRUE(probed.contains("packets"));
  // One video packet for each picture: none was dropped or written twice on the way to the file.
  EXPECT_EQ(probed["packets"].size(), 12u);
  const auto& side = probed["streams"][0]["side_data_list"];
  bool spherical = false;
  // The side data is a list of entries of different types, so all are looked through for the
  // spherical one.
  for (const auto& entry : side) spherical = spherical || entry.value("side_data_type", "") == "Spherical Mapping";
  EXPECT_TRUE(spherical) << probed["streams"][0].dump();
}

TEST_F(ZVSphericalStitcherExporterTest, APlainExportShortOfTheReadersLastFrameFailsWith323AndRemovesItsMovie) {
  // Six frames are delivered and the reader then claims nine, so the movie ends three short.
  auto run = startLoop(movie(video(withoutSound_), out("short.mov")), 6);
  run->reader->reportedLastFrame = 9;
  run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end && end->error);
  EXPECT_EQ(end->error->code(), 323);
  // Counts what was written, six, and not the nine the reader reported.
  EXPECT_EQ(end->frame, 6);
  EXPECT_FALSE(end->url);
  // The six frames had already gone into a movie at this path; a failed export takes it away.
  EXPECT_FALSE(std::filesystem::exists(folder / "short.mov"));
  EXPECT_EQ(run->reports.finishedCount(), 1u);
}

TEST_F(ZVSphericalStitcherExporterTest, AMissingBufferBeforeTheEndFailsWith115NamingWhatIsMissing) {
  // `buffers` decides whether the exporter listens for one picture or a pair, and `projection`
  // whether the pair is called front and back or top and bottom.
  struct Case {
    int buffers;
    int64_t projection;
    bool missingFirst, missingSecond;
    const char* description;
  };
  const std::vector<Case> cases = {
      {1, 4, false, false, "No outputStitchedVideo."},
      {2, 3, true, false, "No outputFrontVideo."},
      {2, 3, false, true, "No outputBackVideo."},
      {2, 3, true, true, "No outputFrontVideo and outputBackVideo."},
      {2, 6, true, false, "No outputTopVideo."},
      {2, 6, false, true, "No outputBottomVideo."},
      {2, 6, true, true, "No outputTopVideo and outputBottomVideo."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    auto provider = video(withoutSound_);
    // Count and projection have to be set before `movie` creates the exporter from this provider.
    provider->setNumberOfPixelBuffers(c.buffers);
    provider->setAssetProjection(c.projection);
    auto run = startLoop(movie(provider, out("missing.mov")), 5);
    // The third request is left without its picture, so two frames are in the movie when the
    // export fails.
    run->reader->missingAt = 3;
    run->reader->pairMissingFirst = c.missingFirst;
    run->reader->pairMissingSecond = c.missingSecond;
    // Uses the counting handler, so this table also covers the failure report on that path.
    run->exporter->startStitchingWithCompletionHandler(run->reports.countingHandler());
    const auto end = run->reports.end();
    ASSERT_TRUE(end && end->error);
    EXPECT_EQ(end->error->code(), 115);
    EXPECT_EQ(end->error->localizedDescription(), c.description);
    // Frames 1 and 2 were written; the incomplete request is not counted.
    EXPECT_EQ(end->frame, 2);
  }
}

TEST_F(ZVSphericalStitcherExporterTest, ARendererThatHandsBackAnErrorFailsTheExportWithIt) {
  auto run = startLoop(movie(video(withoutSound_), out("broken.mov")), 10);
  // The hook is stored in the renderer itself, so a strong pointer in it would keep the renderer
  // alive for ever.
  std::weak_ptr<FakeRenderer> renderer = run->renderer;
  run->renderer->duringPass = [renderer](int pass) {
    if (pass != 4) return;
    const auto self = renderer.lock();
    // Possible because the renderer calls this hook with its mutex released.
    std::lock_guard lock(self->mutex);
    // Pass 4 has already taken its copy of the error, which was null, so it still hands back a
    // picture.
    self->handBackError = platform::Error::make("ZVRendererStepRender", 4);
  };
  run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end && end->error);
  // The renderer's own error reaches the handler and is not replaced by one of the exporter's.
  EXPECT_EQ(end->error->domain(), "ZVRendererStepRender");
  // The fifth pass is the first to hand back no buffer: four frames went into the movie.
  EXPECT_EQ(end->frame, 4);
  EXPECT_FALSE(std::filesystem::exists(folder / "broken.mov"));
}

TEST_F(ZVSphericalStitcherExporterTest, AFailedAppendFailsTheExportWithTheWritersErrorAndIsNotCounted) {
  auto run = startLoop(movie(video(withoutSound_), out("refused.mov")), 8);
  // The exporter keeps the renderer through its render pass and the renderer keeps the hook. A
  // strong pointer here would close that circle.
  std::weak_ptr<Exporter> weak = run->exporter;
  // The third pass hands back a picture the writer cannot take (not BGRA).
  run->renderer->handsBack = [weak](int pass) {
    const auto exporter = weak.lock();
    if (!exporter || pass != 3) return false;
    platform::media::PixelBufferAttributes attributes;
    attributes.pixelFormatType = platform::media::kPixelFormatType422YpCbCr8;
    // Width and height are the right ones, so the pixel format alone is what the writer refuses.
    attributes.width = static_cast<int32_t>(exporter->writerPixelBufferSize().width);
    attributes.height = static_cast<int32_t>(exporter->writerPixelBufferSize().height);
    // Handed back without an error, so the pass looks successful and the failure arises at the
    // append.
    exporter->destination()->doneWithPixelBuffer(platform::media::PixelBuffer::create(attributes), nullptr);
    return true;
  };
  run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end && end->error);
  EXPECT_EQ(end->error->domain(), kZVVideoWriterErrorDomain);
  EXPECT_EQ(end->error->code(), 114);
  EXPECT_EQ(end->frame, 2);
  // The refused third picture is left out of the exporter's own count as well as of the report.
  EXPECT_EQ(run->exporter->numFramesWritten(), 2);
  EXPECT_FALSE(end->url);
  EXPECT_EQ(run->reports.finishedCount(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder / "refused.mov"));
}

TEST_F(ZVSphericalStitcherExporterTest, ABufferTheWritersInputIsNotReadyForStaysParkedAndIsCountedOnceWritten) {
  auto run = startLoop(movie(video(withoutSound_), out("parked.mov")), 5);
  std::weak_ptr<Exporter> weak = run->exporter;
  // Optional, so that a hook that never ran can be told from one that read a count of zero.
  std::optional<int32_t> writtenWhileNotReady;
  // The first picture is handed back before the writer's input has started, and the writer is
  // asked for it at once: nothing may be appended or counted until the input is ready.
  run->renderer->handsBack = [weak, &writtenWhileNotReady](int pass) {
    const auto exporter = weak.lock();
    if (!exporter || pass != 1) return false;
    platform::media::PixelBufferPtr buffer;
    ZVSphericalUtilities::setupPixelBuffer(&buffer, exporter->writerPixelBufferSize());
    exporter->destination()->doneWithPixelBuffer(buffer, nullptr);
    // Asks by hand for what the writer's input would ask for later, at a moment when the input
    // cannot take anything.
    exporter->readyForMedia();
    // Read right after the request, before the writer is started below.
    writtenWhileNotReady = exporter->numFramesWritten();
    // Asking for a buffer starts the writer, whose requests then take the parked one.
    exporter->destination()->createPixelBuffer();
    return true;
  };
  run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  // Fails also when the optional is empty, that is, when the hook was never reached.
  EXPECT_EQ(writtenWhileNotReady, 0);
  EXPECT_EQ(end->frame, 5);
  const auto probed = probePackets(folder / "parked.mov", "v");
  ASSERT_TRUE(probed.contains("packets"));
  // Five packets for five frames: the parked picture was neither lost nor appended a second time.
  EXPECT_EQ(probed["packets"].size(), 5u);
}

TEST_F(ZVSphericalStitcherExporterTest, APassRefusedForAFullPoolIsTriedAgainAndTheFrameGoesIn) {
  auto run = startLoop(movie(video(withoutSound_), out("busy.mov")), 6);
  // Frames 1 and 2 go through, so the refusals come in a running loop and not at its start.
  run->renderer->busyAtPass = 3;
  run->renderer->busyTries = 3;
  run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  EXPECT_EQ(end->frame, 6);
  // The renderer's numbers are read under its own lock, since its passes ran on other threads.
  std::lock_guard lock(run->renderer->mutex);
  // All three refusals were used up, so the export really did go through the retry.
  EXPECT_EQ(run->renderer->refused, 3);
  // The refused pass ran once when it was taken: one pass and one view per frame.
  EXPECT_EQ(run->renderer->passes, 6);
  EXPECT_EQ(run->renderer->punches.size(), 6u);
  const auto probed = probePackets(folder / "busy.mov", "v");
  ASSERT_TRUE(probed.contains("packets"));
  EXPECT_EQ(probed["packets"].size(), 6u);
}

TEST_F(ZVSphericalStitcherExporterTest, ARemappedMovieWhoseSourceLostItsSoundAfterSetUpFailsWith215) {
  // The source had sound when the export was set up; by the sound step its file has none.
  const auto source = folder / "fading.mp4";
  // A copy, because the file is overwritten below and the fixture's movie is shared with other
  // tests.
  std::filesystem::copy_file(withSound_, source);
  const auto provider = video(source);
  auto run = startLoop(movie(provider, out("lost.mov"), keyframingState(0, 2, {}, {{0.5, 1}})), 60);
  // Puts the intermediate movie into the test's folder, where the loop at the end can look for
  // leftovers. It has to be set before the start.
  run->exporter->setTemporaryDirectory(folder.path());
  // Shows that the sound step was planned while the source still had its track; without sections
  // the step would not be reached.
  ASSERT_TRUE(run->exporter->timeShiftRanges());
  // Swaps the file under the same path, after the exporter has made its plan and before it starts.
  std::filesystem::copy_file(withoutSound_, source, std::filesystem::copy_options::overwrite_existing);
  // Sets the provider up again so that it reads the changed file; the exporter keeps the sections
  // it already has.
  provider->setupAssets(nullptr);
  run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end && end->error);
  EXPECT_EQ(end->error->code(), 215);
  EXPECT_EQ(end->error->localizedDescription(), "No audio track.");
  EXPECT_FALSE(end->url);
  EXPECT_EQ(run->reports.finishedCount(), 1u);
  // Neither the output nor the movie before the sound step is left.
  EXPECT_FALSE(std::filesystem::exists(folder / "lost.mov"));
  EXPECT_FALSE(run->exporter->temporaryMoviePath());
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    // Searching backwards from position 0 can match only at the beginning, so `npos` means that
    // the name does not start with this prefix.
    EXPECT_EQ(entry.path().filename().string().rfind("zvexport-", 0), std::string::npos) << entry.path();
  }
}

TEST_F(ZVSphericalStitcherExporterTest, APauseAskedMidFrameTakesEffectAfterTheAppendAndResumeGoesOn) {
  auto run = startLoop(movie(video(withoutSound_), out("paused.mov")), 8);
  // Weak, since the hook is kept alive by the exporter it refers to.
  std::weak_ptr<Exporter> weak = run->exporter;
  run->renderer->duringPass = [weak](int pass) {
    // Asked in the middle of pass 3, before its picture is handed back, so the exporter has a
    // frame under way when the pause comes.
    if (const auto exporter = weak.lock(); exporter && pass == 3) exporter->pause();
  };
  run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
  // The third frame is appended, then the loop stops (read on the loop's own queue).
  ASSERT_TRUE(waitUntil([&] { return run->exporter->loopStopped(); }));
  EXPECT_EQ(run->exporter->numFramesWritten(), 3);
  // No fourth frame was requested: the loop rests between frames and not with one already in hand.
  EXPECT_EQ(run->reader->sent, 3);
  // A pause is not an end, and nothing has been reported as one.
  EXPECT_EQ(run->reports.finishedCount(), 0u);
  run->exporter->resume();
  const auto end = run->reports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  // All eight frames are there, so the pause neither lost nor repeated one.
  EXPECT_EQ(end->frame, 8);
  // A resume while running does not start a second loop.
  run->exporter->resume();
  // A second loop would report an end of its own.
  EXPECT_EQ(run->reports.finishedCount(), 1u);
}

TEST_F(ZVSphericalStitcherExporterTest, ACancelReportsOnceWith499AndRemovesThePartialMovie) {
  auto run = startLoop(movie(video(withoutSound_), out("cancel.mov")), 50);
  std::weak_ptr<Exporter> weak = run->exporter;
  run->renderer->duringPass = [weak](int pass) {
    const auto exporter = weak.lock();
    if (!exporter || pass != 5) return;
    // Two cancels in a row, in the middle of a pass, must lead to a single report.
    exporter->cancel();
    exporter->cancel();
  };
  run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end && end->error);
  EXPECT_EQ(end->error->code(), kZVSphericalStitcherExporterCancelCode);
  EXPECT_EQ(end->error->localizedDescription(), "User Canceled Export.");
  // Passes 1 to 4 were written; the fifth was still being rendered at the cancel and is not added.
  EXPECT_EQ(end->frame, 4);
  EXPECT_EQ(run->reports.finishedCount(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder / "cancel.mov"));
  // The writer is let go on a cancel, so nothing more can be appended to the removed movie.
  EXPECT_FALSE(run->exporter->writer());
}

TEST_F(ZVSphericalStitcherExporterTest, WithBothHandlersOnlyTheProgressHandlerHearsTheEnd) {
  auto run = startLoop(movie(video(withoutSound_), out("both.mov")), 4);
  Reports counting;
  // The counting handler is stored first; the progress handler's start then runs the export.
  run->exporter->startStitchingWithCompletionHandler(counting.countingHandler());
  run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
  const auto end = run->reports.end();
  ASSERT_TRUE(end);
  // The end went to the progress handler, which `end()` has already seen, so the zero here is not
  // a matter of timing.
  EXPECT_EQ(counting.finishedCount(), 0u);
}

TEST_F(ZVSphericalStitcherExporterTest, ATimeRemappedExportEndsWithinFiveFramesOfItsTotalElseFailsWith322) {
  // 54 frames read and 30 held, then the reader ends, counting frames it never delivered.
  for (const auto& [uncounted, code] : {std::pair{5, 0}, std::pair{6, 322}}) {
    // Names the run by its number of uncounted frames, as both runs share the checks.
    SCOPED_TRACE(uncounted);
    auto run = startLoop(movie(video(withoutSound_), out("held.mov"), keyframingState(0, 2, {}, {{0.5, 1}})), 54);
    // The reader ends at 59 or 60 although 54 were delivered, so the movie is 5 or 6 frames short.
    run->reader->reportedLastFrame = 54 + uncounted;
    run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
    const auto end = run->reports.end();
    ASSERT_TRUE(end);
    // Takes 0 for no error, which lets one table hold the accepted run and the failing one.
    EXPECT_EQ(end->error ? end->error->code() : 0, code);
    // 54 frames read and 30 held make 84 in both runs; the tolerance decides the outcome, not the
    // number written.
    EXPECT_EQ(end->frame, 84);
  }
}

TEST_F(ZVSphericalStitcherExporterTest, EveryMotionBlurSampleOfAPortraitExportIsTurnedOnce) {
  // The same keyframes exported upright and lying: every sample differs by the turn alone.
  std::vector<ZVRendererPunchData> punches[2];
  // Run 0 is landscape and run 1 portrait; the rest of the state is the same, motion blur
  // included.
  for (int portrait = 0; portrait < 2; ++portrait) {
    auto run = startLoop(movie(video(withoutSound_), out("blur.mov"),
                               keyframingState(0, 2, KeyframingAspectRatio{3, portrait == 1}, {}, true)),
                         4);
    run->exporter->startStitchingWithProgressHandler(run->reports.progressHandler());
    const auto end = run->reports.end();
    ASSERT_TRUE(end);
    ASSERT_FALSE(end->error) << end->error->localizedDescription();
    std::lock_guard lock(run->renderer->mutex);
    // Copied, because the run and its renderer go at the end of each round.
    punches[portrait] = run->renderer->punches;
  }
  ASSERT_EQ(punches[0].size(), 4u);
  ASSERT_EQ(punches[1].size(), 4u);
  for (size_t p = 0; p < 4; ++p) {
    const auto& upright = punches[0][p];
    const auto& turned = punches[1][p];
    // More than one sample shows that the blur was on; a single view would leave the claim about
    // samples untested.
    ASSERT_GT(upright.sampleCount, 1);
    ASSERT_EQ(turned.sampleCount, upright.sampleCount);
    for (int i = 0; i < upright.sampleCount; ++i) {
      for (int r = 0; r < 4; ++r) {
        // For an identity view the turned columns are (0, -1, 0, 0) and (1, 0, 0, 0). Turning
        // twice would only negate the original columns, so a sample turned twice does not pass.
        EXPECT_NEAR(turned.cameraRotations[i].columns[0][r], -upright.cameraRotations[i].columns[1][r], 1e-5);
        EXPECT_NEAR(turned.cameraRotations[i].columns[1][r], upright.cameraRotations[i].columns[0][r], 1e-5);
      }
    }
  }
}

TEST_F(ZVSphericalStitcherExporterTest, TheRealRendererStitchesAMovieThroughTheExporter) {
  auto exporter = movie(video(withoutSound_), out("rendered.mov"));
  Reports reports;
  exporter->startStitchingWithProgressHandler(reports.progressHandler());
  const auto end = reports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  // Two seconds of source at 30 frames per second.
  EXPECT_EQ(end->frame, 60);
}

// ---- Stills, previews and what a failure leaves.

TEST_F(ZVSphericalStitcherExporterTest, AFailedStillExportLeavesAFileThatWasAtTheOutputPath) {
  const auto path = folder / "mine.jpg";
  // A file of three known bytes, so that both its removal and its replacement would be noticed.
  testsupport::WriteFileBytes(path, {1, 2, 3});
  auto exporter = Exporter::initWithSphericalAssetProvider(photo(), platform::URL::fileURL(path));
  auto renderer = std::make_shared<FakeRenderer>();
  // Set before the start, so the very first pass hands back no picture and nothing is ready to be
  // written.
  renderer->handBackError = platform::Error::make("ZVRendererStepRender", 4);
  renderer->attach(exporter);
  Reports reports;
  exporter->startStitchingWithProgressHandler(reports.progressHandler());
  const auto end = reports.end();
  ASSERT_TRUE(end && end->error);
  // A still export that fails must leave the path as it was, whereas a failed movie export removes
  // the partial movie it wrote itself.
  EXPECT_EQ(testsupport::ReadFileBytes(path), (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(ZVSphericalStitcherExporterTest, AStillIsWrittenAsASphericalJPEGAndThumbnailModeWritesNothing) {
  auto exporter = Exporter::initWithSphericalAssetProvider(photo(), out("still.jpg"));
  auto renderer = std::make_shared<FakeRenderer>();
  renderer->attach(exporter);
  Reports reports;
  exporter->startStitchingWithProgressHandler(reports.progressHandler());
  auto end = reports.end();
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  EXPECT_EQ(end->progress, 1.0);
  EXPECT_EQ(end->url, out("still.jpg"));
  ASSERT_TRUE(end->thumbnail);
  // The limit is on the longer side, so it holds for wide and tall pictures alike.
  EXPECT_LE(std::max(end->thumbnail->width(), end->thumbnail->height()), 400u);
  EXPECT_TRUE(std::filesystem::exists(folder / "still.jpg"));

  // The option counts only without an output URL, which is why the exporter below gets none.
  const platform::Value options = platform::Value::dictionary({{kZVSphericalStitcherExporterThumbnailStitchModeKey, true}});
  auto thumbnailOnly = Exporter::initWithSphericalAssetProvider(photo(), std::nullopt, options);
  auto other = std::make_shared<FakeRenderer>();
  // A renderer of its own, so the second export starts with pass 1 and without state from the
  // first.
  other->attach(thumbnailOnly);
  Reports thumbnailReports;
  thumbnailOnly->startStitchingWithProgressHandler(thumbnailReports.progressHandler());
  end = thumbnailReports.end();
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->error);
  // With nothing written there is no URL to report, while the picture still comes as the
  // thumbnail.
  EXPECT_FALSE(end->url);
  EXPECT_TRUE(end->thumbnail);
}

TEST_F(ZVSphericalStitcherExporterTest, APreviewTouchesNoFileAtTheOutputPath) {
  const auto path = folder / "keep.mov";
  // Stands for a file of the user's at the path the exporter was created with; a preview must not
  // open, replace or remove it.
  testsupport::WriteFileBytes(path, {9, 9});
  auto exporter = movie(video(withoutSound_), platform::URL::fileURL(path));
  auto renderer = std::make_shared<FakeRenderer>();
  renderer->attach(exporter);
  auto reader = std::make_shared<FakeReader>();
  reader->frames = 3;
  reader->size = exporter->writerPixelBufferSize();
  reader->attach(exporter);
  // The preview has its own callback shape, which `Reports` does not cover, so its answer is
  // collected here.
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<std::pair<ZVSphericalUtilities::Image, ZVSphericalUtilities::Image>> answer;
  platform::ErrorPtr error;
  // The callback writes to the locals by reference from another thread, so the test must not go on
  // before the answer has come.
  exporter->stitchFirstFrameForVideo([&](Exporter*, ZVSphericalUtilities::Image thumbnail, ZVSphericalUtilities::Image frame,
                                         platform::ErrorPtr e) {
    std::lock_guard lock(mutex);
    answer = std::make_pair(thumbnail, frame);
    error = e;
    changed.notify_all();
  });
  std::unique_lock lock(mutex);
  // The optional shows that the callback ran; the images inside it are checked separately below.
  ASSERT_TRUE(changed.wait_for(lock, 30s, [&] { return answer.has_value(); }));
  EXPECT_FALSE(error);
  EXPECT_TRUE(answer->first);
  EXPECT_TRUE(answer->second);
  EXPECT_EQ(testsupport::ReadFileBytes(path), (std::vector<uint8_t>{9, 9}));
}

TEST_F(ZVSphericalStitcherExporterTest, AMovieFromAPhotoWritesSixtyFramesASecondOfItsDirectorTrack) {
  // Three views 0.5 s apart: 1 s of track, 60 frames, each at its own output time.
  auto exporter = movie(photo(directorTrack(3, std::nullopt, "moving.stimm")), out("framora.mov"));
  Reports reports;
  // No scripted reader: the source is a photo, and its director track sets the number of frames.
  const auto end = runWithStandIn(exporter, reports);
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  // One second of track at 60 frames per second.
  EXPECT_EQ(end->frame, 60);
  // Progress follows the written frames.
  int32_t last = 0;
  for (const auto& r : reports.snapshot()) {
    // The final report is left out, so the last value below comes from a progress report.
    if (r.finished) continue;
    // Frame numbers may repeat between reports but must not go back.
    EXPECT_GE(r.frame, last);
    last = r.frame;
  }
  // Progress had reached the last frame before the end was reported.
  EXPECT_EQ(last, 60);
  const auto probed = probePackets(folder / "framora.mov", "v");
  ASSERT_TRUE(probed.contains("packets"));
  EXPECT_EQ(probed["packets"].size(), 60u);
}

TEST_F(ZVSphericalStitcherExporterTest, APhotoWhoseDirectorTrackGivesNoFramesFailsAtStartWith789) {
  // A track without views has no length, so at 60 frames per second it still gives none.
  const auto empty = directorTrack(0, std::nullopt, "empty.stimm");
  auto exporter = Exporter::initWithSphericalAssetProvider(photo(empty), out("none.mov"));
  // The source counts as a movie and not as a still, so it fails for having no frames and is not
  // quietly exported as a picture.
  EXPECT_FALSE(exporter->outputPhoto());
  auto renderer = std::make_shared<FakeRenderer>();
  renderer->attach(exporter);
  Reports reports;
  exporter->startStitchingWithProgressHandler(reports.progressHandler());
  const auto end = reports.end();
  ASSERT_TRUE(end && end->error);
  EXPECT_EQ(end->error->code(), 789);
  // The failure comes before any rendering.
  EXPECT_EQ(renderer->passes, 0);
}

// ---- Real movies through the reader.

TEST_F(ZVSphericalStitcherExporterTest, AMovieWithSoundKeepsItsSoundUnencodedAndASilentOneHasNone) {
  for (const auto& [source, name, sound] : {std::tuple{withSound_, "loud.mov", true}, std::tuple{withoutSound_, "quiet.mov", false}}) {
    SCOPED_TRACE(name);
    Reports reports;
    // The exporter is a temporary that lives until the whole expression ends, by which time
    // `runWithStandIn` has returned with the end report.
    const auto end = runWithStandIn(movie(video(source), out(name)), reports);
    ASSERT_TRUE(end);
    ASSERT_FALSE(end->error) << end->error->localizedDescription();
    EXPECT_EQ(end->frame, 60);
    // Probes the audio streams alone, so an empty list means a movie without sound.
    const auto probed = probePackets(folder / name, "a");
    ASSERT_TRUE(probed.contains("streams"));
    // Both directions are checked: a source with sound keeps its track, and a silent one is not
    // given an empty one.
    EXPECT_EQ(!probed["streams"].empty(), sound);
    if (sound) EXPECT_EQ(probed["streams"][0]["codec_name"], "aac");
  }
}

TEST_F(ZVSphericalStitcherExporterTest, ATimeRemappedMovieCarriesTheSoundOfEachSectionAtItsStart) {
  // 0–2 s, a moment at 0.5 s for 1 s: the picture runs 2 s and 30 held frames; the sound plays
  // 0–0.5 s at 0 and 0.5–1.0 s of the source at 1.5 s.
  auto exporter = movie(video(withSound_), out("remap.mov"), keyframingState(0, 2, {}, {{0.5, 1}}));
  // Directs the intermediate movie into the test's folder, so the loop at the end can find it if
  // it was left behind.
  exporter->setTemporaryDirectory(folder.path());
  Reports reports;
  const auto end = runWithStandIn(exporter, reports);
  ASSERT_TRUE(end);
  ASSERT_FALSE(end->error) << end->error->localizedDescription();
  // Gives the times of the first packet, the last before the silence and the first after it; null
  // when no such gap could be read.
  const auto sound = stitchertest::soundAroundTheGap(folder / "remap.mov");
  ASSERT_TRUE(sound);
  EXPECT_NEAR(sound->first, 0.0, 0.03);
  // Sound must stop where the picture is held, so no packet may start at 0.5 s or later before the
  // gap.
  EXPECT_LT(sound->lastBeforeGap, 0.5);
  // The second section starts at 0.5 s plus the one second held. An AAC packet has 1024 samples,
  // about 21 ms at 48 kHz, so 0.03 leaves room for one packet.
  EXPECT_NEAR(sound->firstAfterGap, 1.5, 0.03);
  const auto probed = probePackets(folder / "remap.mov", "a");
  EXPECT_EQ(probed["streams"][0]["codec_name"], "aac");
  // The movie before the sound step was ours alone and is gone.
  EXPECT_FALSE(exporter->temporaryMoviePath());
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    // Position 0 is the only place this search can match, so the check fails for a name that
    // begins with the prefix.
    EXPECT_EQ(entry.path().filename().string().rfind("zvexport-", 0), std::string::npos) << entry.path();
  }
}

}  // namespace
