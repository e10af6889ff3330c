// The frame extractor: the times telemetry is looked up at, the output's shape, and whole
// requests over a front/back pair of small movies through the image generator and the real
// renderer on the CPU device, with their failures.

#include "OmniraKit/Export/ZVSphericalFrameExtractor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <stdlib.h>

#include "OmniraKit/Export/FrameExtractionTestSupport.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/FileProviderTestSupport.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Keyframing/KeyframingPlayer.h"
#include "OmniraKit/Renderer/ZVRendererInputPrepGenerate.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

using Extractor = ZVSphericalFrameExtractor;
using Provider = ZVSphericalVideoAssetProvider;
using platform::media::Time;
using platform::media::TimeRange;

using Answer = extractiontest::Answer<Extractor>;
using Answers = extractiontest::Answers<Extractor>;

// A source that sets up without files, as told.
struct ScriptedProvider : Provider {
  // Completes on the caller's thread before it returns, so a request over this source learns the
  // outcome of set-up at once. A null `completion` is accepted, and a null `setupError` stands for
  // success.
  void setupAssets(SetupCompletion completion) override {
    if (completion) completion(setupError);
  }
  // Null by default, so set-up succeeds. The failure table sets it and later compares the very
  // same pointer, which shows that the error is passed on as it is and not wrapped.
  platform::ErrorPtr setupError;
};

// Makes a source with a shape but no URLs. `buffers` and `projection` pick the branch a request
// takes after set-up: 2 and 1 end in `kExtractFailed`, 2 and 7 in `kNoURLAsset`. Size and rate
// match the movies `lensPair` makes.
std::shared_ptr<ScriptedProvider> scripted(int buffers, int64_t projection) {
  auto provider = std::make_shared<ScriptedProvider>();
  provider->setNumberOfPixelBuffers(buffers);
  provider->setAssetProjection(projection);
  provider->setAssetSize({64, 64});
  provider->setFrameRate(25);
  return provider;
}

// A player over two seconds from zero. The tests built on it differ in the aspect alone: the code
// first, then the portrait flag, so `{3, true}` is code 3 upright.
std::shared_ptr<KeyframingPlayer> player(KeyframingAspectRatio aspect) {
  return KeyframingPlayer::initWithStartTime(Time::zero(), Time::make(2, 1), Time::zero(), 0, aspect);
}

// Both the domain and the code must match. A null error gives false, so a request that wrongly
// succeeds cannot pass for the expected failure.
bool is(const platform::ErrorPtr& error, int64_t code) {
  return error && error->is(kZVSphericalFrameExtractorErrorDomain, code);
}

class ZVSphericalFrameExtractorTest : public ::testing::Test {
 protected:
  // `mkdtemp` replaces the six X characters inside the string it is given, so the pattern has to
  // be a writable buffer, and `dir` may be set only after the call. Each test gets its own
  // directory.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "extractor-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    dir = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // A front/back pair of 2-second 64 × 64 movies read from `clipStart` on, set up; none when
  // ffmpeg made no movies.
  std::shared_ptr<Provider> lensPair(Time clipStart = Time::zero(), int64_t calibrationVersion = 2) {
    // The file names are fixed, so calls within one test share the same two movies.
    const auto front = dir / "front.mov", back = dir / "back.mov";
    const filetest::MovieShape shape{64, 64, 1, false, 2.0, 25};
    // A second call in the same test finds the movies and skips ffmpeg, as when the failure table
    // asks for a pair with another calibration.
    if (!std::filesystem::exists(front) &&
        (filetest::MakeMovie(front, shape).empty() || filetest::MakeMovie(back, shape).empty()))
      return nullptr;
    // The clip is one second long from `clipStart`: a start of 2/5 reads 0.4 s to 1.4 s of the
    // two-second movies.
    auto provider = Provider::initWithFrontURL(platform::URL::fileURL(front), platform::URL::fileURL(back), std::nullopt,
                                               filetest::Calibration(calibrationVersion),
                                               TimeRange::make(clipStart, Time::make(1, 1)));
    // The provider is handed out after its set-up has finished, so tests can read its sizes and
    // time range straight away. A null result has to be checked before use; the tests skip or
    // leave out their case.
    if (!provider || filetest::SetUpNow(*provider)) return nullptr;
    return provider;
  }

  std::filesystem::path dir;
};

TEST_F(ZVSphericalFrameExtractorTest, TelemetryIsLookedUpAtTheClipsOwnTimePlusItsStart) {
  // A start other than zero is what makes the clip's own time and the looked-up time differ; from
  // zero the two would be equal and the addition would go unseen.
  const auto provider = lensPair(Time::make(2, 5));
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  ASSERT_EQ(provider->clipTimeRange().start, Time::make(2, 5));
  // One row of the table: what is set up, the time asked for, the time the media is read at, and
  // the time telemetry is looked up at.
  struct Case {
    bool keyframed, directorTrack;
    Time requested, media, lookup;
  };
  // With the clip starting at 2/5, a request at 1/5 is looked up at 1/5 + 2/5 = 3/5. With both a
  // player and a director track the media time is held at zero, so the lookup is the start itself,
  // 2/5. Keeping to fifths makes the sums exact, which the equality checks rely on.
  const std::vector<Case> cases{
      {true, false, Time::make(1, 5), Time::make(1, 5), Time::make(3, 5)},
      {true, true, Time::make(1, 5), Time::zero(), Time::make(2, 5)},
      {false, false, Time::make(1, 5), Time::make(1, 5), Time::make(3, 5)},
      {false, false, Time::zero(), Time::zero(), Time::make(2, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keyframed << c.directorTrack << " " << c.requested.seconds());
    // The provider is shared by all rows, so each row sets or clears the track. Nothing writes
    // `track.stimm` in this test: the URL being present is what counts.
    provider->setDirectorTrackURL(c.directorTrack ? std::optional<std::filesystem::path>(dir / "track.stimm")
                                                  : std::nullopt);
    const auto extractor = Extractor::initWithSphericalVideoAssetProvider(provider);
    if (c.keyframed) extractor->setKeyframingPlayer(player({3, false}));
    // This call has to come first, because it records the two times that the next checks read
    // back.
    EXPECT_EQ(extractor->lookupTimeForRequestedTime(c.requested), c.lookup);
    EXPECT_EQ(extractor->mediaSampleTime(), c.media);
    // The requested time is kept as asked even in the row where the media time is held at zero.
    EXPECT_EQ(extractor->sampleTime(), c.requested);
  }
}

TEST_F(ZVSphericalFrameExtractorTest, TheOutputShapeFollowsTheReframingSource) {
  // Each number maps to an aspect code and a portrait flag. The landscape and portrait pairs stop
  // at 4, which has no upright partner, so from there the odd number 5 is landscape and 6 is
  // portrait. Numbers outside 0 to 6, here 7 and 100, fall back to code 3 in landscape.
  const std::vector<std::pair<uint64_t, std::pair<uint64_t, bool>>> numbers{
      {0, {3, false}}, {1, {3, true}}, {2, {2, false}}, {3, {2, true}}, {4, {1, false}},
      {5, {5, false}}, {6, {5, true}}, {7, {3, false}}, {100, {3, false}}};
  for (const auto& [number, shape] : numbers)
    EXPECT_EQ(Extractor::writerAspectForKeyframingAspectNumber(number), shape) << number;

  const auto provider = scripted(2, 1);
  const auto extractor = Extractor::initWithSphericalVideoAssetProvider(provider);
  auto map = std::make_shared<MotionMap>();
  // Number 6 gives code 5 upright, a result that differs from the fallback in both parts.
  map->setKeyframingAspectRatioNumber(6);
  provider->setMotionMap(map);
  provider->setDirectorTrackURL(dir / "track.stimm");
  EXPECT_TRUE(extractor->updateReframingShape());
  EXPECT_EQ(extractor->writerAspectRatio(), 5u);
  EXPECT_TRUE(extractor->writerIsPortrait());
  EXPECT_EQ(extractor->framoraMotionMap(), map);

  // Without a number the map's own punch aspect and portrait flag are used. The flag was true in
  // the step before, so a value left over from there would show.
  map->setKeyframingAspectRatioNumber(std::nullopt);
  map->setPunchAspectRatio(2);
  map->setIsPortrait(false);
  EXPECT_TRUE(extractor->updateReframingShape());
  EXPECT_EQ(extractor->writerAspectRatio(), 2u);
  EXPECT_FALSE(extractor->writerIsPortrait());

  // The map stays on the provider, but without a track URL it no longer decides the shape and the
  // player's `{1, true}` does.
  provider->setDirectorTrackURL(std::nullopt);
  extractor->setKeyframingPlayer(player({1, true}));
  EXPECT_TRUE(extractor->updateReframingShape());
  EXPECT_EQ(extractor->writerAspectRatio(), 1u);
  EXPECT_TRUE(extractor->writerIsPortrait());

  // The whole picture after a portrait request is not turned.
  extractor->setKeyframingPlayer(nullptr);
  // False means that nothing reframes the picture. The code goes back to 0 and the portrait flag
  // is cleared, although the map is still on the provider.
  EXPECT_FALSE(extractor->updateReframingShape());
  EXPECT_EQ(extractor->writerAspectRatio(), 0u);
  EXPECT_FALSE(extractor->writerIsPortrait());
}

TEST_F(ZVSphericalFrameExtractorTest, OptionsAndTheKeyframingStateSetTheLookups) {
  const auto provider = scripted(2, 1);
  // Without options the mode is on, so the next extractor has to switch it off explicitly for the
  // option to be seen at work.
  EXPECT_TRUE(Extractor::initWithSphericalVideoAssetProvider(provider)->useERSMode());
  const auto off = Extractor::initWithSphericalVideoAssetProvider(
      provider, platform::Value::dictionary({{std::string(kZVSphericalFrameExtractorERSModeOnKey), platform::Value(false)},
                                             {std::string(kZVSphericalFrameExtractorZVMFStabilizationStateKey),
                                              platform::Value(uint64_t(2))}}));
  EXPECT_FALSE(off->useERSMode());
  EXPECT_EQ(off->ZVMFStabilizationStateNumber(), 2u);
  // The option said 2 and this player carries 1, given as the last argument, so the two sources
  // can be told apart in the result.
  off->setKeyframingPlayer(KeyframingPlayer::initWithStartTime(Time::zero(), Time::make(1, 1), Time::zero(), 0,
                                                               KeyframingAspectRatio{3, false}, 1));
  EXPECT_EQ(off->ZVMFStabilizationStateNumber(), 1u) << "the keyframing state wins over the option";
  // Empty state data leaves the extractor without a player instead of failing the creation.
  EXPECT_FALSE(Extractor::initWithSphericalVideoAssetProvider(provider, {}, platform::Bytes{})->keyframingPlayer());
}

// Whole requests: the equirectangular still at its writer size, a portrait still turned, then
// the equirectangular still again, not turned.
TEST_F(ZVSphericalFrameExtractorTest, StillsComeOutInTheirShape) {
  const auto provider = lensPair();
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  const auto extractor = Extractor::initWithSphericalVideoAssetProvider(provider);
  // The expected sizes come from the same utilities for the same source, so the test checks which
  // size is chosen and how it is turned, not the size arithmetic itself.
  const platform::Size working =
      ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(provider->assetSize(), 6, provider->assetProjection());
  const platform::Size erp = ZVSphericalUtilities::writerERPOutputSizeForWorkingTextureSize(working, false);
  // Asked for code 3, the one the portrait player below uses.
  const platform::Size punch = ZVSphericalUtilities::punchTextureFromWorkingTextureSize(working, 3);
  // If either size were square, a turned still would measure the same as an unturned one and the
  // checks below would prove nothing.
  ASSERT_GT(erp.width, erp.height);
  ASSERT_GT(punch.width, punch.height);

  // One collector serves all three requests: `waitFor(n)` waits for the n-th answer, which is then
  // read at index n - 1.
  Answers answers;
  extractor->extractFrameAtTime(Time::make(1, 5), 2, answers.completion());
  ASSERT_TRUE(answers.waitFor(1));
  Answer a = answers.at(0);
  ASSERT_TRUE(a.image) << platform::describeError(a.error);
  // For the whole picture both images in the answer are the same object.
  EXPECT_EQ(a.second, a.image);
  EXPECT_EQ(a.image->width(), uint32_t(erp.width));
  EXPECT_EQ(a.image->height(), uint32_t(erp.height));
  EXPECT_EQ(extractor->writerPixelBufferSize(), erp);

  // The same extractor is used on purpose, so that shape and size left from one request would show
  // in the next.
  extractor->setKeyframingPlayer(player({3, true}));
  extractor->extractFrameAtTime(Time::make(1, 5), 2, answers.completion());
  ASSERT_TRUE(answers.waitFor(2));
  a = answers.at(1);
  ASSERT_TRUE(a.image) << platform::describeError(a.error);
  // Width is compared with the punch's height and the reverse: a punch of 16 by 9 units has to
  // arrive as 9 by 16.
  EXPECT_EQ(a.image->width(), uint32_t(punch.height)) << "a portrait still arrives turned";
  EXPECT_EQ(a.image->height(), uint32_t(punch.width));

  // Dropping the player brings back the whole picture; this request would come out turned if the
  // portrait flag survived.
  extractor->setKeyframingPlayer(nullptr);
  extractor->extractFrameAtTime(Time::zero(), 2, answers.completion());
  ASSERT_TRUE(answers.waitFor(3));
  a = answers.at(2);
  ASSERT_TRUE(a.image) << platform::describeError(a.error);
  EXPECT_EQ(a.image->width(), uint32_t(erp.width));
  EXPECT_EQ(a.image->height(), uint32_t(erp.height));
}

// A director track reframes the still in its own shape: keyframe-mode aspect 1 is a portrait
// 16:9 view, which arrives turned; the map stays the extractor's.
TEST_F(ZVSphericalFrameExtractorTest, ADirectorTrackStillIsReframedInItsShape) {
  const auto provider = lensPair();
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  auto map = std::make_shared<MotionMap>();
  map->setKeyframingAspectRatioNumber(1);
  provider->setMotionMap(map);
  // Map and track URL are both set before the extractor is created. The track file is not written
  // here, so the shape comes from the map.
  provider->setDirectorTrackURL(dir / "track.stimm");
  const auto extractor = Extractor::initWithSphericalVideoAssetProvider(provider);
  Answers answers;
  extractor->extractFrameAtTime(Time::make(1, 5), 2, answers.completion());
  ASSERT_TRUE(answers.waitFor(1));
  const Answer a = answers.at(0);
  ASSERT_TRUE(a.image) << platform::describeError(a.error);
  const platform::Size working =
      ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(provider->assetSize(), 6, provider->assetProjection());
  // Number 1 maps to code 3 with the portrait flag, so the size is asked for code 3 and then
  // compared crosswise.
  const platform::Size punch = ZVSphericalUtilities::punchTextureFromWorkingTextureSize(working, 3);
  EXPECT_EQ(a.image->width(), uint32_t(punch.height));
  EXPECT_EQ(a.image->height(), uint32_t(punch.width));
  EXPECT_EQ(extractor->framoraMotionMap(), map);
  // Without a keyframing player the media time stays at the requested 1/5; it is held at zero in
  // the lookup table's row that has both a track and a player.
  EXPECT_EQ(extractor->mediaSampleTime(), Time::make(1, 5));
}

// With motion blur every sample of a portrait view is turned once, like the single view: the
// portrait run is the landscape run, sample for sample, turned a quarter about the viewing axis.
// (The renderer has no motion-blur output yet, so these renders fail; the view is what counts.)
TEST_F(ZVSphericalFrameExtractorTest, MotionBlurSamplesOfAPortraitStillAreTurned) {
  const auto provider = lensPair();
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  // Runs one request with a fresh player and extractor, so nothing carries over between the two
  // shapes. It uses EXPECT because the ASSERT macros return without a value, which a lambda
  // returning data cannot do.
  auto runFor = [&](bool portrait) {
    auto keyframes = player({3, portrait});
    // The view turns 1.2 radians about the vertical axis and its angle goes from 60 to 80 between
    // 0 and 4/5. The request at 2/5 lies halfway, so the samples fall inside the move.
    EXPECT_TRUE(keyframes->addKeyframeAtPresentationTime(Time::zero(), 60, platform::GLKMatrix4Identity));
    EXPECT_TRUE(keyframes->addKeyframeAtPresentationTime(Time::make(4, 5), 80,
                                                         platform::GLKMatrix4MakeRotation(1.2f, 0, 1, 0)));
    EXPECT_TRUE(keyframes->updateAllKeyframeTransitionsToMotionBlurEnabled(true));
    const auto extractor = Extractor::initWithSphericalVideoAssetProvider(provider);
    extractor->setKeyframingPlayer(keyframes);
    Answers answers;
    extractor->extractFrameAtTime(Time::make(2, 5), 2, answers.completion());
    // Waits for the answer without asking for an image. By then the view has been computed, which
    // is all the comparison needs.
    EXPECT_TRUE(answers.waitFor(1));
    // Returned by value, so the data outlives the extractor that made it.
    return extractor->rendererPunch().punchData();
  };
  const ZVRendererPunchData landscape = runFor(false), portrait = runFor(true);
  ASSERT_GT(landscape.sampleCount, 1) << "a blurred run";
  ASSERT_EQ(portrait.sampleCount, landscape.sampleCount);
  // Guards the comparison below: if all samples were equal, it would say nothing about the single
  // samples.
  bool moved = false;
  for (int i = 0; i < landscape.sampleCount; ++i) {
    SCOPED_TRACE(i);
    const auto& l = landscape.cameraRotations[size_t(i)];
    const auto& p = portrait.cameraRotations[size_t(i)];
    // For an identity view the turned columns are (0, -1, 0), (1, 0, 0) and (0, 0, 1). A second
    // turn would give -l0 and -l1 instead, so a sample turned twice fails here.
    EXPECT_EQ(p.columns[0], -1.0f * l.columns[1]);
    EXPECT_EQ(p.columns[1], l.columns[0]);
    EXPECT_EQ(p.columns[2], l.columns[2]);
    // The turn leaves the angle of view alone, sample by sample.
    EXPECT_FLOAT_EQ(portrait.fovs[size_t(i)], landscape.fovs[size_t(i)]);
    moved = moved || !(l == landscape.cameraRotations[0]);
  }
  EXPECT_TRUE(moved) << "the samples spread over the move";
}

TEST_F(ZVSphericalFrameExtractorTest, ASecondRequestWhileOneRunsIsRefused) {
  const auto provider = lensPair();
  if (!provider) GTEST_SKIP() << "ffmpeg made no movies";
  const auto extractor = Extractor::initWithSphericalVideoAssetProvider(provider);
  // Separate collectors, so the refusal cannot be taken for the answer of the running request.
  Answers first, second;
  extractor->extractFrameAtTime(Time::make(1, 5), 2, first.completion());
  extractor->extractFrameAtTime(Time::make(2, 5), 2, second.completion());
  // The refusal is delivered before `extractFrameAtTime` returns, so it is read without waiting.
  ASSERT_EQ(second.count(), 1u) << "refused at once";
  EXPECT_TRUE(is(second.at(0).error, Extractor::kRequestInProgress));
  EXPECT_FALSE(second.at(0).image);
  ASSERT_TRUE(first.waitFor(1));
  // The refused call must not disturb the request that was already running.
  EXPECT_TRUE(first.at(0).image) << platform::describeError(first.at(0).error);
  // Once answered, the next request runs.
  extractor->extractFrameAtTime(Time::make(2, 5), 2, second.completion());
  // The refusal was this collector's first answer, so the retry is its second and is read at index
  // 1.
  ASSERT_TRUE(second.waitFor(2));
  EXPECT_TRUE(second.at(1).image) << platform::describeError(second.at(1).error);
}

// Every failure answers once, with no image.
TEST_F(ZVSphericalFrameExtractorTest, FailuresAnswerWithTheirError) {
  // `expected` is a predicate because the rows compare in different ways: one by pointer, the
  // others by domain and code.
  struct Case {
    std::string name;
    std::shared_ptr<Provider> provider;
    Time time;
    std::function<bool(const platform::ErrorPtr&)> expected;
  };
  auto broken = scripted(2, 1);
  broken->setupError = platform::Error::make("SetUp", 9);
  const auto pair = lensPair();
  // A calibration of a version no stitch knows.
  const auto uncalibrated = lensPair(Time::zero(), 3);
  // These rows need no movies, so they run where ffmpeg is missing. Both scripted pairs pass
  // set-up and differ in the projection alone: 7 finds no asset, 1 goes on and fails for want of
  // lens files.
  std::vector<Case> cases{
      {"set-up", broken, Time::zero(), [&](const platform::ErrorPtr& e) { return e == broken->setupError; }},
      {"two tracks without an asset", scripted(2, 7), Time::zero(),
       [](const platform::ErrorPtr& e) { return is(e, Extractor::kNoURLAsset); }},
      {"no lens files", scripted(2, 1), Time::zero(),
       [](const platform::ErrorPtr& e) { return is(e, Extractor::kExtractFailed); }},
  };
  // Three seconds lies beyond the one-second clip and also beyond the two-second movies.
  if (pair)
    cases.push_back({"past the clip", pair, Time::make(3, 1),
                     [](const platform::ErrorPtr& e) { return is(e, Extractor::kExtractFailed); }});
  // The error keeps the renderer's own domain and code instead of being replaced by one of the
  // extractor's.
  if (uncalibrated)
    cases.push_back({"the renderer cannot stitch", uncalibrated, Time::zero(),
                     [](const platform::ErrorPtr& e) { return e && e->is(kZVRendererInputPrepGenerateErrorDomain, 16); }});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto extractor = Extractor::initWithSphericalVideoAssetProvider(c.provider);
    Answers answers;
    extractor->extractFrameAtTime(c.time, 2, answers.completion());
    ASSERT_TRUE(answers.waitFor(1));
    const Answer a = answers.at(0);
    EXPECT_FALSE(a.image);
    EXPECT_FALSE(a.second);
    EXPECT_TRUE(c.expected(a.error)) << platform::describeError(a.error);
    // Runs what is still queued for the main queue before counting again, so a second answer
    // posted there would be seen.
    platform::DispatchQueue::drainMain();
    EXPECT_EQ(answers.count(), 1u);
  }
}

}  // namespace
