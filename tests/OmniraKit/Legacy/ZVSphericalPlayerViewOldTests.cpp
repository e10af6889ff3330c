// The older player view without movies: layout fitting, the side data of a frame and its routing
// by stabilization mode, the frame slot, and set-up over providers whose completion the test runs.
#include "OmniraKit/Legacy/ZVSphericalPlayerViewOld.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "LegacyTestBed.h"
#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/FileProviderTestSupport.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/ManualClock.h"
#include "platform/image/BitmapImage.h"
#include "platform/media/FourCharCode.h"
#include "platform/media/PlayerItem.h"
#include "support/TestTools.h"

namespace {

using platform::Rect;
using platform::media::PixelBufferPtr;
using platform::media::Time;
using View = ZVSphericalPlayerViewOld;
using Layout = View::SourceLayout;
using SideData = ZVPlayerFrameSideData;

// Callbacks are kept in arrival order, so a test can compare a whole sequence, such as {Ready,
// NotReady, Ready}, and catch one that is repeated or out of place. The vectors have no lock:
// callbacks and checks have to share the test's thread.
class RecordingDelegate : public ZVSphericalPlayerViewDelegate {
 public:
  void statusChanged(int64_t status) override { statuses.push_back(status); }
  void rateChanged(float rate) override { rates.push_back(rate); }
  void playerItemDidReachEnd() override { ++ends; }
  std::vector<int64_t> statuses;
  std::vector<float> rates;
  int ends = 0;
};

// A movie provider whose set-up completes when the test says so.
class PendingVideoProvider : public ZVSphericalVideoAssetProvider {
 public:
  // Everything the view may ask before set-up ends is fixed here, because setupAssets fills in
  // nothing. The frame rate of 30 is the one the construction test expects back from the view.
  PendingVideoProvider(platform::Size size, int64_t projection, int buffers) {
    setAssetSize(size);
    setAssetProjection(projection);
    setNumberOfPixelBuffers(buffers);
    setFrameRate(30);
  }
  // Only stores the completion, so a view built over this provider stays NotReady until finish()
  // is called. A second set-up request replaces the stored completion.
  void setupAssets(SetupCompletion completion) override { completion_ = std::move(completion); }
  // Runs the completion on the caller's thread, with a null error meaning success. Nothing happens
  // if no set-up was requested. The completion is not cleared, so each further call would run it
  // again.
  void finish(const platform::ErrorPtr& error = nullptr) {
    if (completion_) completion_(error);
  }
  SetupCompletion completion_;
};

// The pixels are left unfilled, since the tests tell buffers apart by pointer and not by content.
PixelBufferPtr buffer(int32_t width, int32_t height) {
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  attributes.width = width;
  attributes.height = height;
  return platform::media::PixelBuffer::create(attributes);
}

View::Matrix identity() {
  View::Matrix m{};
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

// The comparison is written as "not less than" on purpose: a NaN makes every comparison false, so
// a matrix holding one counts as different instead of slipping through as equal.
bool sameMatrix(const View::Matrix& a, const View::Matrix& b) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!(std::abs(a.columns[c][r] - b.columns[c][r]) < 1e-6f)) return false;
  return true;
}

bool finite(const View::Matrix& m) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      if (!std::isfinite(m.columns[c][r])) return false;
  return true;
}

// ---- Layout ----

TEST(ZVSphericalPlayerViewOldLayout, FitsTheLargestRectangleOfTheCodesRatio) {
  struct Case {
    Rect frame;
    uint64_t code;
    bool vertical;
    Rect expected;
  };
  // The fitted rectangle is centred in the frame. Code 1 in 500 × 300 keeps the height, gives a
  // width of 300 and starts at (500 − 300) / 2 = 100. Code 3 turned vertical in 1920 × 1080 gives
  // 1080 × 9 / 16 = 607.5 wide, starting at 656.25. The last row has an origin: code 2 gives 400 ×
  // 4 / 3 = 533.33 wide, so x is 10 + 266.67 / 2 = 143.33, which shows that the frame's own origin
  // is added.
  const Case cases[] = {
      {{0, 0, {500, 300}}, 1, false, {100, 0, {300, 300}}},
      {{0, 0, {1920, 1080}}, 3, false, {0, 0, {1920, 1080}}},  // within 0.1 of 16:9
      {{0, 0, {1920, 1080}}, 1, false, {420, 0, {1080, 1080}}},
      {{0, 0, {1920, 1080}}, 3, true, {656.25, 0, {607.5, 1080}}},
      {{0, 0, {1000, 1000}}, 3, false, {0, 218.75, {1000, 562.5}}},
      {{0, 0, {1000, 1000}}, 0, false, {0, 218.75, {1000, 562.5}}},  // no ratio of its own: 16:9
      {{0, 0, {1000, 1000}}, 7, false, {0, 218.75, {1000, 562.5}}},
      {{10, 20, {800, 400}}, 2, false, {143.333333, 20, {533.333333, 400}}},
  };
  for (const Case& c : cases) {
    const Rect r = View::displayFrameSizeFromTotalFrame(c.frame, c.code, c.vertical);
    SCOPED_TRACE(testing::Message() << c.frame.size.width << "x" << c.frame.size.height << " code " << c.code
                                    << (c.vertical ? " vertical" : ""));
    // A tolerance is needed because the 4:3 row has thirds in it, written above with only six
    // decimals.
    EXPECT_NEAR(r.x, c.expected.x, 1e-4);
    EXPECT_NEAR(r.y, c.expected.y, 1e-4);
    EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-4);
    EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-4);
  }
}

// The buffer count decides first: with 0 buffers even projection 6 is Single. From two buffers on
// the projection decides, with 6 and 7 giving TopBottom and the other values tried, 1 and 3,
// giving FrontBack.
TEST(ZVSphericalPlayerViewOldLayout, SourceLayoutFollowsBufferCountAndProjection) {
  EXPECT_EQ(View::sourceLayoutFor(1, 3), Layout::Single);
  EXPECT_EQ(View::sourceLayoutFor(0, 6), Layout::Single);
  EXPECT_EQ(View::sourceLayoutFor(2, 6), Layout::TopBottom);
  EXPECT_EQ(View::sourceLayoutFor(2, 7), Layout::TopBottom);
  EXPECT_EQ(View::sourceLayoutFor(2, 3), Layout::FrontBack);
  EXPECT_EQ(View::sourceLayoutFor(3, 1), Layout::FrontBack);
}

// ---- Side data and its routing ----

// An older text file whose every frame turns a quarter about z.
std::shared_ptr<ZVOldSphericalStabilizationParser> quarterTurnFile() {
  // Each row is a time in nanoseconds followed by x, y, z, w. The rows are one frame apart at 30
  // frames per second, 33333333 ns, and reach 0.2 s, so the 5/30 s used below lies inside the
  // file. All rows hold the same rotation, so the expected matrix does not depend on which
  // neighbouring row is picked.
  return ZVOldSphericalStabilizationParser::initWithText(
      "0,0,0,0.70710678,0.70710678\n33333333,0,0,0.70710678,0.70710678\n66666666,0,0,0.70710678,0.70710678\n"
      "100000000,0,0,0.70710678,0.70710678\n133333333,0,0,0.70710678,0.70710678\n"
      "166666666,0,0,0.70710678,0.70710678\n200000000,0,0,0.70710678,0.70710678\n");
}

// Telemetry whose world-lock rotation turns about y, a little more each frame.
std::shared_ptr<ZVZVMFFrameMetadata> turningTelemetry() {
  // The angle starts from k + 1, so frame 0 is already turned by 0.1 and no frame is the identity.
  // Since each frame differs, reading the wrong one gives a different matrix.
  std::vector<ZVMFFrameMetadata::FrameData> frames(10);
  for (size_t k = 0; k < frames.size(); ++k) {
    frames[k].cori = Quat::Quaternion(Zelvo::Vector(0, 1, 0), 0.1f * float(k + 1));
    frames[k].grav = Zelvo::Vector(0, 1, 0);
  }
  return ZVZVMFFrameMetadata::initWithFrameData(std::move(frames));
}

TEST(ZVSphericalPlayerViewOldSideData, EachModeRoutesTheRotationAndTheERSRow) {
  // At 30 frames per second 5/30 s is frame 5, the ERS row expected further down.
  const Time at = Time::make(5, 30);
  const auto oldFile = quarterTurnFile();
  const auto telemetry = turningTelemetry();
  // The expected matrices come from the parsers themselves, so the table below checks where a
  // rotation is sent and not how it is computed.
  const View::Matrix oldRotation =
      ZVSphericalUtilities::rotationMatrixFromQuaternion(oldFile->quaternionForTime(at, Time::zero(), 30)->quat());
  const View::Matrix zvmfRotation = ZVSphericalUtilities::rotationMatrixFromQuaternion(
      turningTelemetry()->getMetadataForTime(at, false, 30, Time::zero(), 2)->quat());
  // The three matrices have to differ pairwise. If two were equal, a rotation sent to the wrong
  // place could still match its expected value.
  ASSERT_FALSE(sameMatrix(oldRotation, identity()));
  ASSERT_FALSE(sameMatrix(zvmfRotation, identity()));
  ASSERT_FALSE(sameMatrix(zvmfRotation, oldRotation));

  // The values are used as indexes into byRot in the loop below, so both must keep the same order.
  enum Rot { Id, Old, Zvmf };
  struct Case {
    const char* name;
    Layout layout;
    uint64_t mode;
    bool ers, old, zvmf;
    Rot frame;
    // True when the ERS row is handed over with the frame itself instead of through the current
    // field.
    bool frameCarriesRow;
    std::optional<Rot> current;  // the current stabilization matrix, when set
    // Says whether routing writes the current row at all. Writing an empty row counts too, as in
    // the cases without ERS in modes 0 and 1.
    bool setsCurrentRow;
  };
  // In front/back the older file's rotation stays on the frame in mode 1, while in modes 0 and 2
  // the frame gets the identity and the rotation moves to the current matrix. Where both files are
  // present in top/bottom, telemetry supplies the rotation: on the frame in mode 1, as the current
  // matrix in mode 2. The current row is written in the rows of modes 0 and 1 and left alone in
  // those of mode 2, where an existing ERS row travels with the frame.
  const Case cases[] = {
      {"front/back, older file, its mode", Layout::FrontBack, 1, false, true, false, Old, false, std::nullopt, true},
      {"front/back, older file, mode 0", Layout::FrontBack, 0, false, true, false, Id, false, Old, true},
      {"front/back, older file and ERS, mode 2", Layout::FrontBack, 2, true, true, false, Id, true, Old, false},
      {"front/back, ERS, mode 0", Layout::FrontBack, 0, true, false, false, Id, false, std::nullopt, true},
      {"front/back, ERS, mode 2", Layout::FrontBack, 2, true, false, false, Id, true, std::nullopt, false},
      {"front/back ignores telemetry rotation", Layout::FrontBack, 1, false, false, true, Id, false, std::nullopt, true},
      {"top/bottom, telemetry, mode 0", Layout::TopBottom, 0, false, false, true, Zvmf, false, std::nullopt, true},
      {"top/bottom, both files, mode 2", Layout::TopBottom, 2, false, true, true, Id, false, Zvmf, false},
      {"top/bottom, both files, mode 1", Layout::TopBottom, 1, false, true, true, Zvmf, false, std::nullopt, true},
      {"single, telemetry and ERS, mode 2", Layout::Single, 2, true, false, true, Zvmf, true, std::nullopt, false},
      {"single, nothing, mode 2", Layout::Single, 2, false, false, false, Id, false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SideData::Sources sources;
    sources.layout = c.layout;
    sources.hasERSParser = c.ers;
    if (c.old) sources.oldStabilizationParser = oldFile;
    // A new telemetry object for each case, so no case can depend on what an earlier one has read.
    if (c.zvmf) sources.frameMetadataProvider = turningTelemetry();
    sources.frameRate = 30;
    // Has to equal the last argument given to getMetadataForTime above, or the expected telemetry
    // matrix would be built under a different state.
    sources.zvmfStabilizationState = 2;
    // Reading knows nothing of the mode, which enters only in route. One set of data can therefore
    // be routed for whichever mode is current.
    const SideData::Data data = SideData::read(sources, at);
    const SideData::Routed routed = SideData::route(data, c.mode);
    const View::Matrix byRot[] = {identity(), oldRotation, zvmfRotation};
    EXPECT_TRUE(sameMatrix(routed.frameMatrix, byRot[c.frame]));
    EXPECT_EQ(routed.frameERSRow.has_value(), c.frameCarriesRow);
    if (c.frameCarriesRow) {
      EXPECT_EQ(*routed.frameERSRow, 5);
    }
    // An assertion and not an expectation, because the next lines dereference the optional. A
    // mismatch ends the test here.
    ASSERT_EQ(routed.currentMatrix.has_value(), c.current.has_value());
    if (c.current) {
      EXPECT_TRUE(sameMatrix(*routed.currentMatrix, byRot[*c.current]));
    }
    EXPECT_EQ(routed.setsCurrentERSRow, c.setsCurrentRow);
    // The row leaves the frame for the current field only: never both, never lost.
    if (c.setsCurrentRow) {
      EXPECT_EQ(routed.currentERSRow.has_value(), c.ers);
    }
    // Telemetry present in the sources is still not read for front/back, which is why that case
    // above keeps the identity on the frame.
    EXPECT_EQ(data.readZVMF, c.zvmf && c.layout != Layout::FrontBack);
  }
}

TEST(ZVSphericalPlayerViewOldSideData, PairsCarryWarpAndNadirRowsAndOnlyFrontBackCarriesLensMetadata) {
  SideData::Sources sources;
  sources.frameRate = 30;
  // Both offsets are added to the frame time before it becomes a row: (5 + 0) / 30 s at 30 frames
  // per second is row 5, and (5 + 2) / 30 s is row 7. Different offsets make swapped rows visible.
  sources.warpStartingOffset = Time::zero();
  sources.nadirStartingOffset = Time::make(2, 30);
  for (Layout layout : {Layout::FrontBack, Layout::TopBottom}) {
    sources.layout = layout;
    const auto data = SideData::read(sources, Time::make(5, 30));
    EXPECT_EQ(data.warpRow, 5);
    EXPECT_EQ(data.nadirRow, 7);
  }
  // The offsets stay set from the loop above, so the missing rows below come from the layout alone
  // and not from missing input.
  sources.layout = Layout::Single;
  const auto single = SideData::read(sources, Time::make(5, 30));
  EXPECT_FALSE(single.warpRow);
  EXPECT_FALSE(single.nadirRow);
  // No stabilization source: no ERS row whatever the offset.
  EXPECT_FALSE(single.ersRow);
}

TEST(ZVSphericalPlayerViewOldSideData, AnOlderFileWithoutASampleKeepsTheIdentity) {
  struct Case {
    const char* name;
    std::shared_ptr<ZVOldSphericalStabilizationParser> file;
    float frameRate;
  };
  // Three ways to end up without a usable rotation: no rows at all, a rate from which no frame can
  // be found, and a row whose quaternion has length zero and so describes no rotation. The second
  // uses the quarter-turn file, so an identity result cannot have come from its rows.
  const Case cases[] = {
      {"empty file", ZVOldSphericalStabilizationParser::initWithText(""), 30},
      {"frame rate 0", quarterTurnFile(), 0},
      {"zero quaternion", ZVOldSphericalStabilizationParser::initWithText("0,0,0,0,0\n"), 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Even empty text has to give a parser object. With a null one the case would only exercise
    // the path without any older file.
    ASSERT_TRUE(c.file);
    SideData::Sources sources;
    sources.layout = Layout::FrontBack;
    sources.oldStabilizationParser = c.file;
    sources.frameRate = c.frameRate;
    const auto data = SideData::read(sources, Time::make(1, 30));
    // Dividing by a zero length or a zero rate would show up as NaN or infinity. Checking this
    // apart from the identity tells such a failure from a merely wrong rotation.
    EXPECT_TRUE(finite(data.stabilizationMatrix));
    EXPECT_TRUE(sameMatrix(data.stabilizationMatrix, identity()));
    // The flag separates an identity used as a fallback from a rotation really read from the file.
    // Routing has to rely on it, since the matrix alone cannot show the difference.
    EXPECT_FALSE(data.olderFileRotation);
    // Mode 0 then has nothing to keep aside.
    EXPECT_FALSE(SideData::route(data, 0).currentMatrix);
  }
}

TEST(ZVSphericalPlayerViewOldSideData, AProviderWithoutClipRangeOrTelemetryReadsFromTheStart) {
  PendingVideoProvider provider({128, 64}, 3, 2);
  provider.setOldStabilizationParser(quarterTurnFile());
  for (Layout layout : {Layout::FrontBack, Layout::Single}) {
    const SideData::Sources sources = SideData::sourcesFor(&provider, layout, 30, 4);
    // Validity and value are checked separately: a provider without a clip range has to yield a
    // real zero, not an unset time.
    ASSERT_TRUE(sources.offset.isValid());
    EXPECT_EQ(sources.offset, Time::zero());
    // The older parser is taken over for Single as well as for FrontBack.
    EXPECT_TRUE(sources.oldStabilizationParser);
    EXPECT_FALSE(sources.hasERSParser);
    EXPECT_FALSE(sources.warpStartingOffset);
  }
  // A null provider is accepted. The sources then have no parser, but the frame rate passed by the
  // caller is still kept.
  const SideData::Sources none = SideData::sourcesFor(nullptr, Layout::Single, 30, 4);
  EXPECT_FALSE(none.oldStabilizationParser);
  EXPECT_EQ(none.frameRate, 30);
}

// ---- The view ----

class ZVSphericalPlayerViewOldTest : public ::testing::Test {
 protected:
  // No view is made here, because some tests need a provider prepared in a particular way before
  // the view is constructed over it.
  void SetUp() override {
    legacytest::ensureShaders();
    delegate = std::make_shared<RecordingDelegate>();
  }
  // The view is cleaned and released first, then the main queue is drained, so blocks it left
  // behind run now and not in the middle of the next test. A test that was skipped early has no
  // view, hence the check.
  void TearDown() override {
    if (view) view->clean();
    view.reset();
    platform::DispatchQueue::drainMain();
  }
  // Leaves the fixture's view waiting for set-up. The caller decides through the returned
  // provider's finish() whether and how it completes.
  std::shared_ptr<PendingVideoProvider> pendingMovie(platform::Size size, int64_t projection, int buffers,
                                                     PixelBufferPtr initialFrame = nullptr) {
    auto provider = std::make_shared<PendingVideoProvider>(size, projection, buffers);
    view = View::initWithSphericalAssetProvider(provider, delegate, std::move(initialFrame));
    return provider;
  }

  std::shared_ptr<RecordingDelegate> delegate;
  std::shared_ptr<View> view;
};

TEST_F(ZVSphericalPlayerViewOldTest, AFrameDataKeepsItsBuffersWhenTheSlotIsCleared) {
  view = View::initWithCoder();
  const PixelBufferPtr front = buffer(8, 8), back = buffer(8, 8);
  // The rows 3, 4 and 5 are the ERS, warp and nadir rows in that order, all different so that a
  // mix-up between them would be noticed.
  view->setCurrentPixelBuffers(std::make_shared<View::PixelBuffers>(View::PixelBuffers{front, back}), identity(), 3,
                               4, 5, identity(), Time::make(1, 30), nullptr);
  ASSERT_TRUE(view->hasNewPixelBuffer());
  // Taking the frame data also uses up the "new" flag, so the same frame is not announced twice.
  // The buffers stay in the slot until they are cleared or replaced.
  const auto frame = view->getCurrentFrameData();
  EXPECT_FALSE(view->hasNewPixelBuffer());
  view->clearCurrentPixelBuffer();
  ASSERT_EQ(frame->pixelBuffers().size(), 2u);
  EXPECT_EQ(frame->pixelBuffers()[0], front);
  EXPECT_EQ(frame->pixelBuffers()[1], back);
  EXPECT_EQ(frame->frameERSStabilizationArrayIndex(), 3);
  EXPECT_EQ(frame->warpFileFrameIndex(), 4);
  EXPECT_EQ(frame->nadirFileFrameIndex(), 5);
  // A cleared slot answers with an empty list and not with null, so callers can ask for its size
  // without a check.
  EXPECT_TRUE(view->getCurrentPixelBuffer()->empty());
}

TEST_F(ZVSphericalPlayerViewOldTest, FrameDataTakenWhileTheSlotIsClearedAndRefilledStaysWhole) {
  view = View::initWithCoder();
  // The same two buffers are used in every round, so any other pointer found in a frame would mean
  // that it was read while being changed.
  const PixelBufferPtr front = buffer(4, 4), back = buffer(4, 4);
  // Written by the feeder and read by the test's thread, so it has to be atomic.
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    for (int i = 0; i < 300; ++i) {
      view->setCurrentPixelBuffers(std::make_shared<View::PixelBuffers>(View::PixelBuffers{front, back}), identity(),
                                   std::nullopt, std::nullopt, std::nullopt, identity(), Time::make(i, 30), nullptr);
      view->clearCurrentPixelBuffer();
    }
    done = true;
  });
  int whole = 0;
  while (!done) {
    const auto frame = view->getCurrentFrameData();
    // Taken whole or empty, and what was taken stays: a later clear does not reach it.
    const size_t count = frame->pixelBuffers().size();
    ASSERT_TRUE(count == 0 || count == 2);
    for (const auto& b : frame->pixelBuffers()) ASSERT_TRUE(b == front || b == back);
    if (count == 2) ++whole;
  }
  feeder.join();
  // The number is only reported, not checked: how many whole frames the loop catches depends on
  // thread scheduling and may be zero.
  SUCCEED() << whole << " whole frames taken";
}

TEST_F(ZVSphericalPlayerViewOldTest, WithoutAProviderTheFrameSourceAnswersItsDefaults) {
  // A view made this way has no provider, so each getter below has to answer from a default of its
  // own instead of asking one.
  view = View::initWithCoder();
  EXPECT_EQ(view->sourceProjection(), 1);
  EXPECT_FALSE(view->mediaNeedsToBeStitched());
  EXPECT_EQ(view->expectedNumberOfPixelBuffers(), 0);
  // The scales object itself is returned even here; only its array is null.
  EXPECT_FALSE(view->getEACOverlapScales().arrayPtr());
  EXPECT_FALSE(view->getWarpSerializer());
  EXPECT_EQ(view->status(), View::NotReady);
  EXPECT_EQ(view->highestQualityPlaybackAvailable(), 6u);
  EXPECT_EQ(view->currentTime(), Time::zero());
  EXPECT_EQ(view->rate(), 0.0f);
  EXPECT_EQ(view->easingForTime(Time::make(1, 1)), 4u);
  EXPECT_FALSE(view->updateEasing(1, Time::make(1, 1)));
}

TEST_F(ZVSphericalPlayerViewOldTest, ConstructionSetsTheDefaultsOfTheView) {
  // The provider is never finished in this test, so the values below are those set by construction
  // and not by a completed set-up.
  auto provider = pendingMovie({128, 64}, 3, 2);
  EXPECT_EQ(view->currentStabilizationMode(), 2u);
  EXPECT_EQ(view->currentZVMFStabilizationState(), 4u);
  EXPECT_EQ(view->currentStabilizationTime(), Time::make(0, 1'000'000));
  EXPECT_FLOAT_EQ(view->framoraFov(), 60);
  EXPECT_TRUE(sameMatrix(view->currentStabilizationMatrix(), identity()));
  EXPECT_TRUE(view->camera());
  EXPECT_EQ(view->frameRate(), 30);
  EXPECT_EQ(view->pixelBufferSerialQueue()->label(), "com.pixelBuffer.serialQueue");
  EXPECT_EQ(view->motionSegmentsQueue()->label(), "com.motion.segments.serialQueue");
  EXPECT_TRUE(view->metalLayer());
  // The renderer is made only once set-up completes, while the metal layer already exists.
  EXPECT_FALSE(view->renderer());
  EXPECT_EQ(view->status(), View::NotReady);
}

TEST_F(ZVSphericalPlayerViewOldTest, ASetUpErrorIsToldOnceAndMakesNoRendererOrPlayers) {
  auto provider = pendingMovie({128, 64}, 3, 2);
  // The completion runs inside this call, so the results can be checked at once without draining a
  // queue.
  provider->finish(platform::Error::make("test", 1));
  EXPECT_EQ(delegate->statuses, std::vector<int64_t>{View::Failed});
  EXPECT_TRUE(view->error());
  EXPECT_FALSE(view->renderer());
  EXPECT_FALSE(view->masterPlayer());
  // A renderer failure arriving after the set-up error is stored in its own field, but the
  // delegate is not told a second time: the count stays at 1.
  view->rendererFailed(platform::Error::make("test", 2));
  EXPECT_EQ(delegate->statuses.size(), 1u);
  EXPECT_TRUE(view->rendererFailedError());
}

TEST_F(ZVSphericalPlayerViewOldTest, ThePhotoSetUpIsReadyWithADisplayLinkAndNoPlayers) {
  auto photo = ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4));
  // Unlike the pending movie, a photo completes its set-up within this call, so the view is Ready
  // as soon as it is returned.
  view = View::initWithSphericalAssetProvider(photo, delegate);
  EXPECT_TRUE(view->singleFrame());
  EXPECT_EQ(view->status(), View::Ready);
  // A photo has no player whose clock could drive it, so the display link asks for frames and a
  // timebase of the view's own supplies the time.
  EXPECT_TRUE(view->macDisplayLink());
  EXPECT_TRUE(view->photoMotionTimebase());
  EXPECT_FALSE(view->masterPlayer());
  EXPECT_FALSE(view->videoOutputQueue());
  EXPECT_TRUE(view->renderer());
}

TEST_F(ZVSphericalPlayerViewOldTest, TheInitialFrameReachesTheRendererOnceAndIsThenLetGo) {
  const PixelBufferPtr first = buffer(8, 8);
  auto provider = pendingMovie({128, 64}, 3, 2, first);
  EXPECT_TRUE(view->wasGivenInitialFrame());
  // The view holds the frame until there is a renderer to give it to, which happens only when
  // set-up finishes.
  EXPECT_EQ(view->initialFrame(), first);
  provider->finish();
  const auto renderer = view->renderer();
  ASSERT_TRUE(renderer);
  EXPECT_FALSE(view->initialFrame());
  // A level already in use leaves the renderer alone; another reconfigures it in place.
  const uint64_t level = view->currentRenderingQualityLevel();
  view->setQualityLevel(level);
  EXPECT_EQ(view->renderer(), renderer);
  // Picks a level certain to differ from the present one: 1 if that is 0, otherwise 0.
  view->setQualityLevel(level == 0 ? 1 : 0);
  EXPECT_EQ(view->renderer(), renderer);
  EXPECT_NE(view->currentRenderingQualityLevel(), level);
  // Reconfiguring must not bring the initial frame back, since it has been handed over already.
  EXPECT_FALSE(view->initialFrame());
}

TEST_F(ZVSphericalPlayerViewOldTest, PlainViewingLaysTheLongerSideHorizontallyAndStraight) {
  auto provider = pendingMovie({128, 64}, 3, 2);
  // The layer is turned beforehand. Without this a rotation of 0 afterwards would not show that
  // the update had reset it.
  view->metalLayer()->CAMetalLayer()->setRotation(1);
  // A portrait 300 × 500 goes in and a 500 × 300 layer comes out: without a director track the
  // longer side becomes the width, whichever way the view is held.
  view->updateMetalLayerForFrame({0, 0, {300, 500}});
  const Rect frame = view->metalLayer()->CAMetalLayer()->frame();
  EXPECT_EQ(frame.size.width, 500);
  EXPECT_EQ(frame.size.height, 300);
  EXPECT_EQ(view->metalLayer()->CAMetalLayer()->rotation(), 0);
}

TEST_F(ZVSphericalPlayerViewOldTest, CleanLeavesStatus0SilentlyAndReactivateSetsUpAgain) {
  auto photo = ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4));
  view = View::initWithSphericalAssetProvider(photo, delegate);
  ASSERT_EQ(view->status(), View::Ready);
  view->clean();
  EXPECT_TRUE(view->cleanedUp());
  EXPECT_EQ(view->status(), View::NotReady);
  // The list still holds only the Ready from set-up: the fall back to NotReady during clean is not
  // reported to the delegate.
  EXPECT_EQ(delegate->statuses, std::vector<int64_t>{View::Ready});
  EXPECT_FALSE(view->renderer());
  EXPECT_FALSE(view->macDisplayLink());
  EXPECT_FALSE(view->camera());
  // The view goes back to the provider it was built with, so nothing has to be passed again. As a
  // photo completes at once, the status is Ready on return.
  view->reactivate();
  EXPECT_FALSE(view->cleanedUp());
  EXPECT_EQ(view->status(), View::Ready);
  EXPECT_TRUE(view->camera());
  EXPECT_TRUE(view->renderer());
}

TEST_F(ZVSphericalPlayerViewOldTest, ADirectorTrackSetsTheAspectAndDropsTheCamera) {
  // Built by hand and not through pendingMovie, because the track has to be on the provider before
  // the view is constructed.
  auto provider = std::make_shared<PendingVideoProvider>(platform::Size{128, 64}, 3, 2);
  auto track = std::make_shared<MotionMap>();
  track->setPunchAspectRatio(1);
  provider->setDirectorTrackURL(std::filesystem::path("/recorded.stimm"));
  provider->setMotionMap(track);
  view = View::initWithSphericalAssetProvider(provider, delegate);
  // The provider has not been finished, so the camera, the track and the aspect are already
  // settled during construction.
  EXPECT_FALSE(view->camera());
  EXPECT_EQ(view->framoraMotionMap(), track);
  EXPECT_EQ(view->framoraAspectRatio(), 1u);
  // A 1:1 director track in a 500 × 300 view: a 300-wide layer in the middle, at full height.
  view->updateMetalLayerForFrame({0, 0, {500, 300}});
  const Rect frame = view->metalLayer()->CAMetalLayer()->frame();
  EXPECT_EQ(frame.x, 100);
  EXPECT_EQ(frame.size.width, 300);
  EXPECT_EQ(frame.size.height, 300);
}

TEST_F(ZVSphericalPlayerViewOldTest, MediaOfNoSizeOffersTheHighestLevel) {
  pendingMovie({0, 0}, 3, 2);
  // The same value as for a view without a provider: a size of zero puts no limit on the quality.
  EXPECT_EQ(view->highestQualityPlaybackAvailable(), 6u);
}

// ---- Players, readiness, recovery, seeking and the trim end, over real players ----

// A front/back pair of small movies of `seconds` each, with a calibration, set up through the view.
class ZVSphericalPlayerViewOldPlaybackTest : public ZVSphericalPlayerViewOldTest {
 protected:
  // The manual clock is installed before any view exists, so timers made during set-up already
  // follow it.
  void SetUp() override {
    ZVSphericalPlayerViewOldTest::SetUp();
    clock = platform::ManualClock::install();
  }
  // The view is cleaned while the manual clock is still current, and only then is the clock
  // removed. In the other order the clean-up would run without the clock its timers were made on.
  void TearDown() override {
    ZVSphericalPlayerViewOldTest::TearDown();
    platform::Clock::setCurrent(nullptr);
  }
  // The view over a front/back pair; empty when ffmpeg could not make the movies.
  bool openPair(double seconds = 1) {
    // Made once per binary, kept until it ends.
    static const testsupport::TemporaryFolder folder;
    // Tenths of a second keep the file names of different lengths apart: 1 gives "10" and 10.5
    // gives "105".
    const std::string tag = std::to_string(int(seconds * 10));
    const auto front = folder / ("front" + tag + ".mp4"), back = folder / ("back" + tag + ".mp4");
    // Movies already made for this length are used again, so ffmpeg is not run for each test.
    if (!std::filesystem::exists(front) &&
        (filetest::MakeMovie(front, {64, 32, 1, false, seconds}).empty() ||
         filetest::MakeMovie(back, {64, 32, 1, false, seconds}).empty()))
      return false;
    auto provider = ZVSphericalVideoAssetProvider::initWithFrontURL(
        platform::URL::fileURL(front), platform::URL::fileURL(back), std::nullopt, filetest::Calibration(2));
    view = View::initWithSphericalAssetProvider(provider, delegate);
    // The frame loop stays out of the way: it would render on every refresh the test advances.
    view->setActive(false);
    // The players exist by the time the view is returned, so a null master player means that
    // set-up did not succeed and the caller skips its test.
    return view->masterPlayer() != nullptr;
  }
  // Moving the clock makes timers due, and draining the main queue then runs what they put there.
  // Checks after this call see the outcome of both.
  void advance(double seconds) {
    clock->advance(platform::secondsToDuration(seconds));
    platform::DispatchQueue::drainMain();
  }
  // For work such as seeks, whose completion is not tied to the manual clock. Runs the main queue
  // until the condition holds and returns whether it did.
  static bool waitFor(const std::function<bool()>& predicate) {
    return platform::DispatchQueue::runMainUntil(predicate);
  }
  // The second value is the length of one refresh at 60 per second.
  platform::media::DisplayTimeStamp now() const { return {clock->now(), platform::secondsToDuration(1.0 / 60)}; }

  std::shared_ptr<platform::ManualClock> clock;
};

TEST_F(ZVSphericalPlayerViewOldPlaybackTest, APairIsReadyTogetherAndALateBackIsRebuiltOnce) {
  if (!openPair()) GTEST_SKIP() << "ffmpeg could not make the movies";
  ASSERT_EQ(view->status(), View::Ready);
  ASSERT_TRUE(view->playerFront() && view->playerBack());
  EXPECT_EQ(view->masterPlayer(), view->playerFront());
  EXPECT_FALSE(view->playerSingle());

  // The back reports 0.6 s after the front: the pair is made again, once, and is then ready.
  view->updateStatus(View::NotReady);
  view->pairReadiness()->reset(2);
  // Kept to recognise a rebuild: a rebuilt pair has new player objects, so comparing pointers is
  // enough.
  const auto front = view->playerFront();
  view->playerIsReady(front);
  // At 0.45 s the half-second limit has not passed and the pair must be untouched. The next step
  // brings the total to 0.6 s, past it.
  advance(0.45);
  EXPECT_EQ(view->playerFront(), front);
  advance(0.15);
  const auto rebuilt = view->playerFront();
  EXPECT_NE(rebuilt, front);
  EXPECT_EQ(view->status(), View::Ready);
  // A further second would let a second rebuild happen if the wait were started again for the new
  // pair.
  advance(1);
  EXPECT_EQ(view->playerFront(), rebuilt);
  // The first Ready is from set-up, NotReady from the call above, and the last Ready from the
  // rebuilt pair. The rebuild adds no status of its own.
  EXPECT_EQ(delegate->statuses, (std::vector<int64_t>{View::Ready, View::NotReady, View::Ready}));

  // Within half a second the pair stays as it is.
  view->updateStatus(View::NotReady);
  view->pairReadiness()->reset(2);
  // The back reports first this time, which shows that the order within the pair does not matter.
  view->playerIsReady(view->playerBack());
  advance(0.4);
  view->playerIsReady(view->playerFront());
  EXPECT_EQ(view->status(), View::Ready);
  // Goes well past the half second after the first report, so a wait left running after the pair
  // was complete would show itself as a rebuild.
  advance(1);
  EXPECT_EQ(view->playerFront(), rebuilt);
}

TEST_F(ZVSphericalPlayerViewOldPlaybackTest, OneSidedTicksRebuildOnlyTheSilentOutputAndOnlyBeforeTheFirstFrame) {
  if (!openPair()) GTEST_SKIP() << "ffmpeg could not make the movies";
  const auto front = view->videoOutputFront(), back = view->videoOutputBack();
  ASSERT_TRUE(front && back);
  // A detached output gets no frames, while the front goes on delivering. That is the one-sided
  // tick which the counter is for.
  view->playerBack()->currentItem()->removeOutput(back);
  // Stops one tick short of the limit: each tick adds one to the counter and the output must not
  // have been replaced yet.
  for (int tick = 1; tick < View::kOutputRecoveryTicks; ++tick) {
    EXPECT_FALSE(view->processFrameAtTimeInterval(now()).isValid() && view->hasNewPixelBuffer());
    ASSERT_EQ(view->failedCounter(), tick);
  }
  EXPECT_EQ(view->videoOutputBack(), back);
  // The tick that reaches the limit. It sets the counter back at once, although the output itself
  // is remade only when the main queue runs.
  view->processFrameAtTimeInterval(now());
  EXPECT_EQ(view->failedCounter(), 0);
  // The output is remade on the main thread, where its player lives.
  platform::DispatchQueue::drainMain();
  EXPECT_NE(view->videoOutputBack(), back);
  EXPECT_EQ(view->videoOutputFront(), front);
  EXPECT_EQ(view->failedCounter(), 0);
  EXPECT_FALSE(view->hasNewPixelBuffer());

  // The remade output delivers: a pair is handed over, first track first, at the front's time.
  view->processFrameAtTimeInterval(now());
  ASSERT_TRUE(view->outputsWorking());
  ASSERT_TRUE(view->hasNewPixelBuffer());
  EXPECT_EQ(view->getCurrentFrameData()->pixelBuffers().size(), 2u);
  EXPECT_EQ(view->sampleTime(), Time::zero());
  // From now on silent ticks are a paused movie, not a broken output.
  const auto working = view->videoOutputBack();
  // The same detachment as before, but now after a first pair has been delivered, and for twice
  // the number of ticks that caused the rebuild.
  view->playerBack()->currentItem()->removeOutput(working);
  for (int tick = 0; tick < 2 * View::kOutputRecoveryTicks; ++tick) view->processFrameAtTimeInterval(now());
  platform::DispatchQueue::drainMain();
  EXPECT_EQ(view->videoOutputBack(), working);
  EXPECT_EQ(view->failedCounter(), 0);
}

TEST_F(ZVSphericalPlayerViewOldPlaybackTest, FiftyRequestsDuringASeekSeekEachPlayerTwice) {
  if (!openPair()) GTEST_SKIP() << "ffmpeg could not make the movies";
  // The first request starts a seek to 0.01 s. The other 49 arrive while it runs and only move the
  // chase time, which ends at 0.50 s.
  for (int i = 1; i <= 50; ++i) view->seekToTime(Time::make(i, 100));
  EXPECT_TRUE(view->isSeeking());
  EXPECT_EQ(view->chaseTime(), Time::make(50, 100));
  ASSERT_TRUE(waitFor([&] { return !view->isSeeking(); }));
  for (const auto& player : {view->playerFront(), view->playerBack()}) {
    // One seek for the first request and one for the last chase time; the 48 targets between them
    // are never sought.
    EXPECT_EQ(player->seekCount(), 2u);
    // Times compare by value and not by timescale: 50/100 equals 1/2.
    EXPECT_EQ(player->currentTime(), Time::make(1, 2));
  }
  // The time already sought and shown seeks nothing.
  view->seekToTime(Time::make(50, 100));
  EXPECT_FALSE(view->isSeeking());
  EXPECT_EQ(view->playerFront()->seekCount(), 2u);
}

TEST_F(ZVSphericalPlayerViewOldPlaybackTest, PlayDuringASeekStartsThePairAtTheTarget) {
  if (!openPair()) GTEST_SKIP() << "ffmpeg could not make the movies";
  view->setActive(true);
  view->updateStatus(View::NotReady);
  view->play();
  EXPECT_FALSE(view->isPlaying()) << "not ready: nothing starts";
  view->updateStatus(View::Ready);

  view->seekToTime(Time::make(1, 2));
  view->play();
  // Playing here is the view's intention. It is true as soon as play is called, while both players
  // stay at rate 0 until the seek is done, so that neither starts from the old position.
  EXPECT_TRUE(view->isPlaying());
  EXPECT_EQ(view->playerFront()->rate(), 0);
  EXPECT_EQ(view->playerBack()->rate(), 0);
  // Waits for the back's rate as well as for the end of the seek, because the players are started
  // after the seek completes.
  ASSERT_TRUE(waitFor([&] { return !view->isSeeking() && view->playerBack()->rate() > 0; }));
  for (const auto& player : {view->playerFront(), view->playerBack()}) {
    EXPECT_EQ(player->rate(), 1);
    // The manual clock is not moved in this test, so the players are still exactly at the target
    // although their rate is 1.
    EXPECT_EQ(player->currentTime(), Time::make(1, 2));
  }
  view->pause();
  EXPECT_FALSE(view->isPlaying());
}

TEST_F(ZVSphericalPlayerViewOldPlaybackTest, TheTrimEndPausesSeeksThereAndReportsTheEndOnce) {
  // The movies run half a second beyond the trim end at 10 s, so the end reported below is that of
  // the trim and not of the movie.
  if (!openPair(10.5)) GTEST_SKIP() << "ffmpeg could not make the movies";
  view->trimTimeUpdated(Time::make(5, 1), true);
  EXPECT_FALSE(view->trimEndTimer()) << "a trim start arms nothing";
  view->trimTimeUpdated(Time::make(10, 1), false);
  ASSERT_TRUE(view->trimEndTimer());
  EXPECT_EQ(view->trimEndTimerTime(), Time::make(10, 1));
  view->play();
  ASSERT_TRUE(view->isPlaying());
  // Twenty steps of 0.5 s bring playback exactly to 10 s, with the main queue drained after each
  // step.
  for (int step = 0; step < 20; ++step) advance(0.5);
  EXPECT_EQ(delegate->ends, 1);
  EXPECT_FALSE(view->isPlaying());
  ASSERT_TRUE(waitFor([&] { return !view->isSeeking(); }));
  EXPECT_EQ(view->playerFront()->currentTime(), Time::make(10, 1));
  EXPECT_EQ(view->playerBack()->rate(), 0);
  // Time running on after the trim end must not report the end again.
  advance(1);
  EXPECT_EQ(delegate->ends, 1);
  view->trimTimesCleared();
  EXPECT_FALSE(view->trimEndTimer());
}

TEST_F(ZVSphericalPlayerViewOldPlaybackTest, ThePhotoClockStopsOnceAtTheEndOfItsDirectorTrack) {
  auto photo = ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4));
  view = View::initWithSphericalAssetProvider(photo, delegate);
  view->setActive(false);
  auto track = std::make_shared<MotionMap>();
  track->setTimeRange(platform::media::TimeRange::make(Time::zero(), Time::make(5, 1)));
  // The track is given to the finished view here, not to the provider, and supplies the end of the
  // otherwise endless photo clock.
  view->setFramoraMotionMap(track);
  const auto timebase = view->photoMotionTimebase();
  ASSERT_TRUE(timebase);
  view->play();
  EXPECT_EQ(delegate->rates, std::vector<float>{1});
  advance(4);
  EXPECT_EQ(view->getTimeForDisplayFromTimebase(timebase), Time::make(4, 1));
  // The clock is now at 6 s, one second past the track. The time answered is held at the track's
  // end of 5 s.
  advance(2);
  EXPECT_EQ(view->currentTime(), Time::make(5, 1));
  EXPECT_EQ(view->getTimeForDisplayFromTimebase(timebase), Time::make(5, 1));
  // Asking again past the end gives the same time and must not repeat the stop, which the single 0
  // in rates and the single end below confirm.
  EXPECT_EQ(view->getTimeForDisplayFromTimebase(timebase), Time::make(5, 1));
  EXPECT_EQ(delegate->rates, (std::vector<float>{1, 0}));
  EXPECT_EQ(delegate->ends, 1);
  EXPECT_EQ(view->rate(), 0);
  EXPECT_EQ(view->duration(), Time::make(5, 1));
}

TEST_F(ZVSphericalPlayerViewOldPlaybackTest, APhotoTimeObserverRunsOnTheMainQueueWithThePhotoClockAndIsKeptAlone) {
  auto photo = ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4));
  view = View::initWithSphericalAssetProvider(photo, delegate);
  view->setActive(false);
  std::vector<Time> seen;
  // The null queue stands for the main queue. The callback appends to a vector without a lock,
  // which works because advance() drains that queue on this thread.
  const auto token = view->addPeriodicTimeObserverForInterval(Time::make(1, 1), nullptr,
                                                              [&](Time time) { seen.push_back(time); });
  ASSERT_TRUE(token);
  EXPECT_FALSE(view->addPeriodicTimeObserverForInterval(Time::make(1, 2), nullptr, [](Time) {}))
      << "a second observer is refused and the first kept";
  view->play();
  advance(1);
  advance(1);
  // The exact list also shows that the observer is not called at time zero when play starts.
  EXPECT_EQ(seen, (std::vector<Time>{Time::make(1, 1), Time::make(2, 1)}));
  // Another object is not the observer: it changes nothing.
  view->removeTimeObserver(std::make_shared<int>(0));
  advance(1);
  // The third call proves that the observer survived the removal with a foreign token.
  EXPECT_EQ(seen.size(), 3u);
  view->removeTimeObserver(token);
  EXPECT_FALSE(view->photoMotionPeriodicTimeObserver());
  // Two more seconds would bring two more calls if the observer were still attached.
  advance(2);
  EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
