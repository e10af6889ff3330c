// The older player view: construction and set-up, the renderer, status, the display link, layout
// and tear-down.
#include "OmniraKit/Legacy/ZVSphericalPlayerViewOld.h"

#include <numbers>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVOldSphericalStabilizationParser.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Players/ZVPlayerDisplayLink.h"
#include "OmniraKit/Players/ZVPlayerMatrices.h"
#include "OmniraKit/Players/ZVPlayerQualityLevels.h"
#include "OmniraKit/Players/ZVPlayerRenderLayout.h"

using platform::media::DisplayTimeStamp;
using Matrix = ZVSphericalPlayerViewOld::Matrix;

// ---- Construction ----

std::shared_ptr<ZVSphericalPlayerViewOld> ZVSphericalPlayerViewOld::initWithSphericalAssetProvider(
    Provider provider, std::weak_ptr<ZVSphericalPlayerViewDelegate> playerDelegate,
    platform::media::PixelBufferPtr initialFrame, platform::Value options, platform::gpu::DevicePtr device) {
  // The constructor is private, so make_shared cannot reach it. A shared_ptr must own the view
  // before commonInit() runs, because set-up calls self(), which relies on shared_from_this().
  std::shared_ptr<ZVSphericalPlayerViewOld> view(new ZVSphericalPlayerViewOld());
  // These fields are filled before commonInit(), which reads them: the provider picks the steering
  // mode and the photo or movie path, and the device is handed to the render layer.
  view->assetProvider_ = std::move(provider);
  view->playerDelegate_ = std::move(playerDelegate);
  view->options_ = std::move(options);
  view->initialFrame_ = std::move(initialFrame);
  view->device_ = device ? std::move(device) : platform::gpu::Device::createSystemDefault();
  view->commonInit();
  return view;
}

// With no provider, mainSetup() sets up the camera and returns before the asset set-up, so
// construction leaves the status at NotReady and makes no renderer.
std::shared_ptr<ZVSphericalPlayerViewOld> ZVSphericalPlayerViewOld::initWithCoder() {
  std::shared_ptr<ZVSphericalPlayerViewOld> view(new ZVSphericalPlayerViewOld());
  // The render layer needs a device even before a provider arrives.
  view->device_ = platform::gpu::Device::createSystemDefault();
  view->commonInit();
  return view;
}

ZVSphericalPlayerViewOld::~ZVSphericalPlayerViewOld() {
  // Nothing may call back into a view that is going: the link, the trigger and the players' hooks
  // hold it weakly, and the link stops here.
  ZVPlayerDisplayLink::release(macDisplayLink_);
}

// Null both without a provider and when the provider is of another kind, such as a photo, so
// callers also use the result as the test for a movie.
std::shared_ptr<ZVSphericalVideoAssetProvider> ZVSphericalPlayerViewOld::videoProvider() const {
  return std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_);
}

bool ZVSphericalPlayerViewOld::hasDirectorTrack() const {
  return assetProvider_ && assetProvider_->directorTrackURL().has_value();
}

// Sets the defaults first and calls mainSetup() last, since that reads singleFrame_ and
// wasGivenInitialFrame_. reactivate() does not come through here, so values set only here survive
// a clean() and reactivate() cycle.
void ZVSphericalPlayerViewOld::commonInit() {
  currentStatus_ = NotReady;
  active_ = true;
  motionSegmentsQueue_ = platform::DispatchQueue::createSerial("com.motion.segments.serialQueue");
  currentStabilizationMode_ = 2;
  currentZVMFStabilizationState_ = 4;
  motionBlurQuality_ = 1;
  motionBlurOn_ = false;
  keyframeUpdate_ = false;
  setWantsLayer(true);
  layer()->setFrame(frame());
  frameSlot_.resetRotations();
  {
    std::lock_guard lock(stateMutex_);
    currentStabilizationMatrix_ = ZVPlayerMatrices::identity();
    currentERSStabilizationArrayIndex_.reset();
    currentStabilizationTime_ = Time::make(0, 1'000'000);
    framoraFov_ = 60;
    framoraCameraRotation_ = ZVPlayerMatrices::identity();
  }
  ZVPlayerRenderLayout::attachRenderLayer(metalLayer_, device_, layer());
  framoraStatus_ = 0;
  // Remembered as a flag because the frame itself is let go once the renderer is set up, while
  // mainSetup() may ask again on reactivation.
  wasGivenInitialFrame_ = initialFrame_ != nullptr;
  initialRotation_ = ZVPlayerMatrices::identity();
  // Marks that no level has been picked yet; assetSetupCompleted() then fills in the default,
  // unless setQualityLevel() has stored one in the meantime.
  playBackQualityLevel_ = kQualityNotChosen;
  currentRenderingQualityLevel_ = kQualityNotChosen;
  singleFrame_ = dynamic_cast<ZVSphericalPhotoAssetProvider*>(assetProvider_.get()) != nullptr;
  if (const auto video = videoProvider()) {
    frameRate_ = video->frameRate();
    isogDelay_ = ZVSphericalUtilities::computeIsogDelayUsingFrameRate(frameRate_);
  }
  mainSetup();
}

// Chooses who steers the picture. With a director track the motion map does and no camera is made;
// otherwise the virtual camera does. displayLinkCallback() later tells the two apart by whether
// tarvikCamera_ is set. The asset set-up started at the end continues in assetSetupCompleted().
void ZVSphericalPlayerViewOld::mainSetup() {
  if (hasDirectorTrack()) {
    // The map lives in the provider, so a second pass after reactivate() reuses it. It can still
    // be null afterwards, hence the check below.
    if (!assetProvider_->motionMap()) assetProvider_->setupMotionMap();
    framoraMotionMap_ = assetProvider_->motionMap();
    if (framoraMotionMap_) {
      framoraIsPortrait_ = framoraMotionMap_->isPortrait();
      setFramoraAspectRatio(framoraMotionMap_->punchAspectRatio());
      // The display-link tick pulls frames for movies only, so a still gets its field of view and
      // rotation here, for time zero.
      if (singleFrame_) updateFramoraFOVAndRotationForTime(Time::zero(), Time::zero(), *framoraMotionMap_);
    }
  } else {
    tarvikCamera_ = TarvikEyesCamera::initWithReference(0, 0);
    tarvikCamera_->setDelegate(std::static_pointer_cast<TarvikEyesCameraDelegate>(self()));
    // Two single-precision steps below 0.95: the drag's feel was tuned on this value.
    tarvikCamera_->setVelocity(70.0f, 0.94999987f, 0.3f);
    if (wasGivenInitialFrame_ && !startedLittlePlanetAnimation_) {
      // The view owns the camera, so a block kept by the camera must not hold the view strongly,
      // or the two would keep each other alive.
      std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
      tarvikCamera_->enableLittlePlanetAnimationWithDuration(2.0, [weak] {
        const auto self = weak.lock();
        if (!self) return;
        if (const auto delegate = self->playerDelegate_.lock()) delegate->littlePlanetAnimationFinished();
      });
    }
    setFramoraAspectRatio(0);
    tarvikCamera_->setKeyframeModeEnabled(keyframeModeEnabled_);
    if (keyframeModeEnabled_) keyframeUpdate_ = true;
  }
  // Needed before the asset set-up starts, because its completion sizes the punch texture from
  // this code.
  deviceAspectRatio_ = ZVSphericalUtilities::punchAspectRatioForDevice();
  updateMaskForCurrentAspectRatio();
  if (!assetProvider_) return;
  std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
  assetProvider_->setupAssets([weak](const platform::ErrorPtr& error) {
    if (const auto self = weak.lock()) self->assetSetupCompleted(error);
  });
}

// Runs once the provider has loaded. An error ends in Failed with no players or renderer made;
// otherwise stabilization and quality are settled first, then the players or the photo clock, and
// the renderer last, at the level just settled.
void ZVSphericalPlayerViewOld::assetSetupCompleted(const platform::ErrorPtr& error) {
  cleanedUp_ = false;
  if (error) {
    error_ = error;
    updateStatus(Failed);
    return;
  }
  // Mode 0 is left alone, so stabilization that was switched off stays off. Any other mode is
  // replaced by what the source offers: 2 with a stabilization parser, 1 with only the old parser,
  // 0 with neither.
  if (currentStabilizationMode_ != 0) {
    const auto old = assetProvider_->oldStabilizationParser();
    if (assetProvider_->stabilizationParser())
      currentStabilizationMode_ = 2;
    else
      currentStabilizationMode_ = old ? 1 : 0;
  }
  if (tarvikCamera_) tarvikCamera_->setStabilizedMode(currentStabilizationMode_ != 0);
  if (playBackQualityLevel_ == kQualityNotChosen) playBackQualityLevel_ = defaultPlaybackQualityLevel();
  if (const auto video = videoProvider()) {
    frameRate_ = video->frameRate();
    setupPlayers();
  } else {
    photoMotionTimebase_ = platform::media::Timebase::create();
    // At support level 1 a photo is held to quality level 3, even if the client had chosen
    // another.
    if (ZVSphericalUtilities::checkSupportLevelForDevice() == 1) playBackQualityLevel_ = 3;
    // A photo has no players to wait for, so it is Ready at once. The renderer is made just after;
    // a tick that arrives before it exists returns without drawing.
    setupDisplayLink();
    updateStatus(Ready);
  }
  setupRendererWithQualityLevel(playBackQualityLevel_);
}

void ZVSphericalPlayerViewOld::updateStatus(int64_t status) {
  // exchange() stores the new status and returns the old one in a single atomic step, so two
  // threads reporting the same change notify the delegate once.
  if (status == currentStatus_.exchange(status)) return;
  if (const auto delegate = playerDelegate_.lock()) delegate->statusChanged(status);
}

// ---- Renderer and quality ----

uint64_t ZVSphericalPlayerViewOld::defaultPlaybackQualityLevel() const {
  return ZVPlayerQualityLevels::defaultLevel(assetProvider_.get(), videoProvider() != nullptr);
}

uint64_t ZVSphericalPlayerViewOld::highestQualityPlaybackAvailable() const {
  return ZVPlayerQualityLevels::highestAvailable(assetProvider_.get());
}

// Sizes flow in one direction: asset size, level and projection give the working texture, which
// with the aspect code gives the punch texture and the layer's drawable size. An existing renderer
// is updated in place; only the first call, or the first after clean(), makes one.
void ZVSphericalPlayerViewOld::setupRendererWithQualityLevel(uint64_t level) {
  currentRenderingQualityLevel_ = level;
  const platform::Size assetSize = assetProvider_ ? assetProvider_->assetSize() : platform::Size{};
  const int64_t projection = assetProvider_ ? assetProvider_->assetProjection() : 0;
  workingTextureSize_ = ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(assetSize, level, projection);
  const bool director = hasDirectorTrack();
  // A director track's aspect counts only when its code is nonzero; code 0 falls back to the
  // device's aspect.
  const uint64_t aspect = director && framoraAspectRatio_ != 0 ? framoraAspectRatio_ : deviceAspectRatio_;
  punchTextureSize_ = ZVSphericalUtilities::punchTextureFromWorkingTextureSize(workingTextureSize_, aspect);
  const auto& surface = metalLayer_->CAMetalLayer();
  surface->setDrawableSize(punchTextureSize_);
  if (framoraIsPortrait_ && director) surface->setRotation(-std::numbers::pi / 2);
  // Cleared so that an error found here later belongs to the current set-up.
  rendererFailedError_ = nullptr;
  const auto video = videoProvider();
  // Stills, and movies that come with a warp serializer, use stitch level 2; other sources use 1.
  const uint64_t stitchLevel = (singleFrame_ || (video && video->warpSerializer())) ? 2 : 1;
  const bool fullScreen = director ? false : !keyframeModeEnabled_;
  if (const auto renderer = newRenderer_.load()) {
    renderer->updateWithStitchLevel(stitchLevel, workingTextureSize_, punchTextureSize_, outputProjection_, fullScreen,
                                    options_);
  } else {
    const auto me = self();
    newRenderer_.store(ZVSphericalNewRenderer::initWithMetalDevice(
        device_, stitchLevel, std::static_pointer_cast<ZVSphericalComputeRenderDestinationProvider>(me),
        std::static_pointer_cast<ZVPixelBufferProviderOld>(me),
        assetProvider_ ? assetProvider_->geoCalProvider() : nullptr, workingTextureSize_, punchTextureSize_,
        outputProjection_, fullScreen, initialFrame_, options_));
  }
  // The renderer has taken the first frame; a later set-up passes none.
  initialFrame_.reset();
}

void ZVSphericalPlayerViewOld::resetRendererForQualityLevel(uint64_t level) {
  if (newRenderer_.load() && level != currentRenderingQualityLevel_) setupRendererWithQualityLevel(level);
}

// Before a renderer exists this only records the level, and assetSetupCompleted() picks it up.
// Afterwards a level that differs from the one being rendered reconfigures the renderer at once.
void ZVSphericalPlayerViewOld::setQualityLevel(uint64_t level) {
  playBackQualityLevel_ = level;
  if (level != currentRenderingQualityLevel_) resetRendererForQualityLevel(level);
}

// Kept as well as forwarded, because a renderer made or updated later is given options_.
void ZVSphericalPlayerViewOld::setOptions(platform::Value options) {
  options_ = std::move(options);
  if (const auto renderer = newRenderer_.load()) renderer->updateOptions(options_);
}

void ZVSphericalPlayerViewOld::setVolume(float volume) {
  if (const auto master = masterPlayer_.load()) master->setVolume(volume);
}

void ZVSphericalPlayerViewOld::setInitialRotation(const Matrix& rotation) {
  // An equal matrix leaves the camera undisturbed. The stored rotation starts as identity, so
  // passing identity first has no effect.
  if (ZVSphericalUtilities::isGLKMatrix4(rotation, initialRotation_)) return;
  initialRotation_ = rotation;
  if (tarvikCamera_) tarvikCamera_->setNewInitialRotation(ZVPlayerMatrices::toGLK(rotation));
}

void ZVSphericalPlayerViewOld::reorientPlayerWithDuration(double seconds, std::function<void()> completion) {
  // With a director track there is no camera, and then the completion is not called.
  if (tarvikCamera_) tarvikCamera_->reorientCameraWithDuration(seconds, std::move(completion));
}

void ZVSphericalPlayerViewOld::changeGeoCalMode(uint64_t) {
  // The current frame is stitched again under the new calibration.
  frameSlot_.markNew();
}

void ZVSphericalPlayerViewOld::setFramoraAspectRatio(uint64_t code) {
  framoraAspectRatio_ = code;
  updateMaskForCurrentAspectRatio();
}

// Opens the gate for frame pulling: until this call a tick draws but pulls nothing. The flag is
// set before the link starts, so the first tick can already pull.
void ZVSphericalPlayerViewOld::readyForPixelBuffers() {
  readyToGrabPixelBuffers_ = true;
  frameSlot_.markNewIfHoldingBuffers();
  startMacDisplayLink();
}

void ZVSphericalPlayerViewOld::rendererFailed(const platform::ErrorPtr& error) {
  // Stored before the status changes, so a delegate that reads rendererFailedError() inside
  // statusChanged() finds it. Asset errors are kept apart, in error_.
  rendererFailedError_ = error;
  updateStatus(Failed);
}

std::shared_ptr<ZVRendererDrawable> ZVSphericalPlayerViewOld::currentDrawable() {
  return metalLayer_->currentDrawable();
}

// ---- Display link ----

void ZVSphericalPlayerViewOld::setupDisplayLink() {
  // The view owns the link, so the link's block holds it weakly. The lock keeps the view alive for
  // the length of one tick, which runs on the link's own thread.
  std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
  ZVPlayerDisplayLink::setup(macDisplayLink_, [weak](const DisplayTimeStamp& output) {
    if (const auto self = weak.lock()) self->displayLinkCallback(output);
  });
}

void ZVSphericalPlayerViewOld::startMacDisplayLink() { ZVPlayerDisplayLink::start(macDisplayLink_); }

void ZVSphericalPlayerViewOld::stopMacDisplayLink() { ZVPlayerDisplayLink::stop(macDisplayLink_); }

void ZVSphericalPlayerViewOld::displayLinkCallback(const DisplayTimeStamp& timeStamp) {
  // An inactive view still goes on until one frame has been drawn, so that it does not stay empty.
  if (!active_ && drawnFirstFrame_) return;
  if (videoProvider() && readyToGrabPixelBuffers_) processFrameAtTimeInterval(timeStamp);
  // The local copy keeps the renderer alive for this tick even if clean() clears the field on the
  // main thread meanwhile.
  const auto renderer = newRenderer_.load();
  if (!renderer) return;
  if (tarvikCamera_) {
    // Updated first, so the field of view and matrix read next belong to this tick.
    tarvikCamera_->updateMVMatrix();
    renderer->renderWithFOV(tarvikCamera_->fov(), ZVPlayerMatrices::fromGLK(tarvikCamera_->modelViewInverseMatrix()), deviceAspectRatio_);
  } else {
    renderer->renderWithFOV(framoraFov(), framoraCameraRotation(), framoraAspectRatio_);
  }
  // Reached only when a renderer was there to draw, so earlier ticks do not count as the first
  // frame.
  drawnFirstFrame_ = true;
}

// ---- Layout ----

void ZVSphericalPlayerViewOld::layout() {
  View::layout();
  layoutBody();
}

void ZVSphericalPlayerViewOld::layoutBody() {
  // Layers move at once here: nothing animates.
  updateMetalLayerForFrame(layer() ? layer()->frame() : platform::Rect{});
}

void ZVSphericalPlayerViewOld::updateMetalLayerForFrame(platform::Rect frame) {
  const bool plain = !keyframeModeEnabled_ && !hasDirectorTrack();
  platform::Rect fitted = frame;
  bool vertical = false;
  // For example, a frame 400 wide and 700 high becomes 700 by 400, with its origin unchanged.
  if (plain) {
    // The longer side lies horizontally.
    if (frame.size.height > frame.size.width) std::swap(fitted.size.width, fitted.size.height);
  } else {
    vertical = framoraIsPortrait_ && hasDirectorTrack();
    fitted = displayFrameSizeFromTotalFrame(frame, framoraAspectRatio_, vertical);
  }
  const auto& surface = metalLayer_->CAMetalLayer();
  ZVPlayerRenderLayout::orientLayer(*surface, vertical);
  surface->setFrame(fitted);
  // The camera is given the fitted size, not the view's, so it works with the area the picture
  // really covers.
  if (tarvikCamera_) tarvikCamera_->updateWindowSize(fitted.size);
  if (plain) updateMaskForCurrentAspectRatio();
}

platform::Rect ZVSphericalPlayerViewOld::displayFrameSizeFromTotalFrame(platform::Rect frame, uint64_t aspectRatio,
                                                                         bool isVertical) {
  return ZVPlayerRenderLayout::fitFrameToAspectCode(frame, aspectRatio, isVertical);
}

// ---- Tear-down ----

void ZVSphericalPlayerViewOld::cleanUp() {
  std::weak_ptr<ZVSphericalPlayerViewOld> weak = weakSelf();
  // clean() belongs on the main thread. The call is synchronous, so a caller on another thread
  // finds the tear-down done when it returns.
  ZVSphericalUtilities::executeBlockOnMainThreadSync([weak] {
    if (const auto self = weak.lock()) self->clean();
  });
}

void ZVSphericalPlayerViewOld::clean() {
  cleanedUp_ = true;
  // Written directly and not through updateStatus(), so the delegate is not told; a later Ready
  // then counts as a change and is reported.
  currentStatus_ = NotReady;
  // The link goes first, so that ticks stop being scheduled before the renderer, slot and players
  // they use are dropped.
  ZVPlayerDisplayLink::release(macDisplayLink_);
  newRenderer_.store(nullptr);
  frameSlot_.release();
  initialFrame_.reset();
  tarvikCamera_.reset();
  framoraMotionMap_.reset();
  // Observers are removed before the players are torn down, because a movie's observer is
  // registered with the master player.
  if (photoMotionPeriodicTimeObserver_) removeTimeObserver(photoMotionPeriodicTimeObserver_);
  if (timeObserver_) removeTimeObserver(timeObserver_);
  tearDownPlayers();
  // Closes the gate again: no frames are pulled until a new renderer calls readyForPixelBuffers().
  readyToGrabPixelBuffers_ = false;
}

void ZVSphericalPlayerViewOld::reactivate() {
  // Does nothing unless clean() has run, so a live view is not set up twice. The provider, options
  // and chosen quality level outlive clean(), which is why mainSetup() alone can rebuild the rest.
  if (!cleanedUp_) return;
  mainSetup();
  cleanedUp_ = false;
}
