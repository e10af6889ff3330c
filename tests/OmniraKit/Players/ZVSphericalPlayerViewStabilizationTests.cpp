// Stabilization of the spherical player view: the frame pair handed to the renderer and the
// current pair kept beside it, per mode and state, over a movie whose set-up the test completes,
// and the camera switches.
#include <gtest/gtest.h>

#include <cmath>

#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/Players/ZVSphericalPlayerView.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "SphericalPlayerViewTestSupport.h"
#include "platform/dispatch/DispatchQueue.h"

namespace {

using namespace sphericalplayertest;
using platform::media::Time;
using View = ZVSphericalPlayerView;

const View::Matrix kIdentity = platform::matrix_identity_float4x4;

// Puts `factor` on the diagonal, the last column included, and leaves zeros elsewhere. scaled(1)
// therefore equals the identity, while scaled(2) and scaled(3) differ from it and from each other,
// so a comparison shows which matrix came through.
View::Matrix scaled(float factor) {
  View::Matrix m{};
  for (int i = 0; i < 4; ++i) m.columns[i][i] = factor;
  return m;
}

// Frames turning about the vertical axis: world lock gives a rotation other than the identity.
std::shared_ptr<ZVZVMFFrameMetadata> turningTelemetry() {
  std::vector<ZVMFFrameMetadata::FrameData> frames(30);
  for (size_t k = 0; k < frames.size(); ++k) {
    // The second argument runs from 0.3 for frame 0 to 1.75 for frame 29 (0.05 * 29 + 0.3). The
    // 0.3 offset keeps even the first frame away from zero, and the step makes each frame differ
    // from the one before.
    frames[k].cori = Quat::Quaternion(Zelvo::Vector(0, 1, 0), 0.05f * float(k) + 0.3f);
    frames[k].grav = Zelvo::Vector(0, 1, 0);
  }
  return ZVZVMFFrameMetadata::initWithFrameData(std::move(frames));
}

class ZVSphericalPlayerViewStabilizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    delegate = std::make_shared<RecordingDelegate>();
    provider = std::make_shared<HeldVideoProvider>(platform::Size{2880, 1440}, 3, 2);
  }
  void TearDown() override {
    // A test that stops before making its view leaves the pointer null, hence the check. The main
    // queue is drained last, so blocks still queued there run now and do not leak into the next
    // test.
    if (view) view->clean();
    view.reset();
    platform::DispatchQueue::drainMain();
  }
  // The provider holds its set-up back until complete(), so the view has to exist first to be told
  // of it. Whatever set-up should see, such as a frame metadata provider, is given to the provider
  // before this call.
  void open() {
    view = View::initWithSphericalAssetProvider(provider, delegate);
    provider->complete();
  }
  // A frame whose stabilization matrix is `matrix` and whose ERS index is `index`; the flag
  // cleared again, as the renderer would.
  void deposit(const View::Matrix& matrix, std::optional<int64_t> index) {
    // The buffer list is empty because these tests read only the matrix and the index that travel
    // with it.
    view->setCurrentPixelBuffers(std::make_shared<View::PixelBuffers>(), matrix, index, std::nullopt, std::nullopt,
                                 kIdentity, Time::make(1, 30), nullptr);
    // Reading the frame lowers the new-buffer flag. When a test later finds the flag raised, the
    // call it made after the deposit raised it.
    view->getCurrentFrameData();
  }

  std::shared_ptr<RecordingDelegate> delegate;
  std::shared_ptr<HeldVideoProvider> provider;
  std::shared_ptr<View> view;
};

TEST_F(ZVSphericalPlayerViewStabilizationTest, EachModeHandsItsPairToTheRendererAndKeepsTheCurrentOne) {
  struct Case {
    uint64_t mode;
    bool matrixHandedOver;
    bool indexHandedOver;
  };
  const View::Matrix stabilized = scaled(2);
  // Mode 0 hands over neither value, mode 1 the matrix only, mode 3 both. Mode 2 is left out
  // because a fresh view already has it, and setting the stored mode again does nothing.
  for (const Case& c : {Case{0, false, false}, Case{1, true, false}, Case{3, true, true}}) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    open();
    // Each round needs a view that starts in mode 2; otherwise setting c.mode might not be a
    // change, and nothing would be handed over anew.
    ASSERT_EQ(view->currentStabilizationMode(), 2u);
    deposit(stabilized, 7);
    view->setStabilizationMode(c.mode);
    // No new frame was deposited: the mode change alone offers the same frame again, now with the
    // pair that fits the mode.
    EXPECT_TRUE(view->hasNewPixelBuffer());
    EXPECT_EQ(view->getCurrentFrameStabilizationMatrix(), c.matrixHandedOver ? stabilized : kIdentity);
    EXPECT_EQ(view->getCurrentFrameERSStabilizationArrayIndex(),
              c.indexHandedOver ? std::optional<int64_t>(7) : std::nullopt);
    // The newest values survive whatever is handed over.
    EXPECT_EQ(view->currentStabilizationMatrix(), stabilized);
    EXPECT_EQ(view->currentERSStabilizationArrayIndex(), 7);
    // open() replaces the view in the next round and TearDown cleans only the last one, so each
    // view is cleaned here.
    view->clean();
  }
}

TEST_F(ZVSphericalPlayerViewStabilizationTest, ERSIndexComesBackWhenStabilizationReturns) {
  open();
  // With the identity as the matrix, only the index can show whether stabilization is on: 7, then
  // none in mode 0, then 7 again in mode 2. The 7 is not deposited twice; it returns from the
  // current pair.
  deposit(kIdentity, 7);
  view->setStabilizationMode(0);
  EXPECT_EQ(view->getCurrentFrameERSStabilizationArrayIndex(), std::nullopt);
  view->getCurrentFrameData();
  view->setStabilizationMode(2);
  EXPECT_EQ(view->getCurrentFrameERSStabilizationArrayIndex(), 7);
  EXPECT_EQ(view->getCurrentFrameStabilizationMatrix(), kIdentity);
  EXPECT_TRUE(view->isStabilizationControlsEnabled());
}

TEST_F(ZVSphericalPlayerViewStabilizationTest, TheStoredModeChangesNothing) {
  open();
  deposit(scaled(2), 7);
  view->setStabilizationMode(2);
  // deposit() left the flag down, so a raised flag here would mean that setting mode 2 over mode 2
  // had handed the frame over again.
  EXPECT_FALSE(view->hasNewPixelBuffer());
  EXPECT_EQ(view->getCurrentFrameStabilizationMatrix(), scaled(2));
}

TEST_F(ZVSphericalPlayerViewStabilizationTest, TelemetryStateZeroHandsTheIdentityOverButKeepsTheComputedMatrix) {
  provider->setFrameMetadataProvider(turningTelemetry());
  open();
  // The time is set before the state changes, because the matrix is read straight after the change
  // without another frame coming in.
  view->setCurrentStabilizationTime(Time::make(10, 30));
  // The deposited matrix is the identity, so another value after the state change must have been
  // computed from the telemetry.
  deposit(kIdentity, 7);
  view->setZVMFStabilizationState(2);
  const View::Matrix worldLock = view->currentStabilizationMatrix();
  EXPECT_NE(worldLock, kIdentity);
  EXPECT_EQ(view->getCurrentFrameStabilizationMatrix(), worldLock);
  EXPECT_EQ(view->getCurrentFrameERSStabilizationArrayIndex(), std::nullopt);
  // Unlike a mode change, which keeps the newest index beside the renderer's pair, this state
  // change drops the 7 from both places.
  EXPECT_EQ(view->currentERSStabilizationArrayIndex(), std::nullopt);

  // Lowers the flag raised by state 2, so that the check below answers for state 0 alone.
  view->getCurrentFrameData();
  view->setZVMFStabilizationState(0);
  EXPECT_TRUE(view->hasNewPixelBuffer());
  EXPECT_EQ(view->getCurrentFrameStabilizationMatrix(), kIdentity);
  EXPECT_EQ(view->currentZVMFStabilizationState(), 0u);
}

TEST_F(ZVSphericalPlayerViewStabilizationTest, StabilizationControlsOnTelemetryMediaChangeTheStateOnly) {
  provider->setFrameMetadataProvider(turningTelemetry());
  open();
  ASSERT_TRUE(view->doesCurrentPlayerUseZVMFStabilizationState());
  // Mode 1 is neither the initial 2 nor the 0 or 2 that these controls write on media without
  // telemetry, so a stray write to the mode would show.
  view->setStabilizationMode(1);
  struct Step {
    bool on;
    uint64_t state;
  };
  // Off gives state 1 and on gives state 4. The last step repeats the first to show that the way
  // back from 4 works too, not just the start from the initial state.
  for (const Step& s : {Step{false, 1}, Step{true, 4}, Step{false, 1}}) {
    view->enableStabilizationControls(s.on);
    EXPECT_EQ(view->currentZVMFStabilizationState(), s.state);
    EXPECT_EQ(view->currentStabilizationMode(), 1u);
    EXPECT_TRUE(view->isStabilizationControlsEnabled());
    EXPECT_EQ(view->currentERSStabilizationArrayIndex(), std::nullopt);
  }
}

TEST_F(ZVSphericalPlayerViewStabilizationTest, StabilizationControlsWithoutTelemetrySetModeAndStateTogether) {
  open();
  ASSERT_FALSE(view->doesCurrentPlayerUseZVMFStabilizationState());
  deposit(scaled(3), 5);
  // Without telemetry, off writes 0 to both mode and state, and the renderer's pair falls back to
  // the identity and no index.
  view->enableStabilizationControls(false);
  EXPECT_EQ(view->currentStabilizationMode(), 0u);
  EXPECT_EQ(view->currentZVMFStabilizationState(), 0u);
  EXPECT_FALSE(view->isStabilizationControlsEnabled());
  EXPECT_EQ(view->getCurrentFrameStabilizationMatrix(), kIdentity);
  EXPECT_EQ(view->getCurrentFrameERSStabilizationArrayIndex(), std::nullopt);
  EXPECT_TRUE(view->hasNewPixelBuffer());

  // No frame is deposited between off and on, so the matrix scaled(3) and index 5 checked below
  // can only come from the current pair, which off left alone.
  view->enableStabilizationControls(true);
  EXPECT_EQ(view->currentStabilizationMode(), 2u);
  EXPECT_EQ(view->currentZVMFStabilizationState(), 4u);
  // What was on screen before it went off comes back at once.
  EXPECT_EQ(view->getCurrentFrameStabilizationMatrix(), scaled(3));
  EXPECT_EQ(view->getCurrentFrameERSStabilizationArrayIndex(), 5);
}

TEST_F(ZVSphericalPlayerViewStabilizationTest, SupportedModesFollowTheProvidersParsers) {
  // A view made this way has no provider, so modes 1 and 2 have no parser to rely on, while mode 0
  // needs none.
  view = View::initWithCoder();
  EXPECT_FALSE(view->doesCurrentPlayerSupportStabilizationMode(1));
  EXPECT_FALSE(view->doesCurrentPlayerSupportStabilizationMode(2));
  EXPECT_TRUE(view->doesCurrentPlayerSupportStabilizationMode(0));
  view->clean();

  open();
  EXPECT_FALSE(view->doesCurrentPlayerSupportStabilizationMode(1));
  EXPECT_FALSE(view->doesCurrentPlayerSupportStabilizationMode(2));
  EXPECT_TRUE(view->doesCurrentPlayerSupportStabilizationMode(5));
  provider->setOldStabilizationParser(ZVOldSphericalStabilizationParser::initWithStabilizationArray({}));
  EXPECT_FALSE(view->doesCurrentPlayerSupportStabilizationMode(1));  // an empty array offers nothing
  // One timestamped quaternion is enough to offer mode 1. The parser is swapped on the provider
  // while the view stays open, so the answer must be worked out at each call and not stored at
  // set-up.
  provider->setOldStabilizationParser(ZVOldSphericalStabilizationParser::initWithStabilizationArray(
      {ZVSphericalTimestampedQuaternion::initWithTimestamp(0, {0, 0, 0, 1})}));
  EXPECT_TRUE(view->doesCurrentPlayerSupportStabilizationMode(1));
}

TEST_F(ZVSphericalPlayerViewStabilizationTest, CameraSwitchesReachTheCameraOnce) {
  open();
  const auto camera = view->camera();
  ASSERT_TRUE(camera);
  EXPECT_EQ(view->getMasterPlayer(), nullptr);

  view->enableOrientationChangeControls(true);
  EXPECT_TRUE(view->orientationChangeControlsEnabled());
  // The switch is also written to the view's options under this key, so the stored value is
  // checked beside the getter.
  const platform::Value* mode = view->options().dictionaryPtr()->find(kZVOrientationChangeModeKey);
  ASSERT_TRUE(mode);
  EXPECT_EQ(*mode, platform::Value(true));

  const platform::GLKMatrix4 turn = platform::GLKMatrix4MakeRotation(0.5f, 0, 1, 0);
  view->setInitialRotation(turn);
  EXPECT_EQ(camera->initialRotation(), turn);
  // The same matrix again leaves a camera that moved on alone.
  camera->setNewInitialRotation(platform::GLKMatrix4Identity);
  view->setInitialRotation(turn);
  EXPECT_EQ(camera->initialRotation(), platform::GLKMatrix4Identity);

  // No initial frame: the intro never runs.
  view->startLittlePlanetAnimation();
  EXPECT_FALSE(view->startedLittlePlanetAnimation());
  EXPECT_NE(camera->fov(), TarvikEyesCamera::kLittlePlanetStartFov);
}

// The provider is never completed here: the initial frame given to the view is what lets the intro
// start, with no need to wait for set-up.
TEST_F(ZVSphericalPlayerViewStabilizationTest, TheLittlePlanetIntroRunsOncePerView) {
  platform::media::PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  attributes.width = 8;
  attributes.height = 4;
  view = View::initWithSphericalAssetProvider(provider, delegate, platform::media::PixelBuffer::create(attributes));
  view->startLittlePlanetAnimation();
  EXPECT_TRUE(view->startedLittlePlanetAnimation());
  // The intro starts from the view turned towards a pole.
  EXPECT_EQ(view->camera()->fov(), TarvikEyesCamera::kLittlePlanetStartFov);
  // Moves the field of view off the intro's start value. A second run would put that value back,
  // so finding the normal one afterwards shows that the repeated call did nothing.
  view->camera()->setFov(TarvikEyesCamera::kNormalFov);
  view->startLittlePlanetAnimation();
  EXPECT_EQ(view->camera()->fov(), TarvikEyesCamera::kNormalFov);
}

}  // namespace
