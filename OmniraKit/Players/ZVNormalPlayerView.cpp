/*
 * Runs the flat player view from asset set-up to drawn frame. Set-up ends in assetSetupCompleted,
 * which picks a quality level, builds the player or starts the still's frame loop, and then makes
 * the renderer. Each display link tick puts a frame into a slot of buffers, sample time and a
 * new-frame flag, then calls the renderer, which was given this view as its source of pixel
 * buffers. The slot is touched only on pixelBufferSerialQueue_. cleanUp takes all this down, after
 * which reactivate or changeAssetProvider runs the set-up again.
 */
#include "OmniraKit/Players/ZVNormalPlayerView.h"

#include <cmath>
#include <numbers>

#include "OmniraKit/AssetProviders/Files/ZVNormalPhotoAssetProvider.h"
#include "OmniraKit/AssetProviders/Files/ZVNormalVideoAssetProvider.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Players/ZVPlayerDisplayLink.h"
#include "OmniraKit/Players/ZVPlayerRenderLayout.h"
#include "OmniraKit/Renderer/ZVRendererInputBundle.h"
#include "platform/media/FourCharCode.h"

using platform::media::DisplayTimeStamp;
using platform::media::Player;
using platform::media::PlayerItem;
using platform::media::PlayerItemPtr;
using platform::media::PlayerItemStatus;
using platform::media::PlayerItemVideoOutput;
using platform::media::PlayerStatus;
using Time = ZVNormalPlayerView::Time;

namespace {

platform::simd_float4x4 identityMatrix() {
  platform::simd_float4x4 m;
  // Only the diagonal is written, so this relies on a new matrix starting out as zeros.
  for (int i = 0; i < 4; ++i) m.columns[i][i] = 1;
  return m;
}

}  // namespace

// ---- Creation, set-up and life cycle ----

std::shared_ptr<ZVNormalPlayerView> ZVNormalPlayerView::initWithNormalAssetProvider(
    Provider provider, std::weak_ptr<ZVNormalPlayerViewDelegate> playerDelegate, platform::Value options,
    platform::gpu::DevicePtr device) {
  std::shared_ptr<ZVNormalPlayerView> view(new ZVNormalPlayerView());
  view->assetProvider_ = std::move(provider);
  view->playerDelegate_ = std::move(playerDelegate);
  view->options_ = std::move(options);
  view->device_ = device ? std::move(device) : platform::gpu::Device::createSystemDefault();
  // commonInit comes after the shared pointer exists, because it hands out weakSelf(), and after
  // the fields above, because it reads the provider and the device.
  view->commonInit();
  return view;
}

std::shared_ptr<ZVNormalPlayerView> ZVNormalPlayerView::initWithCoder() {
  std::shared_ptr<ZVNormalPlayerView> view(new ZVNormalPlayerView());
  view->device_ = platform::gpu::Device::createSystemDefault();
  // There is no provider yet, so mainSetup stops after the aspect ratio and mask. The view gets
  // its media later through changeAssetProvider.
  view->commonInit();
  return view;
}

ZVNormalPlayerView::~ZVNormalPlayerView() {
  // Nothing may call back into a view that is going: the link, the trigger and the observers go
  // first.
  ZVPlayerDisplayLink::release(macDisplayLink_);
  endTrigger_.cancel();
  if (endToken_) platform::NotificationCenter::defaultCenter().removeObserver(endToken_);
  if (masterPlayer_.load()) {
    if (rateToken_) masterPlayer_.load()->removeRateObserver(rateToken_);
    if (playerStatusToken_) masterPlayer_.load()->removeStatusObserver(playerStatusToken_);
    if (timeObserver_) masterPlayer_.load()->removeTimeObserver(timeObserver_);
  }
  // This stands outside the player check because observedItem_ is held by the view itself and can
  // be reached without a player.
  if (observedItem_ && itemStatusToken_) observedItem_->removeStatusObserver(itemStatusToken_);
}

bool ZVNormalPlayerView::isVideoProvider() const {
  // A null provider casts to null, so a view without media is neither video nor photo.
  return dynamic_cast<ZVNormalVideoAssetProvider*>(assetProvider_.get()) != nullptr;
}

bool ZVNormalPlayerView::isPhotoProvider() const {
  return dynamic_cast<ZVNormalPhotoAssetProvider*>(assetProvider_.get()) != nullptr;
}

// Runs at creation and again for each new provider, so everything here must either reset state or,
// like the chase seek and the render layer, keep what already exists.
void ZVNormalPlayerView::commonInit() {
  currentStatus_ = NotReady;
  active_ = true;
  pixelBufferSerialQueue_ = platform::DispatchQueue::createSerial("com.pixelBuffer.serialQueue");
  if (!chaseSeek_) {
    std::weak_ptr<ZVNormalPlayerView> weak = weakSelf();
    chaseSeek_ = ZVPlayerChaseSeek::create(
        {[weak] {
           const auto self = weak.lock();
           // The player is looked up on each call rather than captured, so the one chase seek
           // object follows whichever player is current and gets an empty list when there is none.
           const auto player = self ? self->masterPlayer_.load() : nullptr;
           return player ? ZVPlayerChaseSeek::Players{player} : ZVPlayerChaseSeek::Players{};
         },
         [weak] {
           if (const auto self = weak.lock()) self->endOfSeek();
         },
         nullptr});
  }
  chaseSeek_->reset();
  isPlaying_ = false;
  touchingScrubber_ = false;
  seekingDuringTouchUpdate_ = false;
  setWantsLayer(true);
  layer()->setFrame(frame());
  // One render layer for the life of the view: a new provider reuses it rather than stacking a
  // second one under the first.
  ZVPlayerRenderLayout::attachRenderLayer(metalLayer_, device_, layer());
  // The marker makes assetSetupCompleted choose a level to suit the new media instead of carrying
  // over the one used for the last.
  playBackQualityLevel_ = kQualityNotChosen;
  currentRenderingQualityLevel_ = kQualityNotChosen;
  singleFrame_ = isPhotoProvider();
  if (const auto video = std::dynamic_pointer_cast<ZVNormalVideoAssetProvider>(assetProvider_)) {
    frameRate_ = video->frameRate();
    isogDelay_ = ZVSphericalUtilities::computeIsogDelayUsingFrameRate(frameRate_);
  }
  mainSetup();
}

void ZVNormalPlayerView::mainSetup() {
  deviceAspectRatio_ = ZVSphericalUtilities::punchAspectRatioForDevice();
  updateMaskForCurrentAspectRatio();
  if (!assetProvider_) return;
  std::weak_ptr<ZVNormalPlayerView> weak = weakSelf();
  // The callback holds the view weakly, so a view released during asset set-up is not kept alive
  // by it.
  assetProvider_->setupAssets([weak](const platform::ErrorPtr& error) {
    if (const auto self = weak.lock()) self->assetSetupCompleted(error);
  });
}

void ZVNormalPlayerView::assetSetupCompleted(const platform::ErrorPtr& error) {
  cleanedUp_ = false;
  // After an error no player, display link or renderer is built; the client learns of it through
  // the status.
  if (error) {
    error_ = error;
    updateStatus(Failed);
    return;
  }
  // A level set by the client before the assets were ready is kept, as is the level from before a
  // cleanUp followed by reactivate.
  if (playBackQualityLevel_ == kQualityNotChosen) playBackQualityLevel_ = defaultPlaybackQualityLevel();
  if (const auto video = std::dynamic_pointer_cast<ZVNormalVideoAssetProvider>(assetProvider_)) {
    frameRate_ = video->frameRate();
    setupPlayer();
  } else if (isPhotoProvider()) {
    // At support level 1 a photo is put at 3 whatever was chosen above.
    if (ZVSphericalUtilities::checkSupportLevelForDevice() == 1) playBackQualityLevel_ = 3;
    // A photo has no player item to report ready, so its frame loop starts here; a video's starts
    // in observeItemStatus. A tick that comes before the renderer exists may fill the slot but
    // draws nothing.
    setupDisplayLink();
    updateStatus(Ready);
  }
  // Called directly and not through resetRendererForQualityLevel, which does nothing without a
  // renderer or when the level is unchanged, as after reactivate.
  setupRendererWithQualityLevel(playBackQualityLevel_);
}

void ZVNormalPlayerView::updateStatus(int64_t status) {
  // The exchange swaps and compares in one step, so when two threads report the same status only
  // one of them tells the delegate.
  if (status == currentStatus_.exchange(status)) return;
  if (const auto delegate = playerDelegate_.lock()) delegate->statusChanged(status);
}

void ZVNormalPlayerView::cleanUp() {
  std::weak_ptr<ZVNormalPlayerView> weak = weakSelf();
  // The call waits for the main thread to finish, so changeAssetProvider can swap the provider
  // knowing the old player and renderer are gone.
  ZVSphericalUtilities::executeBlockOnMainThreadSync([weak] {
    if (const auto self = weak.lock()) self->clean();
  });
}

void ZVNormalPlayerView::clean() {
  cleanedUp_ = true;
  // Set directly rather than through updateStatus, so the client is not told of the return to
  // NotReady.
  currentStatus_ = NotReady;
  // The link goes first so that ticks stop before the renderer, the frames and the player are
  // taken away.
  ZVPlayerDisplayLink::release(macDisplayLink_);
  renderer_.store(nullptr);
  pixelBufferSerialQueue_->sync([&] {
    // Clearing empties the list for anyone still holding it from getCurrentPixelBuffer. The reset
    // then makes processImages treat a still as not yet delivered, so it is loaded again after
    // reactivate.
    if (pixelBuffers_) pixelBuffers_->clear();
    pixelBuffers_.reset();
  });
  tearDownPlayers();
}

void ZVNormalPlayerView::reactivate() {
  if (!cleanedUp_) return;
  mainSetup();
  cleanedUp_ = false;
}

void ZVNormalPlayerView::changeAssetProvider(Provider provider) {
  if (provider == assetProvider_) return;
  // The old provider stays in place until its player and frames are gone; commonInit then reads
  // the new one.
  cleanUp();
  assetProvider_ = std::move(provider);
  commonInit();
}

void ZVNormalPlayerView::updateActiveState(bool active) {
  // A playing view refuses to become inactive, so a client has to pause it first.
  if (!active && isPlaying_) return;
  if (active == active_) return;
  active_ = active;
  if (active)
    startMacDisplayLink();
  else
    stopMacDisplayLink();
}

// ---- Renderer and quality ----

uint64_t ZVNormalPlayerView::defaultPlaybackQualityLevel() const {
  const platform::Size size = assetProvider_ ? assetProvider_->assetSize() : platform::Size{};
  return ZVSphericalUtilities::highestQualityLevelAvailableForInput(size, kFlatSourceProjection);
}

uint64_t ZVNormalPlayerView::highestQualityPlaybackAvailable() const {
  if (!assetProvider_) return kQualityNotChosen;
  const platform::Size size = assetProvider_->assetSize();
  // A size of zero by zero gives no basis for a level, so the answer is that none is chosen.
  if (size.width == 0 && size.height == 0) return kQualityNotChosen;
  return defaultPlaybackQualityLevel();
}

ZVRendererSettings ZVNormalPlayerView::settingsFor(uint64_t outputProjection) const {
  return ZVRendererSettings(workingTextureSize_, punchTextureSize_, outputProjection, true, 0, options_);
}

// Serves both the first set-up and later level changes. Sizes are worked out first because
// settingsFor reads them from the fields. An existing renderer is updated in place and keeps its
// frame source; only a new one goes on to readyForPixelBuffers.
void ZVNormalPlayerView::setupRendererWithQualityLevel(uint64_t level) {
  currentRenderingQualityLevel_ = level;
  const platform::Size assetSize = assetProvider_ ? assetProvider_->assetSize() : platform::Size{};
  workingTextureSize_ =
      ZVSphericalUtilities::calculateWorkingTextureSizeFromInput(assetSize, level, kFlatSourceProjection);
  punchTextureSize_ = workingTextureSize_;
  metalLayer_->CAMetalLayer()->setDrawableSize(punchTextureSize_);
  rendererFailedError_ = nullptr;
  const ZVRendererSettings settings = settingsFor(outputProjection_);
  if (renderer_.load()) {
    renderer_.load()->updateWithRendererSettings(settings);
    return;
  }
  // The renderer refers back to the view weakly, since the view owns the renderer and a strong
  // reference would keep both alive.
  auto bundle = std::make_shared<ZVRendererInputBundle>(std::weak_ptr<ZVPixelBufferProvider>(self()), nullptr,
                                                        platform::Value(), nullptr, kFlatSourceProjection, false,
                                                        std::weak_ptr<platform::media::PixelBuffer>());
  renderer_.store(ZVRenderer::initWithMetalDevice(device_, bundle, settings, metalLayer_));
  readyForPixelBuffers();
}

void ZVNormalPlayerView::readyForPixelBuffers() {
  readyToGrabPixelBuffers_ = true;
  pixelBufferSerialQueue_->sync([&] {
    // A frame that arrived before the renderer is marked new again. This matters most for a still,
    // which is delivered once and has no later frame to replace it.
    if (pixelBuffers_ && !pixelBuffers_->empty()) isNewPixelBuffers_ = true;
  });
  startMacDisplayLink();
}

void ZVNormalPlayerView::rendererFailed(const platform::ErrorPtr& error) {
  rendererFailedError_ = error;
  updateStatus(Failed);
}

void ZVNormalPlayerView::setQualityLevel(uint64_t level) {
  // The level is remembered even without a renderer, and assetSetupCompleted then builds with it.
  playBackQualityLevel_ = level;
  if (level != currentRenderingQualityLevel_) resetRendererForQualityLevel(level);
}

void ZVNormalPlayerView::resetRendererForQualityLevel(uint64_t level) {
  if (renderer_.load() && level != currentRenderingQualityLevel_) setupRendererWithQualityLevel(level);
}

void ZVNormalPlayerView::enableOutputProjection(uint64_t projection) {
  if (projection == outputProjection_) return;
  // Stored before the renderer check, so a projection chosen early is used when the renderer is
  // made.
  outputProjection_ = projection;
  if (renderer_.load()) renderer_.load()->updateWithRendererSettings(settingsFor(projection));
}

void ZVNormalPlayerView::setOptions(platform::Value options) {
  options_ = std::move(options);
  if (renderer_.load()) renderer_.load()->updateOptions(options_);
}

std::shared_ptr<ZVRendererDrawable> ZVNormalPlayerView::currentDrawable() { return metalLayer_->currentDrawable(); }

// ---- Layout ----

void ZVNormalPlayerView::layout() {
  View::layout();
  layoutBody();
}

void ZVNormalPlayerView::layoutBody() {
  // Layers move at once here: nothing animates.
  const platform::Rect frame = layer() ? layer()->frame() : platform::Rect{};
  updateMetalLayerForFrame(frame);
}

void ZVNormalPlayerView::updateMetalLayerForFrame(platform::Rect frame) {
  const auto video = std::dynamic_pointer_cast<ZVNormalVideoAssetProvider>(assetProvider_);
  const bool vertical = video && video->vertical();
  const platform::Size mediaSize = assetProvider_ ? assetProvider_->assetSize() : platform::Size{};
  const platform::Rect fitted = displayFrameSizeFromTotalFrame(frame, 0, vertical, mediaSize);
  const auto& layer = metalLayer_->CAMetalLayer();
  ZVPlayerRenderLayout::orientLayer(*layer, vertical);
  layer->setFrame(fitted);
  updateMaskForCurrentAspectRatio();
}

platform::Rect ZVNormalPlayerView::displayFrameSizeFromTotalFrame(platform::Rect frame, uint64_t aspectRatio,
                                                                   bool isVertical, platform::Size mediaSize) {
  // Without a known code the media's own ratio is the target.
  const ZVPlayerRenderLayout::Ratios ratios = ZVPlayerRenderLayout::ratiosForAspectCode(aspectRatio).value_or(
      ZVPlayerRenderLayout::Ratios{mediaSize.width / mediaSize.height, mediaSize.height / mediaSize.width});
  return ZVPlayerRenderLayout::fitFrame(frame, ratios, isVertical);
}

// ---- Display link and frame loop ----

void ZVNormalPlayerView::setupDisplayLink() {
  std::weak_ptr<ZVNormalPlayerView> weak = weakSelf();
  ZVPlayerDisplayLink::setup(macDisplayLink_, [weak](const DisplayTimeStamp& output) {
    if (const auto self = weak.lock()) self->displayLinkCallback(output);
  });
}

void ZVNormalPlayerView::startMacDisplayLink() { ZVPlayerDisplayLink::start(macDisplayLink_); }

void ZVNormalPlayerView::stopMacDisplayLink() { ZVPlayerDisplayLink::stop(macDisplayLink_); }

void ZVNormalPlayerView::displayLinkCallback(const DisplayTimeStamp& timeStamp) {
  // An inactive view still works through its ticks until the first frame is drawn, so that it does
  // not stay blank.
  if (!active_ && drawnFirstFrame_) return;
  if (singleFrame_)
    processImages();
  else if (isVideoProvider())
    processFrameAtTimeInterval(timeStamp);
  render();
}

void ZVNormalPlayerView::render() {
  // Loaded once into a local, which keeps the renderer alive through this call even if clean()
  // drops it meanwhile.
  const auto renderer = renderer_.load();
  if (!renderer) return;
  if (!rendererPunch_) rendererPunch_ = std::make_unique<ZVRendererPunch>();
  renderer->renderWithPunchState(rendererPunch_.get());
}

// Loads a still once. The test is whether a list exists, not whether it holds anything, so after
// clearCurrentPixelBuffer the photo is not fetched again, while after clean() it is. A failed load
// leaves the slot unset and the next tick tries again.
void ZVNormalPlayerView::processImages() {
  bool delivered = false;
  pixelBufferSerialQueue_->sync([&] { delivered = pixelBuffers_ != nullptr; });
  if (delivered) return;
  const auto photo = std::dynamic_pointer_cast<ZVNormalPhotoAssetProvider>(assetProvider_);
  if (!photo) return;
  const platform::Dictionary frame = ZVSphericalUtilities::frameDataFromNormalPhotoAssetProvider(*photo);
  auto buffers = ZVPlayerFramePull::pixelBuffersOf(frame.find(kZVPixelBufferArrayKey));
  if (!buffers) return;
  setCurrentPixelBuffers(std::move(buffers), Time::zero());
}

Time ZVNormalPlayerView::processFrameAtTimeInterval(const DisplayTimeStamp& timeStamp) {
  if (!videoOutput_.load()) return Time::invalid();
  Time read = Time::invalid();
  processOutputFrameAtTimeInterval(timeStamp, &read);
  // This is the time the pull stored through its pointer, not the sample time that the inner call
  // returns. It stays invalid if nothing was stored.
  return read;
}

Time ZVNormalPlayerView::processOutputFrameAtTimeInterval(const DisplayTimeStamp& timeStamp, Time* timeRead) {
  const auto output = videoOutput_.load();
  if (!output) return Time::invalid();
  auto frame = framePull_.pull({output}, timeStamp, timeRead, [&](size_t) {
    // An output that never delivered is replaced by a new one on the same item.
    const auto player = masterPlayer_.load();
    // The old output is taken off the item before a new one is made, so the item does not feed
    // both. The local `output` keeps the old one alive until this is done.
    const PlayerItemPtr item = player ? player->currentItem() : nullptr;
    if (item) item->removeOutput(output);
    videoOutput_.store(nullptr);
    setupVideoOutputForPlayerItem(item);
  });
  if (!frame) return Time::invalid();
  setCurrentPixelBuffers(std::move(frame->buffers), frame->sampleTime);
  return frame->sampleTime;
}

void ZVNormalPlayerView::setupVideoOutputForPlayerItem(const PlayerItemPtr&) {
  // Asked for '420v'; the decoder hands over '420f', which the renderer reads alike.
  platform::Dictionary attributes;
  attributes[platform::Value("PixelFormatType")] =
      platform::Value(static_cast<uint32_t>(platform::media::kPixelFormatType420YpCbCr8BiPlanarVideoRange));
  const auto player = masterPlayer_.load();
  if (player && device_) player->setPreferredVideoDecoderGPURegistryID(reinterpret_cast<uintptr_t>(device_.get()));
  auto output = PlayerItemVideoOutput::create(platform::Value(std::move(attributes)));
  output->setDelegate(std::weak_ptr<platform::media::PlayerItemOutputPullDelegate>(self()), videoOutputQueue_);
  // Stored before it is attached, so that a tick or callback set off by attaching finds the new
  // output. Without a current item it is stored but attached to nothing.
  videoOutput_.store(output);
  if (const PlayerItemPtr current = player ? player->currentItem() : nullptr) current->addOutput(output);
}

// ---- The frame slot ----

void ZVNormalPlayerView::setCurrentPixelBuffers(std::shared_ptr<PixelBuffers> buffers, Time sampleTime) {
  // Buffers, time and flag change in one block, so a reader cannot pair new pixels with an old
  // time. The calls to this serial queue are synchronous: code already running on it must not call
  // these methods, or it would wait for itself.
  pixelBufferSerialQueue_->sync([&] {
    pixelBuffers_ = std::move(buffers);
    sampleTime_ = sampleTime;
    isNewPixelBuffers_ = true;
  });
}

bool ZVNormalPlayerView::hasNewPixelBuffer() {
  bool value = false;
  // Looking does not use up the flag; fetching the buffers or the frame data does.
  pixelBufferSerialQueue_->sync([&] { value = isNewPixelBuffers_; });
  return value;
}

std::shared_ptr<ZVNormalPlayerView::PixelBuffers> ZVNormalPlayerView::getCurrentPixelBuffer() {
  std::shared_ptr<PixelBuffers> value;
  pixelBufferSerialQueue_->sync([&] {
    // The caller shares this list with the slot, so a later clear empties it for both.
    // getCurrentFrameData copies the list instead.
    value = pixelBuffers_;
    isNewPixelBuffers_ = false;
  });
  return value;
}

std::shared_ptr<ZVFrameData> ZVNormalPlayerView::getCurrentFrameData() {
  const int32_t expected = expectedNumberOfPixelBuffers();
  std::shared_ptr<ZVFrameData> frame;
  pixelBufferSerialQueue_->sync([&] {
    // An empty slot still yields frame data, with no buffers beside the expected count, so the
    // receiver can tell that the frame is incomplete.
    frame = std::make_shared<ZVFrameData>(pixelBuffers_ ? *pixelBuffers_ : PixelBuffers{}, expected, identityMatrix(),
                                          std::nullopt, std::nullopt, std::nullopt, identityMatrix(), nullptr);
    isNewPixelBuffers_ = false;
  });
  return frame;
}

void ZVNormalPlayerView::clearCurrentPixelBuffer() {
  pixelBufferSerialQueue_->sync([&] {
    // The list is emptied but kept, which processImages reads as already delivered.
    if (pixelBuffers_) pixelBuffers_->clear();
    isNewPixelBuffers_ = false;
  });
}

int32_t ZVNormalPlayerView::expectedNumberOfPixelBuffers() {
  if (!correctNumberOfPixelBuffers_) {
    // The zero is not remembered, so a provider set later still gets the count of 1.
    if (!assetProvider_) return 0;
    correctNumberOfPixelBuffers_ = 1;
  }
  return *correctNumberOfPixelBuffers_;
}

Time ZVNormalPlayerView::sampleTime() const {
  Time value;
  // Read on the queue because setCurrentPixelBuffers may be writing it from the frame loop.
  pixelBufferSerialQueue_->sync([&] { value = sampleTime_; });
  return value;
}
