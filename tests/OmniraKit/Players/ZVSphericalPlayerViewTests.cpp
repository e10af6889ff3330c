// The spherical player view without movies: providers whose set-up the test completes, the CPU
// device and its renderer, live batches made of small pixel buffers.
#include "OmniraKit/Players/ZVSphericalPlayerView.h"

#include <gtest/gtest.h>

#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/Live/ZVSphericalLTPAssetProvider.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "SphericalPlayerViewTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/image/BitmapImage.h"
#include "platform/media/FourCharCode.h"
#include "platform/media/VideoFormatDescription.h"

namespace {

using platform::Rect;
using platform::media::PixelBufferPtr;
using platform::media::SampleBufferPtr;
using platform::media::Time;
using View = ZVSphericalPlayerView;
using sphericalplayertest::HeldVideoProvider;
using sphericalplayertest::RecordingDelegate;

// Each call creates a separate buffer, so tests can tell buffers of equal size apart by comparing
// pointers.
PixelBufferPtr buffer(int32_t width, int32_t height) {
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  attributes.width = width;
  attributes.height = height;
  return platform::media::PixelBuffer::create(attributes);
}

// The timing holds a duration of 1/30 s, then `time` as the presentation time, then an invalid
// decode time. The format description is made from the image itself, so its dimensions always
// agree with the buffer.
SampleBufferPtr sample(int32_t width, int32_t height, Time time = Time::make(1, 30)) {
  const PixelBufferPtr image = buffer(width, height);
  platform::media::SampleTimingInfo timing{Time::make(1, 30), time, Time::invalid()};
  return platform::media::SampleBuffer::createReadyWithImageBuffer(
      image, platform::media::VideoFormatDescription::createForImageBuffer(*image), timing);
}

std::shared_ptr<View::PixelBuffers> buffers(std::initializer_list<PixelBufferPtr> list) {
  return std::make_shared<View::PixelBuffers>(list);
}

// The factor works as a tag: a bundle deposited with scaled(3) can be told from one deposited with
// scaled(2) when its matrix is read back.
View::Matrix scaled(float factor) {
  View::Matrix m{};
  for (int i = 0; i < 4; ++i) m.columns[i][i] = factor;
  return m;
}

class ZVSphericalPlayerViewTest : public ::testing::Test {
 protected:
  void SetUp() override { delegate = std::make_shared<RecordingDelegate>(); }
  void TearDown() override {
    // The view can be null if a test stops early. Draining the main queue after the view is
    // released runs what is still queued there before the next test starts.
    if (view) view->clean();
    view.reset();
    platform::DispatchQueue::drainMain();
  }
  // The view is made before complete(), since the provider holds its set-up until then and the
  // view must be there to receive the result. On return the view has its renderer, and the
  // provider is handed back for tests that go on to change it.
  std::shared_ptr<HeldVideoProvider> readyMovie(platform::Size size, int64_t projection, int buffers) {
    auto provider = std::make_shared<HeldVideoProvider>(size, projection, buffers);
    view = View::initWithSphericalAssetProvider(provider, delegate);
    provider->complete();
    return provider;
  }
  void deposit(std::shared_ptr<View::PixelBuffers> list, Time time, float stabilization = 1) {
    // The 7, 8 and 9 come back as the ERS, warp file and nadir file indices; being different, they
    // would reveal a mix-up between the three. The default factor 1 makes the stabilization the
    // identity. The new-buffer flag stays up after this call.
    view->setCurrentPixelBuffers(std::move(list), scaled(stabilization), 7, 8, 9, scaled(1), time, nullptr);
  }

  std::shared_ptr<RecordingDelegate> delegate;
  std::shared_ptr<View> view;
};

// The plan depends only on the buffer count and the projection, so no view or provider is needed.
// Up to one buffer gives a single track, where projection 3 picks the front movie. With more,
// projections 6 and 7 give the top and bottom pair, and the other cases listed give front and
// back.
TEST(ZVSphericalPlayerViewTrackPlan, PicksTheAssetsAndPixelFormatOfEachLayout) {
  using L = View::TrackLayout;
  using A = View::TrackAsset;
  const uint32_t v = platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange;
  const uint32_t f = platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange;
  struct Case {
    int buffers;
    int64_t projection;
    L layout;
    std::vector<A> assets;
    // Empty for the top and bottom pair, where the plan names no pixel format. Single tracks ask
    // for video range and the front and back pair for full range.
    std::optional<uint32_t> format;
  };
  const Case cases[] = {
      {1, 3, L::Single, {A::Front}, v},  // one fisheye buffer plays the front movie
      {1, 4, L::Single, {A::Stitched}, v},
      {0, 6, L::Single, {A::Stitched}, v},
      {2, 6, L::DualEAC, {A::Top, A::Bottom}, std::nullopt},
      {2, 7, L::DualEAC, {A::Top, A::Bottom}, std::nullopt},
      {2, 3, L::DualFisheye, {A::Front, A::Back}, f},
      {3, 1, L::DualFisheye, {A::Front, A::Back}, f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.buffers << " buffers, projection " << c.projection);
    const View::TrackPlan plan = View::trackPlanFor(c.buffers, c.projection);
    EXPECT_EQ(plan.layout, c.layout);
    EXPECT_EQ(plan.assets, c.assets);
    EXPECT_EQ(plan.pixelFormat, c.format);
  }
}

TEST(ZVSphericalPlayerViewLayout, FitsTheFrameToTheAspectCode) {
  struct Case {
    uint64_t code;
    bool vertical;
    Rect expected;
  };
  const Rect full{10, 20, 1920, 1080};
  // The height stays 1080 and the spare width is split evenly on both sides. Code 3 vertical is
  // 9:16, so the width is 1080 * 9 / 16 = 607.5 and the left margin (1920 - 607.5) / 2 = 656.25.
  // Code 2 is 4:3: 1440 wide, with margins of 240. The origin 10, 20 is not zero, so a result that
  // forgot to add it would fail.
  const Case cases[] = {
      {3, false, full},                       // already 16:9
      {0, false, full},                       // unknown codes are 16:9
      {1, false, {10 + 420, 20, 1080, 1080}}, // too wide: centred square
      {3, true, {10 + 656.25, 20, 607.5, 1080}},
      {2, false, {10 + 240, 20, 1440, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code << (c.vertical ? " vertical" : ""));
    const Rect r = View::displayFrameSizeFromTotalFrame(full, c.code, c.vertical);
    EXPECT_DOUBLE_EQ(r.x, c.expected.x);
    EXPECT_DOUBLE_EQ(r.y, c.expected.y);
    EXPECT_DOUBLE_EQ(r.size.width, c.expected.size.width);
    EXPECT_DOUBLE_EQ(r.size.height, c.expected.size.height);
  }
  // Too tall: the width stays and the height is centred.
  const Rect tall = View::displayFrameSizeFromTotalFrame({0, 0, 1000, 1000}, 3, false);
  // At 16:9 a width of 1000 allows a height of 1000 * 9 / 16 = 562.5, which leaves (1000 - 562.5)
  // / 2 = 218.75 above the frame.
  EXPECT_DOUBLE_EQ(tall.size.height, 562.5);
  EXPECT_DOUBLE_EQ(tall.y, 218.75);
  // A zero frame has no ratio and comes back as it is.
  const Rect zero = View::displayFrameSizeFromTotalFrame({5, 5, 0, 0}, 1, false);
  // Width over height would be 0 / 0 here, so the frame must come back before that ratio can turn
  // the size into NaN.
  EXPECT_DOUBLE_EQ(zero.size.width, 0);
}

TEST_F(ZVSphericalPlayerViewTest, PlainViewingLaysTheLongerSideHorizontally) {
  view = View::initWithCoder();
  // The frame is taller than wide, so the layer takes 1000 as its width and 800 as its height. The
  // origin stays where it was, and the rotation stays 0: the sides are swapped, the layer is not
  // turned.
  view->updateMetalLayerForFrame({3, 4, 800, 1000});
  const Rect r = view->metalLayer()->CAMetalLayer()->frame();
  EXPECT_DOUBLE_EQ(r.x, 3);
  EXPECT_DOUBLE_EQ(r.y, 4);
  EXPECT_DOUBLE_EQ(r.size.width, 1000);
  EXPECT_DOUBLE_EQ(r.size.height, 800);
  EXPECT_EQ(view->metalLayer()->CAMetalLayer()->rotation(), 0);
  ASSERT_TRUE(view->camera());
}

TEST_F(ZVSphericalPlayerViewTest, AnUnstitchedMovieDefaultsToLevel2AndReframingDropsItTo0) {
  readyMovie({2880, 1440}, 3, 2);
  // The default of 2 can only be expected where both the media and the device reach it. These
  // asserts stop the test with a clear cause on a device with another support level.
  ASSERT_GE(view->highestQualityPlaybackAvailable(), 2u);
  ASSERT_EQ(ZVSphericalUtilities::checkSupportLevelForDevice(), 2);
  EXPECT_EQ(view->currentQualityLevelSelected(), 2u);
  EXPECT_EQ(view->currentRenderingQualityLevel(), 2u);
  ASSERT_TRUE(view->renderer());
  EXPECT_TRUE(view->readyToGrabPixelBuffers());
  EXPECT_TRUE(view->mediaNeedsToBeStitched());
  EXPECT_EQ(view->sourceProjection(), 3);

  // Reframing lowers the level being rendered but not the one selected. The selected 2 is what
  // code 0 goes back to at the end.
  view->setFramoraAspectRatio(3);
  EXPECT_EQ(view->currentRenderingQualityLevel(), 0u);
  EXPECT_EQ(view->currentQualityLevelSelected(), 2u);
  view->setFramoraAspectRatio(1);  // a change between two codes keeps the level
  EXPECT_EQ(view->currentRenderingQualityLevel(), 0u);
  view->setFramoraAspectRatio(0);
  EXPECT_EQ(view->currentRenderingQualityLevel(), 2u);
}

TEST_F(ZVSphericalPlayerViewTest, StitchedMediaPhotosAndLivePreviewsPlayAtTheirHighestLevel) {
  readyMovie({3840, 1920}, 4, 1);
  EXPECT_EQ(view->currentQualityLevelSelected(), view->highestQualityPlaybackAvailable());
  // The level is remembered rather than written as a number, since the highest one for stitched
  // media is not fixed by this test.
  const uint64_t level = view->currentRenderingQualityLevel();
  view->setFramoraAspectRatio(3);  // stitched media is not lowered for reframing
  EXPECT_EQ(view->currentRenderingQualityLevel(), level);

  // The fixture holds one view at a time and TearDown cleans only the last, so each view is
  // cleaned before it is replaced.
  view->clean();
  auto photo = ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4));
  view = View::initWithSphericalAssetProvider(photo, delegate);
  // A photo provider needs no complete() call from the test: the view is ready as soon as it is
  // made.
  EXPECT_EQ(view->status(), View::Ready);
  EXPECT_TRUE(view->singleFrame());
  EXPECT_EQ(view->currentQualityLevelSelected(), view->highestQualityPlaybackAvailable());
  EXPECT_TRUE(view->macDisplayLink());

  view->clean();
  auto live = ZVSphericalLTPAssetProvider::initWithGeoCalibration(nullptr);
  live->setAssetSize({1920, 960});
  view = View::initWithSphericalAssetProvider(live, delegate);
  EXPECT_EQ(view->status(), View::Ready);
  EXPECT_EQ(view->currentQualityLevelSelected(), view->highestQualityPlaybackAvailable());
  // The view registers itself with the live source. The cast is needed because the view's delegate
  // base may lie at another address than the view itself, so the raw pointers have to be compared
  // as the same type.
  EXPECT_EQ(live->delegate().get(), static_cast<ZVSphericalLTPAssetProviderDelegate*>(view.get()));
}

TEST_F(ZVSphericalPlayerViewTest, AQualityLevelAlreadyRenderedLeavesTheRendererAlone) {
  readyMovie({2880, 1440}, 3, 2);
  const auto renderer = view->renderer();
  ASSERT_TRUE(renderer);
  // A marker the view's own settings never carry.
  ZVRendererSettings marker = renderer->stateManager()->settings();
  marker.setPunchTextureSize({17, 19});
  renderer->updateWithRendererSettings(marker);
  // Level 2 is what the view already renders, so this must return without sending settings. The 17
  // survives only if the renderer was not updated.
  view->setQualityLevel(2);
  EXPECT_DOUBLE_EQ(renderer->stateManager()->settings().punchTextureSize().width, 17);
  // A different level does send the view's own settings, which overwrite the marker.
  view->setQualityLevel(1);
  EXPECT_EQ(view->currentRenderingQualityLevel(), 1u);
  EXPECT_NE(renderer->stateManager()->settings().punchTextureSize().width, 17);
  EXPECT_EQ(view->renderer(), renderer);  // reconfigured, not remade
}

TEST_F(ZVSphericalPlayerViewTest, ALevelChosenBeforeSetUpStaysAndNothingTouchesAMissingRenderer) {
  auto provider = std::make_shared<HeldVideoProvider>(platform::Size{2880, 1440}, 3, 2);
  view = View::initWithSphericalAssetProvider(provider, delegate);
  // Before complete() there is no renderer, so the level and the options can only be stored.
  // Set-up then has to use the chosen 1 and not put the default 2 of unstitched media over it.
  view->setQualityLevel(1);
  view->setOptions(platform::Value::dictionary({}));
  EXPECT_FALSE(view->renderer());
  provider->complete();
  EXPECT_EQ(view->currentQualityLevelSelected(), 1u);
  EXPECT_EQ(view->currentRenderingQualityLevel(), 1u);
}

TEST_F(ZVSphericalPlayerViewTest, ASetUpErrorIsToldOnceAndMakesNoRenderer) {
  auto provider = std::make_shared<HeldVideoProvider>(platform::Size{2880, 1440}, 3, 2);
  view = View::initWithSphericalAssetProvider(provider, delegate);
  // The failed set-up reaches the delegate as a single Failed status, and the view keeps the error
  // without making a renderer.
  provider->complete(platform::Error::make("test", 1));
  EXPECT_EQ(delegate->statuses, std::vector<int64_t>{View::Failed});
  EXPECT_TRUE(view->error());
  EXPECT_FALSE(view->renderer());
  // The view has already failed, so a second error must not be passed on: the delegate's list
  // stays at one entry.
  view->rendererFailed(platform::Error::make("test", 2));
  EXPECT_EQ(delegate->statuses.size(), 1u);
}

TEST_F(ZVSphericalPlayerViewTest, ANewProviderReusesTheRenderLayerAndTheGestures) {
  view = View::initWithCoder();
  const auto layer = view->metalLayer();
  // The counts are taken before a provider is set. A layer or recognizer added again at each
  // change of provider would make them grow over the two changes below.
  const size_t sublayers = view->layer()->sublayers().size();
  const size_t gestures = view->gestureRecognizers().size();
  ASSERT_EQ(gestures, 2u);
  auto live = ZVSphericalLTPAssetProvider::initWithGeoCalibration(nullptr);
  live->setAssetSize({1920, 960});
  view->changeAssetProvider(live);
  auto photo = ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4));
  view->changeAssetProvider(photo);
  EXPECT_EQ(view->metalLayer(), layer);
  EXPECT_EQ(view->layer()->sublayers().size(), sublayers);
  EXPECT_EQ(view->gestureRecognizers().size(), gestures);
  // The old live source no longer feeds the view.
  EXPECT_FALSE(live->delegate());
}

TEST_F(ZVSphericalPlayerViewTest, TheInitialFrameLivesUntilTheRendererIsMade) {
  auto provider = std::make_shared<HeldVideoProvider>(platform::Size{2880, 1440}, 3, 2);
  // The 8 by 8 buffer stands in until the movie can be rendered. The view lets go of it once
  // set-up has made the renderer.
  view = View::initWithSphericalAssetProvider(provider, delegate, buffer(8, 8));
  EXPECT_TRUE(view->wasGivenInitialFrame());
  EXPECT_TRUE(view->initialFrame());
  provider->complete();
  EXPECT_TRUE(view->renderer());
  EXPECT_FALSE(view->initialFrame());
}

TEST_F(ZVSphericalPlayerViewTest, TheSlotHandsOverOnlyTheNewestBundle) {
  readyMovie({2880, 1440}, 3, 2);
  EXPECT_FALSE(view->hasNewPixelBuffer());
  // Four separate buffers, so that the pointers checked below tell which deposit was handed over.
  const PixelBufferPtr a = buffer(4, 4), b = buffer(4, 4), c = buffer(4, 4), d = buffer(4, 4);
  deposit(buffers({a, b}), Time::make(1, 30), 2);
  // The first bundle has not been taken yet. The slot holds one bundle, so this deposit replaces a
  // and b, together with their matrix and time, instead of queueing behind them.
  deposit(buffers({c, d}), Time::make(2, 30), 3);
  EXPECT_TRUE(view->hasNewPixelBuffer());
  // Taking the frame data lowers the new-buffer flag but does not empty the slot.
  const auto frame = view->getCurrentFrameData();
  ASSERT_EQ(frame->pixelBuffers().size(), 2u);
  EXPECT_EQ(frame->pixelBuffers()[0], c);
  EXPECT_EQ(frame->pixelBuffers()[1], d);
  EXPECT_EQ(frame->expectedNumberOfPixelBuffers(), 2);
  EXPECT_EQ(frame->frameStabilizationMatrix(), scaled(3));
  EXPECT_EQ(frame->frameERSStabilizationArrayIndex(), 7);
  EXPECT_EQ(frame->warpFileFrameIndex(), 8);
  EXPECT_EQ(frame->nadirFileFrameIndex(), 9);
  EXPECT_EQ(view->sampleTime(), Time::make(2, 30));
  EXPECT_FALSE(view->hasNewPixelBuffer());
  // The taken bundle stays readable until the next deposit.
  EXPECT_EQ(view->getCurrentFrameStabilizationMatrix(), scaled(3));

  deposit(buffers({a, b}), Time::make(3, 30));
  EXPECT_TRUE(view->hasNewPixelBuffer());
  // This getter counts as taking the bundle too, so the flag falls just as with
  // getCurrentFrameData().
  const auto held = view->getCurrentPixelBuffer();
  EXPECT_FALSE(view->hasNewPixelBuffer());
  deposit(buffers({c, d}), Time::make(4, 30));
  // The slot now holds the list with c and d, and that is the one emptied. `held` points to the
  // earlier list, which the deposit replaced without changing it.
  view->clearCurrentPixelBuffer();
  EXPECT_FALSE(view->hasNewPixelBuffer());
  EXPECT_EQ(held->size(), 2u);  // an earlier bundle is not touched
  const auto current = view->getCurrentPixelBuffer();
  // The same list goes back into the slot while the test keeps its own pointer to it, so clearing
  // the slot shows through `current`.
  deposit(current, Time::make(5, 30));
  view->clearCurrentPixelBuffer();
  EXPECT_TRUE(current->empty());  // emptied in place
  EXPECT_FALSE(view->getCurrentFrameMetadata());
}

TEST_F(ZVSphericalPlayerViewTest, TheBufferCountIsAskedUntilTheProviderKnowsIt) {
  auto provider = std::make_shared<HeldVideoProvider>(platform::Size{2880, 1440}, 3, 0);
  view = View::initWithSphericalAssetProvider(provider, delegate);
  EXPECT_EQ(view->expectedNumberOfPixelBuffers(), 0);
  // A count of 0 means not known yet, so the view asks the provider again and now gets 2. That
  // answer is kept: the later change to 1 no longer shows.
  provider->setNumberOfPixelBuffers(2);
  EXPECT_EQ(view->expectedNumberOfPixelBuffers(), 2);
  provider->setNumberOfPixelBuffers(1);
  EXPECT_EQ(view->expectedNumberOfPixelBuffers(), 2);

  view->clean();
  // Without a provider the getters fall back to plain values, 0 buffers and projection 1 among
  // them, and switching the nadir on reports false.
  view = View::initWithCoder();
  EXPECT_EQ(view->expectedNumberOfPixelBuffers(), 0);
  EXPECT_EQ(view->sourceProjection(), 1);
  EXPECT_FALSE(view->mediaNeedsToBeStitched());
  EXPECT_TRUE(view->getEACOverlapScales().isNull());
  EXPECT_FALSE(view->getNadirSerializer());
  EXPECT_FALSE(view->enableNadir(true));
}

TEST_F(ZVSphericalPlayerViewTest, LiveBatchesOfOneOrTwoOfTheRightWidthAreHandedOver) {
  auto live = ZVSphericalLTPAssetProvider::initWithGeoCalibration(nullptr);
  // A single sample is measured against this width. The rejected 48 by 32 sample has the right
  // height, so the width alone turns it away.
  live->setAssetSize({64, 32});
  view = View::initWithSphericalAssetProvider(live, delegate);
  // Lowers the flag in case set-up raised it, so that the first rejected batch is judged from a
  // known state.
  view->getCurrentPixelBuffer();

  struct Case {
    const char* name;
    std::vector<SampleBufferPtr> batch;
    size_t handedOver;  // 0: nothing deposited
  };
  // The second sample is 48 wide and would be refused alone, but a pair is taken as it comes.
  const SampleBufferPtr first = sample(64, 32), second = sample(48, 24);
  const Case cases[] = {
      {"empty", {}, 0},
      {"three", {sample(64, 32), sample(64, 32), sample(64, 32)}, 0},
      {"one of another width", {sample(48, 32)}, 0},
      {"a missing sample", {nullptr}, 0},
      {"one", {sample(64, 32)}, 1},
      {"two, widths not checked", {first, second}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order of the cases matters little: a refused batch leaves the flag down, and an accepted
    // one is taken below, which lowers it again for the next.
    live->updateSampleBuffers(c.batch);
    EXPECT_EQ(view->hasNewPixelBuffer(), c.handedOver > 0);
    if (c.handedOver) {
      const auto frame = view->getCurrentFrameData();
      EXPECT_EQ(frame->pixelBuffers().size(), c.handedOver);
      // The samples carry a time of 1/30, yet a live frame is handed over with an invalid time, so
      // sampleTime() cannot be used to place live frames.
      EXPECT_FALSE(view->sampleTime().isValid());
    }
  }
  live->updateSampleBuffers({first, second});
  const auto pair = view->getCurrentPixelBuffer();
  ASSERT_EQ(pair->size(), 2u);
  // The image buffers are passed on themselves, not copied, and in the order of the batch.
  EXPECT_EQ((*pair)[0], first->imageBuffer());
  EXPECT_EQ((*pair)[1], second->imageBuffer());
}

TEST_F(ZVSphericalPlayerViewTest, OutputProjectionAndGeoCalModeOnlyReconfigureWhatChanged) {
  readyMovie({2880, 1440}, 3, 2);
  const auto renderer = view->renderer();
  view->getCurrentPixelBuffer();
  // The flag was lowered just before and no frame arrives, so the change of mode alone offers the
  // current frame to the renderer again.
  view->changeGeoCalMode(5);
  EXPECT_TRUE(view->hasNewPixelBuffer());
  view->enableOutputProjection(1);
  EXPECT_EQ(renderer->stateManager()->settings().outputProjection(), 1u);
  EXPECT_TRUE(renderer->stateManager()->settings().fullScreen());
  // The output projection changes the renderer settings, but the level stays at the default 2.
  EXPECT_EQ(view->currentRenderingQualityLevel(), 2u);
  // Starting from the current settings changes only the punch size, so the projection the view
  // compares against is still 1.
  ZVRendererSettings marker = renderer->stateManager()->settings();
  marker.setPunchTextureSize({17, 19});
  renderer->updateWithRendererSettings(marker);
  // Asking for the projection already in use must not send settings, which would wipe the 17.
  view->enableOutputProjection(1);
  EXPECT_DOUBLE_EQ(renderer->stateManager()->settings().punchTextureSize().width, 17);
}

TEST_F(ZVSphericalPlayerViewTest, CleanLeavesStatus0AndReactivateSetsUpAgain) {
  auto photo = ZVSphericalPhotoAssetProvider::initWithCGImage(platform::image::BitmapImage::make(64, 32, 4));
  view = View::initWithSphericalAssetProvider(photo, delegate);
  deposit(buffers({buffer(4, 4)}), Time::zero());
  // Without a clean() before it, this must do nothing. Setting up again here could lose the bundle
  // that is still waiting.
  view->reactivate();  // nothing was cleaned
  EXPECT_TRUE(view->hasNewPixelBuffer());
  view->clean();
  // The second call finds the renderer, display link and camera already gone and must leave the
  // same state behind.
  view->clean();
  EXPECT_EQ(view->status(), View::NotReady);
  EXPECT_TRUE(view->cleanedUp());
  EXPECT_FALSE(view->renderer());
  EXPECT_FALSE(view->macDisplayLink());
  EXPECT_FALSE(view->camera());
  EXPECT_FALSE(view->hasNewPixelBuffer());
  // No provider is passed in again, so clean() must leave the view able to set up from the one it
  // had. The photo needs no outside completion, so the status is Ready at once.
  view->reactivate();
  EXPECT_FALSE(view->cleanedUp());
  EXPECT_TRUE(view->renderer());
  EXPECT_TRUE(view->camera());
  EXPECT_EQ(view->status(), View::Ready);
}

}  // namespace
