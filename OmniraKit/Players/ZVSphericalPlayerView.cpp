/*
 * Brings an asset provider's media to the screen by joining set-up, renderer, layer layout and the
 * frame hand-over slot. A factory runs commonInit(), which resets per-provider state and calls
 * mainSetup(); that picks either a director track's motion map or a free camera and starts the
 * provider's asynchronous set-up. Its completion makes players or a photo clock, then the
 * renderer, and a newly made renderer starts the display link. From then on frames enter through
 * setCurrentPixelBuffers() and leave through getCurrentFrameData(), both on the serial queue.
 * clean() undoes this, after which reactivate() or changeAssetProvider() builds it up again.
 */
#include "OmniraKit/Players/ZVSphericalPlayerView.h"

#include <numbers>

#include "OmniraKit/AssetProviders/DirectorTrack/MotionMap.h"
#include "OmniraKit/AssetProviders/FrameMetadata/ZVZVMFFrameMetadata.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVSphericalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/Live/ZVSphericalLTPAssetProvider.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Players/ZVPlayerDisplayLink.h"
#include "OmniraKit/Players/ZVPlayerMatrices.h"
#include "OmniraKit/Players/ZVPlayerRenderLayout.h"
#include "OmniraKit/Renderer/ZVRendererInputBundle.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "platform/media/FourCharCode.h"
#include "platform/ui/GestureRecognizer.h"

using platform::media::DisplayTimeStamp;
using platform::media::SampleBufferPtr;
using Time = ZVSphericalPlayerView::Time;
using Matrix = ZVSphericalPlayerView::Matrix;

// ---- Track layouts ----

ZVSphericalPlayerView::TrackPlan ZVSphericalPlayerView::trackPlanFor(int numberOfBuffers, int64_t assetProjection) {
  // Counts of 0 or 1 end here, and the projection then matters only if it is 3: (1, 3) plays the
  // front asset, while (1, 6) plays the stitched one despite its EAC code.
  if (numberOfBuffers < 2) {
    // A single fisheye track is the front lens' own movie, not a stitched one.
    return {TrackLayout::Single, {assetProjection == 3 ? TrackAsset::Front : TrackAsset::Stitched},
            platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange};
  }
  // With two buffers, projections 6 and 7 pair top with bottom and leave the pixel format open, so
  // (2, 7) yields DualEAC without a format.
  if (assetProjection == 6 || assetProjection == 7)
    return {TrackLayout::DualEAC, {TrackAsset::Top, TrackAsset::Bottom}, std::nullopt};
  // Remaining two-buffer projections fall through to the fisheye pair, front first because the
  // first asset belongs to the master player: (2, 3) gives Front, then Back, in full range.
  return {TrackLayout::DualFisheye, {TrackAsset::Front, TrackAsset::Back},
          platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange};
}

// ---- Creation, set-up and life cycle ----

std::shared_ptr<ZVSphericalPlayerView> ZVSphericalPlayerView::initWithSphericalAssetProvider(
    Provider provider, std::weak_ptr<ZVSphericalPlayerViewDelegate> playerDelegate,
    platform::media::PixelBufferPtr initialFrame, platform::Value options, platform::gpu::DevicePtr device) {
  // std::make_shared cannot reach the private constructor, hence the plain new.
  std::shared_ptr<ZVSphericalPlayerView> view(new ZVSphericalPlayerView());
  view->assetProvider_ = std::move(provider);
  view->playerDelegate_ = std::move(playerDelegate);
  view->options_ = std::move(options);
  view->initialFrame_ = std::move(initialFrame);
  view->device_ = device ? std::move(device) : platform::gpu::Device::createSystemDefault();
  // Has to wait until a shared pointer owns the view and the fields above are set, because the
  // set-up takes weak references to the view and reads the provider, options and first frame.
  view->commonInit();
  return view;
}

// Without a provider, mainSetup() returns before any asset set-up, so the status stays NotReady
// and no renderer exists. The device is chosen here because commonInit() does not choose one when
// changeAssetProvider() runs it later.
std::shared_ptr<ZVSphericalPlayerView> ZVSphericalPlayerView::initWithCoder() {
  std::shared_ptr<ZVSphericalPlayerView> view(new ZVSphericalPlayerView());
  view->device_ = platform::gpu::Device::createSystemDefault();
  view->commonInit();
  return view;
}

// Calls clean() directly, since cleanUp() needs a shared pointer to the view and none can be had
// once the last owner is gone.
ZVSphericalPlayerView::~ZVSphericalPlayerView() {
  // Nothing may call back into a view that is going: clean() stops the link, the players, their
  // observers and triggers first.
  clean();
}

// Null for photos, live previews and an absent provider alike, so callers use the result as their
// test for a movie.
std::shared_ptr<ZVSphericalVideoAssetProvider> ZVSphericalPlayerView::videoProvider() const {
  return std::dynamic_pointer_cast<ZVSphericalVideoAssetProvider>(assetProvider_);
}

bool ZVSphericalPlayerView::hasDirectorTrack() const {
  return assetProvider_ && assetProvider_->directorTrackURL().has_value();
}

// Runs once per provider, not once per view: changeAssetProvider() calls it again. Whatever must
// survive a change of provider, such as the queue and the gestures, is therefore guarded, and the
// rest is reset.
void ZVSphericalPlayerView::commonInit() {
  makePlaybackPieces();
  currentStatus_ = NotReady;
  active_ = true;
  // A new queue only for a new view: the slot's readers may hold the old one.
  if (!pixelBufferSerialQueue_)
    pixelBufferSerialQueue_ = platform::DispatchQueue::createSerial("com.pixelBuffer.serialQueue");
  setWantsLayer(true);
  layer()->setFrame(frame());
  {
    // The camera state has a mutex and the frame matrices have the serial queue. The two are
    // entered one after the other, not nested, so this reset sets up no lock order between them.
    std::lock_guard lock(frameLoopMutex_);
    framoraFov_ = 60;
    initialRotation_ = ZVPlayerMatrices::identity();
    framoraCameraRotation_ = ZVPlayerMatrices::identity();
    currentStabilizationMatrix_ = ZVPlayerMatrices::identity();
  }
  // Identity means that a frame shown before any stabilization data arrives is not turned.
  pixelBufferSerialQueue_->sync([&] {
    frameStabilizationMatrix_ = ZVPlayerMatrices::identity();
    frameIORIMatrix_ = ZVPlayerMatrices::identity();
    frameERSStabilizationArrayIndex_.reset();
  });
  // The render layer and the gestures are made once for the life of the view: a new provider
  // reuses them rather than stacking second copies beside the first.
  ZVPlayerRenderLayout::attachRenderLayer(metalLayer_, device_, layer());
  // Raised here and not lowered, so it still tells how the view was opened after the frame itself
  // has been released.
  if (initialFrame_) wasGivenInitialFrame_ = true;
  // Forgets the level of the previous provider, so that assetSetupCompleted() picks a default
  // suited to the new media.
  playBackQualityLevel_ = kQualityNotChosen;
  currentRenderingQualityLevel_ = kQualityNotChosen;
  singleFrame_ = dynamic_cast<ZVSphericalPhotoAssetProvider*>(assetProvider_.get()) != nullptr;
  if (const auto video = videoProvider()) {
    frameRate_ = video->frameRate();
    isogDelay_ = ZVSphericalUtilities::computeIsogDelayUsingFrameRate(frameRate_);
  }
  if (!gesturesAdded_) {
    addGestureRecognizer(std::make_shared<platform::MagnificationGestureRecognizer>());
    addGestureRecognizer(std::make_shared<platform::RotationGestureRecognizer>());
    gesturesAdded_ = true;
  }
  mainSetup();
}

void ZVSphericalPlayerView::mainSetup() {
  if (hasDirectorTrack()) {
    // The map is built at most once per provider; a set-up after reactivate() finds the one the
    // provider already holds.
    if (!assetProvider_->motionMap()) assetProvider_->setupMotionMap();
    framoraMotionMap_ = assetProvider_->motionMap();
    if (framoraMotionMap_) {
      setFramoraAspectRatio(framoraMotionMap_->punchAspectRatio());
      framoraIsPortrait_ = framoraMotionMap_->isPortrait();
      // A still shows the track's first view from the start.
      if (singleFrame_) updateFramoraFOVAndRotationForTime(Time::zero(), Time::zero(), *framoraMotionMap_);
    }
    // With a track there is no free camera, so other methods must test tarvikCamera_ before using
    // it.
    tarvikCamera_.reset();
  } else {
    tarvikCamera_ = TarvikEyesCamera::initWithReference(0, 0);
    tarvikCamera_->setVelocity(70.0f, 0.94999987f, 0.3f);
    // mainSetup() makes a fresh camera each time it takes this branch; littlePlanetStarted_ keeps
    // the fly-in from being repeated on reactivation or with the next provider.
    if (wasGivenInitialFrame_ && !littlePlanetStarted_) {
      // A view that opens on a first frame flies in from a little planet.
      littlePlanetStarted_ = true;
      // The view owns the camera and the camera holds this callback, so a strong reference would
      // keep both alive for good.
      std::weak_ptr<ZVSphericalPlayerView> weak = weakSelf();
      tarvikCamera_->enableLittlePlanetAnimationWithDuration(2.0, [weak] {
        const auto self = weak.lock();
        const auto delegate = self ? self->playerDelegate_.lock() : nullptr;
        if (delegate) delegate->littlePlanetAnimationFinished();
      });
    }
    // Drops the ratio a previous director track may have left. On a fresh view the code goes from
    // 0 to 0 and no quality switch follows.
    setFramoraAspectRatio(0);
  }
  deviceAspectRatio_ = ZVSphericalUtilities::punchAspectRatioForDevice();
  updateMaskForCurrentAspectRatio();
  if (!assetProvider_) return;
  // The delegate is set before set-up starts, so the first live batch already finds its receiver.
  if (const auto live = std::dynamic_pointer_cast<ZVSphericalLTPAssetProvider>(assetProvider_))
    live->setDelegate(std::static_pointer_cast<ZVSphericalLTPAssetProviderDelegate>(self()));
  std::weak_ptr<ZVSphericalPlayerView> weak = weakSelf();
  // The view may be gone by the time the provider finishes; the weak pointer then turns the
  // completion into nothing.
  assetProvider_->setupAssets([weak](const platform::ErrorPtr& error) {
    if (const auto self = weak.lock()) self->assetSetupCompleted(error);
  });
}

void ZVSphericalPlayerView::assetSetupCompleted(const platform::ErrorPtr& error) {
  // Cleared ahead of the error check, so reactivate() does nothing after a failed set-up either.
  cleanedUp_ = false;
  if (error) {
    error_ = error;
    updateStatus(Failed);
    return;
  }
  // A level the client set while the assets were loading is kept; the default only replaces the
  // 'not chosen' value.
  if (playBackQualityLevel_ == kQualityNotChosen) playBackQualityLevel_ = defaultPlaybackQualityLevel();
  // The movie branch reports no status itself and goes on to the players, whereas photos and live
  // previews count as ready at once.
  if (const auto video = videoProvider()) {
    frameRate_ = video->frameRate();
    setupPlayers();
  } else {
    // Photos and live previews keep their time on a clock of their own, stopped at first.
    photoMotionTimebase_ = platform::media::Timebase::create();
    // On a device of support level 1 this overrides even a level the client chose earlier.
    if (ZVSphericalUtilities::checkSupportLevelForDevice() == 1) playBackQualityLevel_ = 3;
    setupDisplayLink();
    // The delegate hears of Ready before the renderer below is made, so renderer() can still be
    // null inside that callback.
    updateStatus(Ready);
  }
  // Comes last because making the renderer ends by starting the display link, which the branches
  // above have to set up first.
  setupRendererWithQualityLevel(playBackQualityLevel_);
}

void ZVSphericalPlayerView::updateStatus(int64_t status) {
  // exchange() stores and compares in one atomic step, so two threads reporting the same status
  // cause one delegate call. Ready followed by Ready, for example, is told once.
  if (status == currentStatus_.exchange(status)) return;
  if (const auto delegate = playerDelegate_.lock()) delegate->statusChanged(status);
}

// Brings clean() to the main thread and waits for it, so the view is already torn down when this
// returns.
void ZVSphericalPlayerView::cleanUp() {
  std::weak_ptr<ZVSphericalPlayerView> weak = weakSelf();
  ZVSphericalUtilities::executeBlockOnMainThreadSync([weak] {
    if (const auto self = weak.lock()) self->clean();
  });
}

void ZVSphericalPlayerView::clean() {
  cleanedUp_ = true;
  // Stored without updateStatus(), so the delegate is not told of the step back. Because the value
  // changes, the next Ready or Failed is reported again.
  currentStatus_ = NotReady;
  // The link goes first, before the renderer, the slot and the players that its ticks work with
  // are taken away.
  ZVPlayerDisplayLink::release(macDisplayLink_);
  renderer_.store(nullptr);
  pixelBufferSerialQueue_->sync([&] {
    // Empties the vector as well as dropping the pointer, because a holder from
    // getCurrentPixelBuffer() shares that vector and would otherwise keep the images alive.
    if (pixelBuffers_) pixelBuffers_->clear();
    pixelBuffers_.reset();
    isNewPixelBuffers_ = false;
  });
  initialFrame_.reset();
  tarvikCamera_.reset();
  framoraMotionMap_.reset();
  readyToGrabPixelBuffers_ = false;
  tearDownPlayers();
  if (photoMotionPeriodicTimeObserver_) photoMotionPeriodicTimeObserver_->cancel();
  photoMotionPeriodicTimeObserver_.reset();
  if (timeObserver_) removeTimeObserver(timeObserver_);
  // Whatever still points back at the view goes too.
  endTrigger_.cancel();
  if (pairReadiness_) pairReadiness_->cancel();
}

// Does nothing unless clean() has run. The provider and playBackQualityLevel_ outlive clean(), so
// the view comes back with the same media at the same level.
void ZVSphericalPlayerView::reactivate() {
  if (!cleanedUp_) return;
  mainSetup();
  cleanedUp_ = false;
}

void ZVSphericalPlayerView::changeAssetProvider(Provider provider) {
  if (provider == assetProvider_) return;
  // Tear-down happens while assetProvider_ is still the old one, and the old live provider loses
  // its delegate before it is replaced, so it cannot feed batches into the new set-up.
  cleanUp();
  if (const auto live = std::dynamic_pointer_cast<ZVSphericalLTPAssetProvider>(assetProvider_))
    live->setDelegate(nullptr);
  assetProvider_ = std::move(provider);
  // The cached count belongs to the old media: a 2 left from a two-track movie would make the
  // renderer expect two buffers from a one-track one.
  correctNumberOfPixelBuffers_.reset();
  commonInit();
}

// ---- Renderer and quality ----

uint64_t ZVSphericalPlayerView::defaultPlaybackQualityLevel() const {
  if (!assetProvider_) return kQualityNotChosen;
  const uint64_t highest = ZVSphericalUtilities::highestQualityLevelAvailableForInput(
      assetProvider_->assetSize(), assetProvider_->assetProjection());
  // Unstitched movies play at a middle level: stitching every frame at the top one costs too much.
  if (videoProvider() && highest >= 2 && !assetProvider_->assetIsStitched())
    return ZVSphericalUtilities::checkSupportLevelForDevice() == 2 ? 2 : 0;
  return highest;
}

uint64_t ZVSphericalPlayerView::highestQualityPlaybackAvailable() const {
  if (!assetProvider_) return kQualityNotChosen;
  const platform::Size size = assetProvider_->assetSize();
  // A size of 0 by 0 means the asset has not told its size yet, so no level can be worked out from
  // it.
  if (size.width == 0 && size.height == 0) return kQualityNotChosen;
  return ZVSphericalUtilities::highestQualityLevelAvailableForInput(size, assetProvider_->assetProjection());
}

ZVRendererSettings ZVSphericalPlayerView::settingsFor(bool fullScreen) const {
  const auto video = videoProvider();
  // Stills and movies with a warp file use stitch level 2, other media level 1.
  const uint64_t stitchLevel = (singleFrame_ || (video && video->warpSerializer())) ? 2 : 1;
  return ZVRendererSettings(workingTextureSize_, punchTextureSize_, outputProjection_, fullScreen, stitchLevel,
                            options_);
}

void ZVSphericalPlayerView::setupRendererWithQualityLevel(uint64_t level) {
  currentRenderingQualityLevel_ = level;
  const platform::Size assetSize = assetProvider_ ? assetProvider_->assetSize() : platform::Size{};
  const int64_t projection = assetProvider_ ? assetProvider_->assetProjection() : 0;
  workingTextureSize_ = ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(assetSize, level, projection);
  const bool director = hasDirectorTrack();
  // The track's ratio counts only when its code is non-zero; otherwise the output takes the
  // device's ratio. The punch size is then derived from the working size just computed, so the
  // order of these steps matters.
  const uint64_t aspect = director && framoraAspectRatio_ != 0 ? framoraAspectRatio_ : deviceAspectRatio_;
  punchTextureSize_ = ZVSphericalUtilities::punchTextureFromWorkingTextureSize(workingTextureSize_, aspect);
  const auto& surface = metalLayer_->CAMetalLayer();
  surface->setDrawableSize(punchTextureSize_);
  if (director && framoraIsPortrait_) surface->setRotation(-std::numbers::pi / 2);
  rendererFailedError_ = nullptr;
  const ZVRendererSettings settings = settingsFor(!director && !keyframeModeEnabled_);
  // An existing renderer is adjusted in place, which keeps quality changes cheap; the first one is
  // built from the bundle and alone goes through readyForPixelBuffers().
  if (const auto renderer = renderer_.load()) {
    renderer->updateWithRendererSettings(settings);
  } else {
    // The bundle refers to the view weakly: the view owns the renderer, and a strong reference
    // back would form a cycle.
    auto bundle = std::make_shared<ZVRendererInputBundle>(
        std::weak_ptr<ZVPixelBufferProvider>(self()), assetProvider_ ? assetProvider_->geoCalProvider() : nullptr,
        getEACOverlapScales(), getERSStabilizationParser(), sourceProjection(), mediaNeedsToBeStitched(),
        std::weak_ptr<platform::media::PixelBuffer>(initialFrame_));
    renderer_.store(ZVRenderer::initWithMetalDevice(device_, bundle, settings, metalLayer_));
    readyForPixelBuffers();
  }
  // The renderer never draws from the first frame after it is made.
  initialFrame_.reset();
}

// Without a renderer nothing happens, and the level already in use is skipped, so a repeated
// request does not recompute the texture sizes.
void ZVSphericalPlayerView::resetRendererForQualityLevel(uint64_t level) {
  if (renderer_.load() && level != currentRenderingQualityLevel_) setupRendererWithQualityLevel(level);
}

void ZVSphericalPlayerView::setQualityLevel(uint64_t level) {
  // Stored even when no renderer exists yet; assetSetupCompleted() then builds the first one at
  // this level.
  playBackQualityLevel_ = level;
  if (level != currentRenderingQualityLevel_) resetRendererForQualityLevel(level);
}

void ZVSphericalPlayerView::readyForPixelBuffers() {
  readyToGrabPixelBuffers_ = true;
  pixelBufferSerialQueue_->sync([&] {
    // A frame that reached the slot before the renderer existed is marked new again, so the first
    // draw has a picture even if playback is paused. An empty slot stays unmarked.
    if (pixelBuffers_ && !pixelBuffers_->empty()) isNewPixelBuffers_ = true;
  });
  startMacDisplayLink();
}

void ZVSphericalPlayerView::rendererFailed(const platform::ErrorPtr& error) {
  rendererFailedError_ = error;
  updateStatus(Failed);
}

std::shared_ptr<ZVRendererDrawable> ZVSphericalPlayerView::currentDrawable() { return metalLayer_->currentDrawable(); }

void ZVSphericalPlayerView::setOptions(platform::Value options) {
  // Kept for settingsFor(), so a renderer made later starts with the same options as the one
  // updated here.
  options_ = std::move(options);
  if (const auto renderer = renderer_.load()) renderer->updateOptions(options_);
}

void ZVSphericalPlayerView::framoraModeRenderSwitch(bool on) {
  const bool full = (assetProvider_ && assetProvider_->assetIsStitched()) || singleFrame_;
  // Level 0 is for unstitched moving media with the mode on. With a playback level of 2, switching
  // on renders at 0 and switching off returns to 2; a still or stitched asset stays at 2
  // throughout.
  if (!on || full) {
    if (currentRenderingQualityLevel_ != playBackQualityLevel_) resetRendererForQualityLevel(playBackQualityLevel_);
  } else if (currentRenderingQualityLevel_ != 0) {
    resetRendererForQualityLevel(0);
  }
}

void ZVSphericalPlayerView::setFramoraAspectRatio(uint64_t code) {
  const uint64_t old = framoraAspectRatio_;
  // The new code is stored before the switch below, because a renderer reset reads
  // framoraAspectRatio_ to size its output.
  framoraAspectRatio_ = code;
  // Only a change between zero and non-zero affects quality: 0 to 3 lowers the level unless a
  // director track is present, 3 to 5 leaves it, and 5 to 0 restores it.
  if (code != 0 && old == 0)
    framoraModeRenderSwitch(!hasDirectorTrack());
  else if (code == 0 && old != 0)
    framoraModeRenderSwitch(false);
  updateMaskForCurrentAspectRatio();
}

void ZVSphericalPlayerView::enableOutputProjection(uint64_t projection) {
  // Done before the early return, so a camera remade by mainSetup() still receives its touch mode
  // when the projection itself has not changed.
  if (tarvikCamera_) tarvikCamera_->enableOrientationTouchMode(projection != 0);
  if (projection == outputProjection_) return;
  outputProjection_ = projection;
  if (const auto renderer = renderer_.load()) renderer->updateWithRendererSettings(settingsFor(!hasDirectorTrack()));
}

void ZVSphericalPlayerView::changeGeoCalMode(uint64_t) {
  // Marks the frame in the slot as new so that it is taken once more, even when playback is paused
  // and no other frame is coming.
  pixelBufferSerialQueue_->sync([&] { isNewPixelBuffers_ = true; });
}

// ---- Layout ----

void ZVSphericalPlayerView::layout() {
  View::layout();
  layoutBody();
}

void ZVSphericalPlayerView::layoutBody() {
  // Layers move at once here: nothing animates.
  updateMetalLayerForFrame(layer() ? layer()->frame() : platform::Rect{});
}

void ZVSphericalPlayerView::updateMetalLayerForFrame(platform::Rect frame) {
  const bool plain = !keyframeModeEnabled_ && !hasDirectorTrack();
  platform::Rect fitted = frame;
  bool vertical = false;
  if (plain) {
    // The longer side lies horizontally.
    if (frame.size.height >= frame.size.width) std::swap(fitted.size.width, fitted.size.height);
  } else {
    vertical = framoraIsPortrait_;
    fitted = displayFrameSizeFromTotalFrame(frame, framoraAspectRatio_, vertical);
  }
  const auto& surface = metalLayer_->CAMetalLayer();
  ZVPlayerRenderLayout::orientLayer(*surface, vertical);
  surface->setFrame(fitted);
  // The camera is given the fitted size rather than the frame's, since the fitted rectangle is
  // where the picture appears.
  if (tarvikCamera_) tarvikCamera_->updateWindowSize(fitted.size);
  if (plain) updateMaskForCurrentAspectRatio();
}

platform::Rect ZVSphericalPlayerView::displayFrameSizeFromTotalFrame(platform::Rect frame, uint64_t aspectRatio,
                                                                      bool isVertical) {
  // Codes without a ratio of their own are 16:9.
  const auto ratios =
      ZVPlayerRenderLayout::ratiosForAspectCode(aspectRatio).value_or(ZVPlayerRenderLayout::Ratios{16.0 / 9.0, 0.5625});
  // The fallback pair is a ratio and its inverse: 16/9 across, and 9/16 = 0.5625.
  return ZVPlayerRenderLayout::fitFrame(frame, ratios, isVertical);
}

// ---- Display link ----

void ZVSphericalPlayerView::setupDisplayLink() {
  // A tick that arrives after the view has gone finds an expired pointer and does nothing; a
  // successful lock keeps the view alive for the length of the callback.
  std::weak_ptr<ZVSphericalPlayerView> weak = weakSelf();
  ZVPlayerDisplayLink::setup(macDisplayLink_, [weak](const DisplayTimeStamp& output) {
    if (const auto self = weak.lock()) self->displayLinkCallback(output);
  });
}

void ZVSphericalPlayerView::startMacDisplayLink() { ZVPlayerDisplayLink::start(macDisplayLink_); }

void ZVSphericalPlayerView::stopMacDisplayLink() { ZVPlayerDisplayLink::stop(macDisplayLink_); }

// ---- The hand-over slot ----

void ZVSphericalPlayerView::setCurrentPixelBuffers(std::shared_ptr<PixelBuffers> buffers,
                                                   const Matrix& frameStabilizationMatrix,
                                                   std::optional<int64_t> frameERSStabilizationArrayIndex,
                                                   std::optional<int64_t> warpFileFrameIndex,
                                                   std::optional<int64_t> nadirFileFrameIndex,
                                                   const Matrix& frameIORIMatrix, Time sampleTime,
                                                   std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata) {
  // Everything belonging to one frame changes in a single queue entry, so a reader cannot pair the
  // images with another frame's matrix or index. A frame that was not yet taken is overwritten.
  pixelBufferSerialQueue_->sync([&] {
    pixelBuffers_ = std::move(buffers);
    frameStabilizationMatrix_ = frameStabilizationMatrix;
    frameERSStabilizationArrayIndex_ = frameERSStabilizationArrayIndex;
    warpFileFrameIndex_ = warpFileFrameIndex;
    nadirFileFrameIndex_ = nadirFileFrameIndex;
    frameIORIMatrix_ = frameIORIMatrix;
    sampleTime_ = sampleTime;
    frameMetaData_ = std::move(frameMetadata);
    isNewPixelBuffers_ = true;
  });
}

bool ZVSphericalPlayerView::hasNewPixelBuffer() {
  bool value = false;
  // Only a look, which leaves the flag raised; another thread may take or replace the frame before
  // the caller acts on the answer.
  pixelBufferSerialQueue_->sync([&] { value = isNewPixelBuffers_; });
  return value;
}

std::shared_ptr<ZVFrameData> ZVSphericalPlayerView::getCurrentFrameData() {
  // Asked before entering the queue, so the provider is not called while slot readers and writers
  // wait.
  const int32_t expected = expectedNumberOfPixelBuffers();
  std::shared_ptr<ZVFrameData> frame;
  pixelBufferSerialQueue_->sync([&] {
    // The vector is copied, so clearing the slot later does not empty a frame already handed out.
    // An empty slot gives a frame without images, not a null pointer.
    frame = std::make_shared<ZVFrameData>(pixelBuffers_ ? *pixelBuffers_ : PixelBuffers{}, expected,
                                          frameStabilizationMatrix_, frameERSStabilizationArrayIndex_,
                                          warpFileFrameIndex_, nadirFileFrameIndex_, frameIORIMatrix_, frameMetaData_);
    // Lowered in the same queue entry as the read: a frame deposited in between would otherwise
    // lose its mark without having been taken.
    isNewPixelBuffers_ = false;
  });
  return frame;
}

void ZVSphericalPlayerView::clearCurrentPixelBuffer() {
  pixelBufferSerialQueue_->sync([&] {
    // Images and metadata go, while the matrices, indices and sample time stay as the last frame
    // left them.
    if (pixelBuffers_) pixelBuffers_->clear();
    frameMetaData_.reset();
    isNewPixelBuffers_ = false;
  });
}

std::shared_ptr<ZVSphericalPlayerView::PixelBuffers> ZVSphericalPlayerView::getCurrentPixelBuffer() {
  std::shared_ptr<PixelBuffers> value;
  pixelBufferSerialQueue_->sync([&] {
    // Hands out the slot's own vector, so a later clear empties it for the holder too;
    // getCurrentFrameData() gives a separate copy.
    value = pixelBuffers_;
    isNewPixelBuffers_ = false;
  });
  return value;
}

Matrix ZVSphericalPlayerView::getCurrentFrameStabilizationMatrix() {
  Matrix value;
  // Leaves the new-frame flag alone. Two such single reads may straddle a deposit, so use
  // getCurrentFrameData() when the values must belong together.
  pixelBufferSerialQueue_->sync([&] { value = frameStabilizationMatrix_; });
  return value;
}

Matrix ZVSphericalPlayerView::getCurrentFrameIORIMatrix() {
  Matrix value;
  pixelBufferSerialQueue_->sync([&] { value = frameIORIMatrix_; });
  return value;
}

std::optional<int64_t> ZVSphericalPlayerView::getCurrentFrameERSStabilizationArrayIndex() {
  std::optional<int64_t> value;
  pixelBufferSerialQueue_->sync([&] { value = frameERSStabilizationArrayIndex_; });
  return value;
}

std::shared_ptr<ZVSphericalFrameMetadata> ZVSphericalPlayerView::getCurrentFrameMetadata() {
  std::shared_ptr<ZVSphericalFrameMetadata> value;
  pixelBufferSerialQueue_->sync([&] { value = frameMetaData_; });
  return value;
}

std::optional<int64_t> ZVSphericalPlayerView::nadirFileFrameIndex() {
  std::optional<int64_t> value;
  pixelBufferSerialQueue_->sync([&] { value = nadirFileFrameIndex_; });
  return value;
}

Time ZVSphericalPlayerView::sampleTime() {
  Time value;
  pixelBufferSerialQueue_->sync([&] { value = sampleTime_; });
  return value;
}

// ---- Frame-source queries ----

int32_t ZVSphericalPlayerView::expectedNumberOfPixelBuffers() {
  // Once known, the count stays fixed until changeAssetProvider() resets it.
  if (correctNumberOfPixelBuffers_) return *correctNumberOfPixelBuffers_;
  if (!assetProvider_) return 0;
  const int count = assetProvider_->numberOfBuffers();
  // A provider that does not know yet is asked again next time.
  if (count > 0) correctNumberOfPixelBuffers_ = count;
  return count > 0 ? count : 0;
}

bool ZVSphericalPlayerView::mediaNeedsToBeStitched() const {
  return assetProvider_ && !assetProvider_->assetIsStitched();
}

int64_t ZVSphericalPlayerView::sourceProjection() const {
  return assetProvider_ ? assetProvider_->assetProjection() : 1;
}

platform::Value ZVSphericalPlayerView::getEACOverlapScales() const {
  const auto video = videoProvider();
  if (!video || !video->eacOverlapScales()) return {};
  return platform::Value(platform::Value::Array(*video->eacOverlapScales()));
}

std::shared_ptr<ZVERSStabilizationParser> ZVSphericalPlayerView::getERSStabilizationParser() const {
  return assetProvider_ ? assetProvider_->stabilizationParser() : nullptr;
}

std::shared_ptr<ZVWarpSerializer> ZVSphericalPlayerView::getWarpSerializer() {
  const auto video = videoProvider();
  return video ? video->warpSerializer() : nullptr;
}

std::shared_ptr<ZVNadirSerializer> ZVSphericalPlayerView::getNadirSerializer() {
  const auto video = videoProvider();
  return video ? video->nadirSerializer() : nullptr;
}

// ---- Live preview and nadir ----

std::optional<platform::Dictionary> ZVSphericalPlayerView::nextSampleBufferFrameData(
    const std::vector<SampleBufferPtr>& sampleBuffers) {
  // No value means a batch of the wrong size, 0 or more than 2 samples; an empty dictionary means
  // the size was right but the content was rejected.
  if (sampleBuffers.empty() || sampleBuffers.size() > 2) return std::nullopt;
  platform::Dictionary frame;
  platform::Value::Array images;
  if (sampleBuffers.size() == 2) {
    const SampleBufferPtr& first = sampleBuffers.front();
    const SampleBufferPtr& last = sampleBuffers.back();
    // A batch with a missing sample or image is not a frame.
    if (!first || !last || !first->imageBuffer() || !last->imageBuffer()) return frame;
    images.push_back(platform::Value::object(first->imageBuffer()));
    images.push_back(platform::Value::object(last->imageBuffer()));
    frame[kZVPixelBufferArrayKey] = platform::Value(std::move(images));
    const auto metadataProvider = assetProvider_ ? assetProvider_->frameMetadataProvider() : nullptr;
    if (metadataProvider) {
      const Time presentation = first->presentationTimeStamp();
      // The offset is the delay expressed in the sample's own timescale: 0.25 s at a timescale of
      // 600 becomes 150/600.
      const Time offset = Time::makeWithSeconds(isogDelay_, presentation.timescale());
      // If no metadata is found the key is left out, and the two images still make a frame.
      if (auto metadata = metadataProvider->getIQMetadataForTime(presentation, true, frameRate_, offset))
        frame[kZVSphericalFrameMetadataKey] = platform::Value::object(std::move(metadata));
    }
    return frame;
  }
  const SampleBufferPtr& only = sampleBuffers.front();
  if (!only || !only->imageBuffer() || !only->formatDescription() || !assetProvider_) return frame;
  // A buffer of another width belongs to a stream the renderer was not set up for.
  if (only->formatDescription()->dimensions().width == static_cast<int32_t>(assetProvider_->assetSize().width)) {
    images.push_back(platform::Value::object(only->imageBuffer()));
    frame[kZVPixelBufferArrayKey] = platform::Value(std::move(images));
  }
  return frame;
}

void ZVSphericalPlayerView::sampleBuffersUpdated(const std::vector<SampleBufferPtr>& sampleBuffers) {
  const auto frame = nextSampleBufferFrameData(sampleBuffers);
  if (!frame) return;
  // Both kinds of rejected batch end without touching the slot, so the last good frame stays on
  // show.
  auto buffers = ZVPlayerFramePull::pixelBuffersOf(frame->find(kZVPixelBufferArrayKey));
  if (!buffers) return;
  std::shared_ptr<ZVSphericalFrameMetadata> metadata;
  if (const platform::Value* value = frame->find(kZVSphericalFrameMetadataKey))
    metadata = std::const_pointer_cast<ZVSphericalFrameMetadata>(value->objectAs<ZVSphericalFrameMetadata>());
  // Live frames come without stabilization, file indices or a movie time, hence identity matrices,
  // absent indices and an invalid sample time.
  setCurrentPixelBuffers(std::move(buffers), ZVPlayerMatrices::identity(), std::nullopt, std::nullopt, std::nullopt,
                         ZVPlayerMatrices::identity(), Time::invalid(), std::move(metadata));
}

bool ZVSphericalPlayerView::enableNadir(bool on) {
  // False here means there is no nadir file and the options are unchanged; a successful switch-off
  // returns false as well.
  if (!getNadirSerializer()) return false;
  // The index is brought up to date before the option reaches the renderer, so the frame already
  // in the slot has its nadir entry when the fix goes on.
  if (on) updateNadirFrameIndex();
  // Starts from a copy of the present options, so that changing this one key keeps the others.
  platform::Dictionary options = options_.dictionaryPtr() ? *options_.dictionaryPtr() : platform::Dictionary{};
  options[kZVRendererNadirFixKey] = platform::Value(on);
  setOptions(platform::Value(std::move(options)));
  return on;
}

void ZVSphericalPlayerView::updateNadirFrameIndex() {
  const auto nadir = getNadirSerializer();
  if (!nadir) return;
  // Reading the sample time and writing the index in one queue entry keeps the index tied to the
  // frame it was computed from.
  pixelBufferSerialQueue_->sync([&] {
    // No frame has a number before the first frame has a time.
    if (!sampleTime_.isValid()) return;
    nadirFileFrameIndex_ =
        ZVSphericalUtilities::frameNumberForTime(sampleTime_, false, nadir->startingOffset(), frameRate_);
  });
}
