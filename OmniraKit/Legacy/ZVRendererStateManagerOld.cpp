/*
 * Builds the older renderer's textures, settings, pipelines and first mask, and publishes them as
 * one snapshot that requests fetch through getRendererState(). A reconfiguration compares the
 * wanted values with the current snapshot, replaces the parts that need it and then swaps in a new
 * snapshot, while a request that holds the old one goes on with it. When a texture size changes
 * and the media must be stitched, the swap waits until the new mask is drawn. The lock is taken to
 * copy or store fields, not while pipelines are built or the frame source is called.
 */
#include "OmniraKit/Legacy/ZVRendererStateManagerOld.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "platform/media/Time.h"

namespace {

// Each older pipeline state's slot in the newer renderer's catalogue; `oldSharpen` has none.
constexpr size_t k_none = ZVRendererStateManager::kPipelineCount;
using enum ZVRendererStateManager::Pipeline;
// Indexed by the older pipeline state. The marker for no counterpart is the newer catalogue's
// count, one past its last slot, so it cannot be mistaken for a real slot.
constexpr std::array<size_t, ZVRendererStateOld::kPipelineCount> kNewerSlots = {
#define ZV_NEWER_SLOT(name, newer) static_cast<size_t>(k_##newer),
    ZV_RENDERER_OLD_PIPELINE_STATES(ZV_NEWER_SLOT)
#undef ZV_NEWER_SLOT
};

// Serial, because the pools use their queue in place of a lock.
std::shared_ptr<platform::DispatchQueue> poolQueue(std::string_view name) {
  return platform::DispatchQueue::createSerial("com.zelvo.omnirakit." + std::string(name));
}

// Gives zero unless the options are a dictionary that holds a media time under the key; a value of
// another type counts as absent.
platform::media::Time offsetOption(const platform::Value& options, std::string_view key) {
  const platform::Value* v = options.isDictionary() ? options.find(key) : nullptr;
  if (v)
    if (const auto time = v->objectAs<platform::media::Time>()) return *time;
  return platform::media::Time::zero();
}

// Null is settled first, so the comparison runs only between two non-null values. Two nulls do not
// differ.
bool optionsDiffer(const platform::Value& a, const platform::Value& b) {
  if (a.isNull() != b.isNull()) return true;
  return !a.isNull() && !(a == b);
}

}  // namespace

std::shared_ptr<ZVRendererStateManagerOld> ZVRendererStateManagerOld::initWithMetalDevice(
    platform::gpu::DevicePtr device, const Configuration& configuration) {
  return initWithMetalState(ZVRendererMetalState::initWithDevice(std::move(device)), configuration);
}

// Returns null without a Metal state or when a required pipeline cannot be made. The steps follow
// their dependencies: makeIQState() reads the texture state, the sliders and the lookup textures,
// the settings take the overlap scales, and the pipelines take the settings.
std::shared_ptr<ZVRendererStateManagerOld> ZVRendererStateManagerOld::initWithMetalState(
    std::shared_ptr<ZVRendererMetalState> metalState, const Configuration& configuration) {
  const auto& pixelBufferProvider = configuration.pixelBufferProvider;
  const platform::Value& options = configuration.options;
  const uint64_t stitchLevel = configuration.stitchLevel;
  if (!metalState) return nullptr;
  std::shared_ptr<ZVRendererStateManagerOld> m(new ZVRendererStateManagerOld);
  m->metalState_ = std::move(metalState);
  const platform::gpu::DevicePtr& device = m->metalState_->device();
  m->textureManager_ = ZVTextureManager::initWithDevice(device);
  // Without a provider the source counts as projection 1 and, below, as media that needs
  // stitching.
  m->inputProjection_ = pixelBufferProvider ? pixelBufferProvider->sourceProjection() : 1;
  // Scales are asked for with projection 7 only, and a null answer leaves the member as it was.
  if (pixelBufferProvider && m->inputProjection_ == 7) {
    platform::Value scales = pixelBufferProvider->getEACOverlapScales();
    if (!scales.isNull()) m->eacOverlapScales_ = std::move(scales);
  }
  m->mediaNeedsToBeStitched_ = pixelBufferProvider ? pixelBufferProvider->mediaNeedsToBeStitched() : true;
  m->workingTextureState_ = std::make_shared<ZVSphericalWorkingTextureState>(configuration.workingTextureSize,
                                                                            configuration.punchTextureSize);
  m->providers_ = std::make_shared<ZVRendererProviders>(configuration.renderDestinationProvider, pixelBufferProvider,
                                                        configuration.writerProvider, configuration.geoCalProvider);
  if (options.isDictionary()) {
    m->sliders_ = ZVRendererStateManager::sliderValuesFromOptions(options);
    if (const auto size = ZVRendererOptionWindowSize(options)) m->metalState_->updateWindowSize(*size);
  }
  m->kernels_ = ZVRendererKernels::initWithMetalDevice(device, m->metalState_->defaultLibrary());
  if (m->textureManager_) m->IQLutTextures_ = ZVRendererIQTextures::initWithTextureManager(*m->textureManager_);
  m->IQState_ = m->makeIQState();
  m->stitchSettings_ =
      std::make_shared<ZVRendererStitchSettings>(stitchLevel, configuration.outputProjection, configuration.fullScreen,
                                                 m->mediaNeedsToBeStitched_, m->inputProjection_, m->eacOverlapScales_,
                                                 options);
  if (!m->updateSphericalPipelineStateFromMetalState(*m->metalState_, *m->stitchSettings_,
                                                     m->workingTextureState_.get()))
    return nullptr;
  if (!m->createCubePipelineFromMetalState(*m->metalState_, *m->stitchSettings_, m->workingTextureState_.get()))
    return nullptr;
  // At most one writing serializer exists: level 4 makes the nadir one, level 3 the warp one, any
  // other level neither.
  if (stitchLevel == 4)
    m->writingNadirSerializer_ = ZVNadirSerializer::initWithStartingOffest(offsetOption(options, nadirSerializerOffsetKey));
  else if (stitchLevel == 3)
    m->writingWarpSerializer_ = ZVWarpSerializer::initWithStartingOffest(offsetOption(options, warpSerializerOffsetKey));
  m->initialFrame_ = configuration.initialStitchedFrame;

  // Both pools need their limit and queue before the first request, since
  // getRenderBufferForStitch() fails with code 2 on a pool without a queue.
  m->renderPool_.maximum = m->maxRenderBuffersInFlight_;
  m->renderPool_.queue = poolQueue("render.buffer.queue");
  m->stitchPool_.maximum = m->maxStitchBuffersInFlight_;
  m->stitchPool_.queue = poolQueue("stitch.buffer.queue");

  // The snapshot exists from here on, while the first mask may still be drawing.
  std::shared_ptr<ZVSphericalMaskGeneratorOld> mask;
  if (m->mediaNeedsToBeStitched_) mask = m->maskGenerator_ = m->makeMaskGenerator();
  m->currentState_ = m->makeSnapshot();

  // The callbacks below may run after the manager is released; holding it weakly lets them end
  // quietly and does not prolong its life.
  std::weak_ptr<ZVRendererStateManagerOld> weak = m;
  if (m->mediaNeedsToBeStitched_) {
    // Passes the outcome of the first mask to the frame source: readyForPixelBuffers() on success,
    // rendererFailed() on an error. If the manager or the source is gone, nobody is told.
    const auto ready = [weak](const platform::ErrorPtr& error) {
      const auto self = weak.lock();
      if (!self) return;
      if (error) {
        self->reportFailure(error);
      } else if (const auto source = self->providers_->pixelBufferProvider()) {
        source->readyForPixelBuffers();
      }
    };
    // Without a generator the same callback runs at once with an error, so the source hears of the
    // failure before this function returns.
    if (mask) mask->generateMaskWithCompletion(ready);
    else
      ready(ZVRendererUtilities::errorWithDescription(kZVSphericalMaskGeneratorOldErrorDomain,
                                                      kZVSphericalMaskGeneratorOldNoCommandBuffer,
                                                      "Mask not generated."));
  } else if (pixelBufferProvider) {
    // There is no mask to wait for, so readiness is announced after 0.1 s from a background queue
    // and not from within this call. The source is looked up again then, as it may be gone.
    platform::DispatchQueue::global(platform::QueuePriority::Background)->asyncAfter(0.1, [weak] {
      const auto self = weak.lock();
      if (!self) return;
      if (const auto source = self->providers_->pixelBufferProvider()) source->readyForPixelBuffers();
    });
  }
  return m;
}

std::shared_ptr<ZVSphericalMaskGeneratorOld> ZVRendererStateManagerOld::makeMaskGenerator() const {
  return ZVSphericalMaskGeneratorOld::initWithTextureManager(textureManager_, kernels_, metalState_,
                                                             workingTextureState_, stitchSettings_);
}

// Null without a device or a texture state. The result is sized from the working texture, so a new
// working size calls for a new IQ state while a new punch size alone does not.
std::shared_ptr<ZVRendererIQState> ZVRendererStateManagerOld::makeIQState() const {
  if (!metalState_->device() || !workingTextureState_) return nullptr;
  // With the tone-mapping and sharpening states: the stitch buffers' analysis runs tone mapping.
  return ZVRendererIQState::initWithMetalState(metalState_, IQLutTextures_, textureManager_,
                                               workingTextureState_->eacEquivalentSize(), sliders_);
}

// The providers are set once during creation, so they are read without the lock. If the source is
// gone, the error is dropped.
void ZVRendererStateManagerOld::reportFailure(const platform::ErrorPtr& error) const {
  if (const auto source = providers_->pixelBufferProvider()) source->rendererFailed(error);
}

// Gathers the fields as they stand under the lock. A reconfiguration must therefore store its new
// parts first and make the snapshot afterwards, or the snapshot would carry the old ones.
std::shared_ptr<ZVRendererStateOld> ZVRendererStateManagerOld::makeSnapshot() const {
  std::lock_guard lock(mutex_);
  return std::make_shared<ZVRendererStateOld>(workingTextureState_, metalState_, kernels_, providers_,
                                              textureManager_, maskGenerator_, IQState_, stitchSettings_, pipelines_);
}

// Affects later calls of getRendererState() only; whoever holds the previous snapshot keeps it
// alive.
void ZVRendererStateManagerOld::setCurrentState(std::shared_ptr<ZVRendererStateOld> state) {
  std::lock_guard lock(mutex_);
  currentState_ = std::move(state);
}

std::shared_ptr<ZVRendererStateOld> ZVRendererStateManagerOld::getRendererState() const {
  std::lock_guard lock(mutex_);
  return currentState_;
}

std::shared_ptr<ZVRendererIQState> ZVRendererStateManagerOld::IQState() const {
  std::lock_guard lock(mutex_);
  return IQState_;
}

std::shared_ptr<ZVSphericalWorkingTextureState> ZVRendererStateManagerOld::workingTextureState() const {
  std::lock_guard lock(mutex_);
  return workingTextureState_;
}

std::shared_ptr<const ZVRendererStitchSettings> ZVRendererStateManagerOld::stitchSettings() const {
  std::lock_guard lock(mutex_);
  return stitchSettings_;
}

std::shared_ptr<ZVSphericalMaskGeneratorOld> ZVRendererStateManagerOld::maskGenerator() const {
  std::lock_guard lock(mutex_);
  return maskGenerator_;
}

ZVIQSliderValues ZVRendererStateManagerOld::sliderValues() const {
  std::lock_guard lock(mutex_);
  return sliders_;
}

ZVRendererStateOld::PipelineStates ZVRendererStateManagerOld::pipelineStates() const {
  std::lock_guard lock(mutex_);
  return pipelines_;
}

// Pipeline states.

bool ZVRendererStateManagerOld::updateSphericalPipelineStateFromMetalState(const ZVRendererMetalState& metalState,
                                                                            const ZVRendererStitchSettings& stitchSettings,
                                                                            const ZVSphericalWorkingTextureState*) {
  const uint64_t projection = stitchSettings.outputProjection();
  // Built before the lock is taken, so readers of the state do not wait for a pipeline build.
  auto render = ZVRendererStateManager::newPipelineState(metalState, k_sphericalRender, projection);
  {
    std::lock_guard lock(mutex_);
    pipelines_[ZVRendererStateOld::kOld_render] = render;
  }
  // Without the render pipeline the motion-blur one is not attempted.
  if (!render) return false;
  auto motionBlur = ZVRendererStateManager::newPipelineState(metalState, k_sphericalMotionBlurRender, projection);
  std::lock_guard lock(mutex_);
  pipelines_[ZVRendererStateOld::kOld_motionBlurRender] = motionBlur;
  return motionBlur != nullptr;
}

bool ZVRendererStateManagerOld::createCubePipelineFromMetalState(const ZVRendererMetalState& metalState,
                                                                 const ZVRendererStitchSettings& stitchSettings,
                                                                 const ZVSphericalWorkingTextureState*) {
  for (size_t i = ZVRendererStateOld::kOld_eacYCbCrToCube; i < ZVRendererStateOld::kPipelineCount; ++i) {
    platform::gpu::RenderPipelineStatePtr state;
    // A state without a newer counterpart gets a null entry, which is no failure. A null for one
    // that has a counterpart ends the loop, and the entries stored before it remain.
    if (kNewerSlots[i] != k_none) {
      state = ZVRendererStateManager::newPipelineState(
          metalState, static_cast<ZVRendererStateManager::Pipeline>(kNewerSlots[i]), stitchSettings.outputProjection());
      if (!state) return false;
    }
    std::lock_guard lock(mutex_);
    pipelines_[i] = std::move(state);
  }
  return true;
}

// Reconfiguration.

void ZVRendererStateManagerOld::updateOptions(const platform::Value& options) {
  // The full-screen flag is read back from the current settings, so only the options can differ.
  updateKeepingLevelSizesAndProjection(getRendererState()->stitchSettings()->useScreenSize(), options);
}

void ZVRendererStateManagerOld::updateFullScreen(bool fullScreen) {
  updateKeepingLevelSizesAndProjection(fullScreen, getRendererState()->stitchSettings()->options());
}

// Fills in level, sizes and projection from the current snapshot. They then compare equal in
// updateWithStitchLevel(), so this path draws no new mask.
void ZVRendererStateManagerOld::updateKeepingLevelSizesAndProjection(bool fullScreen, const platform::Value& options) {
  const auto state = getRendererState();
  updateWithStitchLevel(state->stitchSettings()->stitchLevel(), state->textureState()->textureSize(),
                        state->textureState()->punchTextureSize(), state->stitchSettings()->outputProjection(),
                        fullScreen, options);
}

// Does only the work the differences call for. Going from level 2 to 3 with all else equal makes
// new settings, new render pipelines and a snapshot at once, but no IQ state and no mask. A
// changed texture size also brings a new texture state and, for stitched media, a new mask. With
// nothing changed the current snapshot stays.
void ZVRendererStateManagerOld::updateWithStitchLevel(uint64_t stitchLevel, platform::Size workingTextureSize,
                                                      platform::Size punchTextureSize, uint64_t outputProjection,
                                                      bool fullScreen, const platform::Value& options) {
  const auto old = getRendererState();
  const auto& oldSettings = old->stitchSettings();
  const auto& oldTexture = old->textureState();
  const bool optionsChanged = optionsDiffer(options, oldSettings->options());

  bool rebuild = false;
  std::shared_ptr<const ZVRendererStitchSettings> settings = oldSettings;
  if (outputProjection != oldSettings->outputProjection() || stitchLevel != oldSettings->stitchLevel() ||
      fullScreen != oldSettings->useScreenSize() || optionsChanged) {
    // Replaced and not edited, because requests may still be using the old settings through their
    // snapshot.
    settings = std::make_shared<ZVRendererStitchSettings>(stitchLevel, outputProjection, fullScreen,
                                                          mediaNeedsToBeStitched_, inputProjection_,
                                                          eacOverlapScales_, options);
    rebuild = true;
  }

  bool slidersChanged = false;
  ZVIQSliderValues sliders = sliderValues();
  if (optionsChanged) {
    const ZVIQSliderValues wanted = ZVRendererStateManager::sliderValuesFromOptions(options);
    // Options that name no window size leave the present one in place; an equal size causes no
    // rebuild.
    if (const auto size = ZVRendererOptionWindowSize(options);
        size && (size->width != metalState_->windowSize().width || size->height != metalState_->windowSize().height)) {
      metalState_->updateWindowSize(*size);
      rebuild = true;
    }
    // Equal sliders spare a new IQ state even when other options changed.
    slidersChanged = std::memcmp(&wanted, &sliders, sizeof sliders) != 0;
    sliders = wanted;
  }

  const bool workingChanged = workingTextureSize.width != oldTexture->textureSize().width ||
                              workingTextureSize.height != oldTexture->textureSize().height;
  const bool punchChanged = punchTextureSize.width != oldTexture->punchTextureSize().width ||
                            punchTextureSize.height != oldTexture->punchTextureSize().height;
  std::shared_ptr<ZVSphericalWorkingTextureState> texture = oldTexture;
  if (workingChanged || punchChanged) {
    texture = std::make_shared<ZVSphericalWorkingTextureState>(workingTextureSize, punchTextureSize);
    rebuild = true;
  }
  {
    // Stored before makeIQState(), makeMaskGenerator() and makeSnapshot() run, as all three read
    // these fields.
    std::lock_guard lock(mutex_);
    stitchSettings_ = settings;
    sliders_ = sliders;
    workingTextureState_ = texture;
  }
  // Sliders can differ only when the options do, so a snapshot that takes in the new IQ state is
  // made further down in either case.
  if (workingChanged || slidersChanged) {
    auto iq = makeIQState();
    std::lock_guard lock(mutex_);
    IQState_ = std::move(iq);
  }

  // A new punch size alone comes this way too: it draws a new mask for stitched media but keeps
  // the IQ state.
  if (workingChanged || punchChanged) {
    updateSphericalPipelineStateFromMetalState(*metalState_, *settings, texture.get());
    // With no mask to draw, the new snapshot can take over at once.
    if (!mediaNeedsToBeStitched_) {
      setCurrentState(makeSnapshot());
      return;
    }
    auto mask = makeMaskGenerator();
    {
      std::lock_guard lock(mutex_);
      maskGenerator_ = mask;
    }
    std::weak_ptr<ZVRendererStateManagerOld> weak = weak_from_this();
    // Until this runs, getRendererState() goes on giving the old snapshot with its old mask.
    // Publishing earlier would make getRenderBufferForStitch() refuse stitches with code 4 while
    // the new mask is being drawn.
    const auto replace = [weak](const platform::ErrorPtr& error) {
      const auto self = weak.lock();
      if (!self) return;
      // A snapshot with a failed mask would fail every stitch: the old one stays.
      if (error) self->reportFailure(error);
      else self->setCurrentState(self->makeSnapshot());
    };
    // A generator that could not be made is handled like a failed mask: the source is told at once
    // and the old snapshot stays.
    if (mask) mask->generateMaskWithCompletion(replace);
    else
      replace(ZVRendererUtilities::errorWithDescription(kZVSphericalMaskGeneratorOldErrorDomain,
                                                        kZVSphericalMaskGeneratorOldNoCommandBuffer,
                                                        "Mask not generated."));
  } else if (rebuild) {
    // The sizes are the same here, so the existing mask generator goes into the new snapshot as it
    // is.
    updateSphericalPipelineStateFromMetalState(*metalState_, *settings, texture.get());
    setCurrentState(makeSnapshot());
  }
}
