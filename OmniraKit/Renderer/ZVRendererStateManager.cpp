/*
 * Holds what the stitch and render passes share: GPU state, settings, slider values, working
 * textures, pipeline states and two pools of reusable pipelines. A pass borrows a pipeline through
 * getRendererPipelineOfType and it comes back through freeRendererPipeline. Setting changes all go
 * to updateWithStitchLevel, which compares old and new values and replaces or drops what depends
 * on the difference; dropped objects are made again when next asked for. stateMutex_ guards the
 * settings, sliders and textures, pipelineMutex_ guards the pipeline states, and each pool has its
 * own serial queue.
 */
#include "OmniraKit/Renderer/ZVRendererStateManager.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVRendererPipeline.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SystemLog.h"

namespace {

using platform::gpu::PixelFormat;

// The recipe for one render pipeline state, which newPipelineState turns into a descriptor. Adding
// a pipeline means adding its row at the place that matches its enum value.
struct PipelineRow {
  const char* label;
  const char* vertexFunction;
  // By output projection 0, 1, 2 for the three output states; otherwise only the first is used.
  std::array<const char*, 3> fragmentFunctions;
  // Shared by all the row's attachments.
  PixelFormat format;
  size_t attachments;  // 6 for a cube target, one per face
  bool output;         // depends on the output projection
};

// A row whose fragment function does not depend on the output projection: one function, two empty
// places, and output false.
#define ZV_FIXED(label, vertex, fragment, format, attachments) \
  {label, vertex, {fragment, nullptr, nullptr}, PixelFormat::format, attachments, false}

// In the order of ZV_RENDERER_PIPELINE_STATES.
constexpr PipelineRow kPipelineRows[] = {
    {"MyPipeline", "vertexPassthrough", {"postRenderFromCube", "postExportFromCube", "postExportEACFromCube"},
     PixelFormat::BGRA8Unorm, 1, true},
    {"MyMotionBlurPipeline", "vertexPassthrough",
     {"postRenderFromCubeMotionBlur", "postExportFromCubeMotionBlur", "postExportEACFromCubeMotionBlur"},
     PixelFormat::BGRA8Unorm, 1, true},
    {"MyPipeline", "vertexPassthrough", {"postRenderFromNormal", "postExportFromNormal", "postExportFromNormal"},
     PixelFormat::BGRA8Unorm, 1, true},
    ZV_FIXED("normalYCbCrToRGBPipeline", "vertexPassthrough", "fragmentShader_yuv_to_rgba_normal", RGBA8Unorm, 1),
    ZV_FIXED("eacYCbCrToCubePipeline", "vertexTransformCubeEAC", "fragmentShaderCubeEACYCbCr", RGBA8Unorm, 6),
    ZV_FIXED("eacRgbToCubePipeline", "vertexTransformCubeEAC", "fragmentShaderCubeEACRgb", RGBA8Unorm, 6),
    ZV_FIXED("eacDualTrackYCbCrToCubePipeline", "vertexTransformCubeDualTrackEAC",
             "fragmentShaderCubeDualTrackEACYCbCr", RGBA8Unorm, 6),
    ZV_FIXED("eacDualTrackRgbToCubePipeline", "vertexTransformCubeDualTrackEAC", "fragmentShaderCubeDualTrackEACRgb",
             RGBA8Unorm, 6),
    ZV_FIXED("eacOverlapYCbCrToCubePipeline", "vertexPassthrough", "fragmentCubeDualTrackOverlapEACYCbCr", RGBA8Unorm,
             6),
    ZV_FIXED("eacOverlapRgbToCubePipeline", "vertexPassthrough", "fragmentCubeDualTrackOverlapEACRgb", RGBA8Unorm, 6),
    ZV_FIXED("gaussian3x3CubePipeline", "vertexTransformCubeFace", "fragmentShaderGaussian3x3Cube", RGBA8Unorm, 6),
    ZV_FIXED("gaussian5x5CubePipeline", "vertexTransformCubeFace", "fragmentShaderGaussian5x5Cube", RGBA8Unorm, 6),
    ZV_FIXED("gaussian5x5HalfCubePipeline", "vertexTransformCubeFace", "fragmentShaderGaussian5x5HalfCube", RGBA8Unorm,
             6),
    ZV_FIXED("laplacianCubeFirstLevelPipeline", "vertexTransformCubeFace", "fragmentShaderLaplacianCubeFirstLevel",
             RGBA8Unorm, 6),
    ZV_FIXED("laplacianCubePipeline", "vertexTransformCubeFace", "fragmentShaderLaplacianCube", RGBA8Unorm, 6),
    ZV_FIXED("nadirCubeMapCorrectionPipeline", "vertexTransformCubeFace", "fragmentShaderNadirCorrectionCube",
             RGBA8Unorm, 6),
    ZV_FIXED("stabilizationPipeline", "vertexTransformCubeFace", "fragmentShaderApplyStabilizationCube", RGBA8Unorm, 6),
    ZV_FIXED("ersStabilizationPipeline", "vertexTransformCubeFace", "fragmentShaderApplyStabilizationERSCube",
             RGBA8Unorm, 6),
    ZV_FIXED("erpYCbCrToCubePipeline", "vertexTransformCubeFace", "fragmentShaderErp_yuv_to_rgba_cube", RGBA8Unorm, 6),
    ZV_FIXED("erpRGBToCubePipeline", "vertexTransformCubeFace", "fragmentShaderErp_rgb_to_cube_withStab", RGBA8Unorm,
             6),
    ZV_FIXED("sideBySideFisheyeYCbCrToCubePipeline", "vertexTransformCubeFace",
             "fragmentShaderSideBySideFisheyeYUVFunctionV2CubeMap", RGBA8Unorm, 6),
    ZV_FIXED("sideBySideFisheyeRGBToCubePipeline", "vertexTransformCubeFace",
             "fragmentShaderSideBySideFisheyeRGBFunctionV2CubeMap", RGBA8Unorm, 6),
    ZV_FIXED("fisheyeYCbCrToCubePipeline", "vertexTransformCubeFace", "fragmentShaderFisheyeYUVFunctionV2CubeMap",
             RGBA8Unorm, 6),
    ZV_FIXED("fisheyeRGBToCubePipeline", "vertexTransformCubeFace", "fragmentShaderFisheyeRGBFunctionV2CubeMap",
             RGBA8Unorm, 6),
    ZV_FIXED("IQ8FisheyeToCubeGTMPipeline", "vertexTransformCubeFace", "fragmentShaderFishEyeToCubeIQ8GTM", RGBA8Unorm,
             6),
    ZV_FIXED("IQ8FisheyeToCubeGTMWarpPipeline", "vertexTransformCubeFace", "fragmentShaderFishEyeToCubeIQ8GTMWarp",
             RGBA8Unorm, 6),
    ZV_FIXED("IQ8FisheyeToCubePipeline", "vertexTransformCubeFace", "fragmentShaderFishEyeToCubeIQ8", RGBA8Unorm, 6),
    ZV_FIXED("IQ8FisheyeToCubeWarpPipeline", "vertexTransformCubeFace", "fragmentShaderFishEyeToCubeIQ8Warp",
             RGBA8Unorm, 6),
    ZV_FIXED("sharpenRGB2LumaPipeline", "vertexTransformCubeFace", "fragmentShaderRgb2LumaCube", RG16Float, 6),
    ZV_FIXED("sharpenEdgePipeline", "vertexTransformCubeFace", "fragmentShaderSharpenEdgeCube", RG16Float, 6),
    ZV_FIXED("sharpenDilatePipeline", "vertexTransformCubeFace", "fragmentShaderSharpenDilateCube", RG16Float, 6),
    ZV_FIXED("sharpenCombinePipeline", "vertexTransformCubeFace", "fragmentShaderSharpenWithLumaDilatedEdgeCube",
             RGBA8Unorm, 6),
};
#undef ZV_FIXED
// Catches a missing or extra row, but not two rows in the wrong order. newPipelineState uses the
// enum value as the row index, so a swapped pair would build each other's shaders.
static_assert(std::size(kPipelineRows) == ZVRendererStateManager::kPipelineCount);

// The states that updatePipelineState drops. They must be the ones whose row has output set: such
// a state left out here would go on drawing with the fragment function of the old projection.
constexpr std::array<ZVRendererStateManager::Pipeline, 3> kOutputPipelines = {
    ZVRendererStateManager::k_sphericalRender, ZVRendererStateManager::k_sphericalMotionBlurRender,
    ZVRendererStateManager::k_normalRender};

platform::ErrorPtr stateManagerError(int64_t code, std::string description) {
  return ZVRendererUtilities::errorWithDescription(kZVRendererStateManagerErrorDomain, code, description);
}

void log(const std::string& line) {
  platform::SystemLog::write("OmniraKit", "ZVRendererStateManager", platform::LogType::Error, line);
}

std::optional<platform::Size> windowSizeOption(const platform::Value& options) {
  return ZVRendererOptionWindowSize(options);
}

}  // namespace

// Builds a manager from ready parts. A missing bundle or destination is replaced by an empty one,
// so later code can use both without a null test. Working textures and image-quality state are not
// set here; initWithMetalDevice adds them.
std::shared_ptr<ZVRendererStateManager> ZVRendererStateManager::create(
    std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVTextureManager> textureManager,
    std::shared_ptr<ZVRendererInputBundle> inputBundle, std::shared_ptr<ZVRendererDestination> destination) {
  std::shared_ptr<ZVRendererStateManager> manager(new ZVRendererStateManager());
  // Has to come before the next line, which moves metalState away.
  if (metalState) manager->kernels_ = ZVRendererKernels::initWithMetalDevice(metalState->device(), metalState->defaultLibrary());
  manager->metalState_ = std::move(metalState);
  manager->textureManager_ = std::move(textureManager);
  manager->inputBundle_ = inputBundle ? std::move(inputBundle) : std::make_shared<ZVRendererInputBundle>();
  manager->destination_ = destination ? std::move(destination) : std::make_shared<ZVRendererDestination>();
  // Reads the destination and the bundle from the manager, so both must be in place by now. The
  // options are null and the stitch level is 0 at this point.
  manager->optionsState_ = std::make_shared<ZVRendererOptionsState>(
      platform::Value(), 0, manager->destination_->type(), manager->inputBundle_->sourceProjection() == 1);
  // Each pool's lists are touched on its own serial queue, which takes the place of a lock.
  manager->renderPool_.queue = platform::DispatchQueue::createSerial("com.zelvo.omnirakit.render.buffer.queue");
  manager->stitchPool_.queue = platform::DispatchQueue::createSerial("com.zelvo.omnirakit.stitch.buffer.queue");
  manager->renderPool_.maximum = manager->maxRenderBuffersInFlight_;
  manager->stitchPool_.maximum = manager->maxStitchBuffersInFlight_;
  return manager;
}

std::shared_ptr<ZVRendererStateManager> ZVRendererStateManager::initWithMetalDevice(
    platform::gpu::DevicePtr device, const ZVRendererInputBundle& inputBundle, const ZVRendererSettings& settings,
    std::shared_ptr<ZVRendererDestination> destination) {
  std::shared_ptr<ZVRendererMetalState> metalState = ZVRendererMetalState::initWithDevice(device);
  // The caller gets null for a device the metal state reports as low-end, before any textures or
  // pools are made.
  if (metalState->lowGPUDevice()) return nullptr;
  // The bundle is copied, so later changes to the caller's object do not reach this manager.
  std::shared_ptr<ZVRendererStateManager> manager =
      create(metalState, ZVTextureManager::initWithDevice(device), std::make_shared<ZVRendererInputBundle>(inputBundle),
             std::move(destination));
  manager->settings_ = settings;
  // Needed by makeIQState at the end, which returns null without a texture state.
  manager->textureState_ =
      std::make_shared<ZVSphericalWorkingTextureState>(settings.workingTextureSize(), settings.punchTextureSize());
  if (settings.options().isDictionary()) {
    manager->readSliders(settings.options(), manager->sliders_);
    if (const auto size = windowSizeOption(settings.options())) metalState->updateWindowSize(*size);
  }
  const bool sharpeningAllowed = inputBundle.sourceProjection() == 1;
  // Replaces the empty options state that create made, now with the real options and stitch level.
  manager->optionsState_ = std::make_shared<ZVRendererOptionsState>(
      settings.options(), settings.stitchLevel(), manager->destination_->type(), sharpeningAllowed);
  // The order matters: makeIQState hands these textures, the sliders and the texture state to the
  // new object, so all three must be set before it runs.
  manager->IQLutTextures_ = ZVRendererIQTextures::initWithTextureManager(*manager->textureManager_);
  manager->IQState_ = manager->makeIQState();
  return manager;
}

// Sliders reach the image-quality library as one byte: a value above 255 is held at 255 rather
// than wrapping.
void ZVRendererStateManager::readSliders(const platform::Value& options, ZVIQSliderValues& sliders) const {
  sliders = sliderValuesFromOptions(options);
}

ZVIQSliderValues ZVRendererStateManager::sliderValuesFromOptions(const platform::Value& options) {
  const auto read = [&](std::string_view key) {
    return std::min<uint16_t>(ZVRendererOptionSliderValue(options, key), 255);
  };
  ZVIQSliderValues sliders;
  sliders.colorTempSliderValue = read(kZVColorTempSliderValueKey);
  sliders.tintSliderValue = read(kZVTintSliderValueKey);
  sliders.gtmIntensitySliderValue = read(kZVGTMSliderValueKey);
  sliders.sharpenSliderValue = read(kZVSharpenSliderValueKey);
  return sliders;
}

// Takes no lock and reads the members directly, so the caller holds stateMutex_ once the manager
// is shared. The result is tied to the sliders and working size of this moment, and must be made
// again when either changes.
std::shared_ptr<ZVRendererIQState> ZVRendererStateManager::makeIQState() const {
  if (!metalState_ || !metalState_->device() || !textureState_) return nullptr;
  return ZVRendererIQState::initWithMetalState(metalState_, IQLutTextures_, textureManager_,
                                               textureState_->eacEquivalentSize(), sliders_);
}

// Pools.

std::shared_ptr<ZVRendererPipeline> ZVRendererStateManager::getRendererPipelineOfType(int64_t type,
                                                                                      const ZVRendererPunch* punch,
                                                                                      platform::ErrorPtr* error) {
  std::shared_ptr<ZVRendererPipeline> pipeline = getRendererPipelineOfType(type, error);
  if (pipeline) {
    // A pass that only stitches gets no punch, and so no render step is made for it here.
    if (type == ZVRendererPipelineTypeStitchAndRender || type == ZVRendererPipelineTypeRenderOnly)
      pipeline->updatePunchState(punch);
    return pipeline;
  }
  // Makes sure that a caller who passed an error pointer finds an error in it whenever the result
  // is null.
  if (error && !*error) *error = stateManagerError(1, "No renderPipeline but no error given.");
  return nullptr;
}

std::shared_ptr<ZVRendererPipeline> ZVRendererStateManager::getRendererPipelineOfType(int64_t type,
                                                                                      platform::ErrorPtr* error) {
  Pool& pool = poolOfType(type);
  // Types 0 and 1 belong to the stitch queue and higher ones to the render queue. The queue is
  // only tested here, so that no pipeline is lent out that could not commit its work.
  const platform::gpu::CommandQueuePtr queue =
      !metalState_ ? nullptr : type > 1 ? metalState_->renderCommandQueue() : metalState_->stitchCommandQueue();
  if (!queue || !pool.queue) {
    if (error) *error = stateManagerError(2, "Objects needed for render pipeline not present.");
    return nullptr;
  }
  std::shared_ptr<ZVRendererPipeline> pipeline;
  bool full = false;
  // Looking for a pipeline and recording it as in flight happen in one block, so two threads
  // cannot take the same one or both pass the limit. Code inside must not call a method that syncs
  // on this queue again, as that would deadlock.
  pool.queue->sync([&] {
    if (!pool.free.empty()) {
      // Returned pipelines go in at the front and are taken from the back, so the one that has
      // been idle longest is used next.
      pipeline = std::move(pool.free.back());
      // Reached with an empty free list, so the pool never creates more pipelines than its
      // maximum. With a maximum of 3, a fourth request while three are in flight fails with code
      // 3.
      pool.free.pop_back();
    } else if (pool.inFlight.size() < pool.maximum) {
      pipeline = std::make_shared<ZVRendererPipeline>();
    } else {
      full = true;
      return;
    }
    // Set on every loan, because the pool's pipelines are shared between types: one that last
    // stitched as type 0 may now run as type 1.
    pipeline->setStateManager(weak_from_this());
    pipeline->setType(type);
    pool.inFlight.push_back(pipeline);
  });
  if (full && error) *error = stateManagerError(3, "Objects needed for render buffers not present.");
  return pipeline;
}

void ZVRendererStateManager::freeRendererPipeline(const std::shared_ptr<ZVRendererPipeline>& pipeline,
                                                  const platform::ErrorPtr& error) {
  if (!pipeline) return;
  // After a failed pass that involved stitching, firstProcess_ is set again below. A failed
  // render-only pass leaves it alone.
  const bool reset = error && pipeline->type() != ZVRendererPipelineTypeRenderOnly;
  // The pool is found from the pipeline's type, so the type must not change while it is on loan.
  // Otherwise the search below looks in the wrong list, finds nothing, and the slot stays taken.
  Pool& pool = pipeline->type() == 0 || pipeline->type() == 1 ? stitchPool_ : renderPool_;
  // Drops the per-pass resources before the pipeline is on the free list, where another thread
  // could pick it up at once.
  pipeline->free();
  pool.queue->sync([&] {
    const auto it = std::find(pool.inFlight.begin(), pool.inFlight.end(), pipeline);
    if (it == pool.inFlight.end()) return;  // returned twice: the first return counts
    pool.inFlight.erase(it);
    pool.free.insert(pool.free.begin(), pipeline);
    // Comes after the in-flight test, so a second return of the same pipeline does not set the
    // flag.
    if (reset) firstProcess_ = true;
  });
}

// A snapshot: the count may have changed by the time the caller looks at it. Like the other counts
// below, it waits on the pool's queue, so it must not be called from a block running there.
size_t ZVRendererStateManager::inFlightRenderBufferCount() const {
  size_t n = 0;
  renderPool_.queue->sync([&] { n = renderPool_.inFlight.size(); });
  return n;
}
size_t ZVRendererStateManager::freeRenderBufferCount() const {
  size_t n = 0;
  renderPool_.queue->sync([&] { n = renderPool_.free.size(); });
  return n;
}
size_t ZVRendererStateManager::inFlightStitchBufferCount() const {
  size_t n = 0;
  stitchPool_.queue->sync([&] { n = stitchPool_.inFlight.size(); });
  return n;
}
size_t ZVRendererStateManager::freeStitchBufferCount() const {
  size_t n = 0;
  stitchPool_.queue->sync([&] { n = stitchPool_.free.size(); });
  return n;
}
// Returns a copy of the list, but the pipelines in it are the pool's own and may be lent out at
// any moment.
std::vector<std::shared_ptr<ZVRendererPipeline>> ZVRendererStateManager::freeRenderBuffers() const {
  std::vector<std::shared_ptr<ZVRendererPipeline>> out;
  renderPool_.queue->sync([&] { out = renderPool_.free; });
  return out;
}

// Updates.

void ZVRendererStateManager::updateOptions(const platform::Value& options) {
  // Passes back the current values for everything but the options. The sizes come from the live
  // texture state and the full-screen flag from the options state.
  const ZVRendererSettings s = settings();
  const auto textures = textureState();
  updateWithStitchLevel(s.stitchLevel(), textures ? textures->textureSize() : platform::Size{},
                        textures ? textures->punchTextureSize() : platform::Size{}, s.outputProjection(),
                        optionsState_->useScreenSize(), options);
}

// Hands back the options already held, so they compare equal and the sliders are not read again. A
// changed flag alone is enough to drop the output pipeline states.
void ZVRendererStateManager::updateFullScreen(bool fullScreen) {
  const ZVRendererSettings s = settings();
  const auto textures = textureState();
  updateWithStitchLevel(s.stitchLevel(), textures ? textures->textureSize() : platform::Size{},
                        textures ? textures->punchTextureSize() : platform::Size{}, s.outputProjection(), fullScreen,
                        optionsState_->options());
}

void ZVRendererStateManager::updateRendererSettings(const ZVRendererSettings* settings) {
  if (!settings) return;
  updateWithStitchLevel(settings->stitchLevel(), settings->workingTextureSize(), settings->punchTextureSize(),
                        settings->outputProjection(), settings->fullScreen(), settings->options());
}

// Compares each given value with the one held, applies the differences, and then drops or remakes
// what was built from the old values. The steps are ordered by need: sliders and texture state are
// stored before the image-quality state is made from them, and the output pipeline states are
// dropped last.
void ZVRendererStateManager::updateWithStitchLevel(uint64_t stitchLevel, platform::Size workingTextureSize,
                                                   platform::Size punchTextureSize, uint64_t outputProjection,
                                                   bool fullScreen, const platform::Value& options) {
  // The accessor takes stateMutex_ itself, so it is called before the locked block. The old sizes
  // must be saved now, since the texture state may be replaced further down.
  std::shared_ptr<ZVSphericalWorkingTextureState> textures = textureState();
  const platform::Size oldPunch = textures ? textures->punchTextureSize() : platform::Size{};
  const platform::Size oldWorking = textures ? textures->textureSize() : platform::Size{};
  uint64_t oldProjection, oldLevel;
  {
    // The old projection is read in the same locked step that stores the new one, so another
    // thread cannot slip in between.
    std::lock_guard lock(stateMutex_);
    settings_.setPunchTextureSize(punchTextureSize);
    oldProjection = settings_.outputProjection();
    settings_.setOutputProjection(outputProjection);
    oldLevel = settings_.stitchLevel();
    settings_.setWorkingTextureSize(workingTextureSize);
  }
  // May refer to the options state's own value, so the comparison has to be finished before an
  // update replaces it.
  const platform::Value& current = optionsState_->options();
  const bool given = !options.isNull(), held = !current.isNull();
  // Two null dictionaries count as unchanged, one null and one given as changed, and two given
  // ones are compared by content.
  const bool optionsChanged = (given || held) && !(given && held && options == current);
  const bool levelChanged = oldLevel != stitchLevel;
  // When both differ, a single call passes them on together, so the options state does not go
  // through a mix of old and new.
  if (optionsChanged && levelChanged) {
    optionsState_->updateStitchLevelAndOptions(stitchLevel, options);
  } else if (optionsChanged) {
    optionsState_->updateOptions(options);
  } else if (levelChanged) {
    optionsState_->updateStitchLevel(stitchLevel);
  }
  // Read before the next line overwrites it, or the comparison below would find no change.
  const bool oldFullScreen = optionsState_->useScreenSize();
  optionsState_->updateFullScreen(fullScreen);
  bool rebuild = optionsChanged || levelChanged || fullScreen != oldFullScreen || outputProjection != oldProjection;
  bool slidersChanged = false;
  if (optionsChanged) {
    ZVIQSliderValues sliders;
    readSliders(options, sliders);
    // Options that name no window size leave the current one as it is, and an equal size causes no
    // rebuild.
    if (const auto size = windowSizeOption(options); size && metalState_ && !(metalState_->windowSize() == *size)) {
      metalState_->updateWindowSize(*size);
      rebuild = true;
    }
    std::lock_guard lock(stateMutex_);
    // Compares raw bytes, so the struct needs plain fields without padding; stray padding bytes
    // could make equal sliders look different.
    slidersChanged = std::memcmp(&sliders, &sliders_, sizeof sliders) != 0;
    sliders_ = sliders;
  }
  const bool workingSame = oldWorking == workingTextureSize, punchSame = oldPunch == punchTextureSize;
  if (!workingSame || !punchSame) {
    std::lock_guard lock(stateMutex_);
    // A new object is made instead of changing the old one, so a pass that already holds the old
    // pointer keeps a matching pair of sizes until it is done.
    textureState_ = std::make_shared<ZVSphericalWorkingTextureState>(workingTextureSize, punchTextureSize);
    // The mask generator was built from the old texture state; maskGenerator makes a new one on
    // its next call.
    maskGenerator_.reset();
  }
  // The image-quality state depends on the working size and the sliders. A change of the punch
  // size alone keeps it.
  if (!workingSame || slidersChanged) {
    std::shared_ptr<ZVRendererIQState> iq;
    {
      std::lock_guard lock(stateMutex_);
      iq = makeIQState();
    }
    std::lock_guard lock(stateMutex_);
    IQState_ = std::move(iq);
  }
  if (!workingSame || !punchSame || rebuild) updatePipelineState();
}

// Empties the slots of the output states without building anything. pipelineState fills each one
// when it is next asked for, using the projection set by then. States for the other rows do not
// depend on the projection and stay.
void ZVRendererStateManager::updatePipelineState() {
  {
    std::lock_guard lock(pipelineMutex_);
    for (Pipeline p : kOutputPipelines) pipelines_[p].reset();
  }
  firstProcess_ = true;
}

// Render textures.

std::shared_ptr<ZVRenderTexture> ZVRendererStateManager::prepareRenderTextureForInputTexture(
    const ZVTexturePtr& texture) {
  if (!texture) return nullptr;
  std::shared_ptr<ZVRenderTexture> renderTexture =
      ZVRenderTexture::initWithTexture(ZVTexture::initWithTransferFromTexture(texture), textureManager_);
  std::lock_guard lock(stateMutex_);
  // Only the newest texture is tracked, so preparing another one means that an earlier one can no
  // longer be marked as ready.
  inProcessRenderTexture_ = renderTexture;
  return renderTexture;
}

// Ignores a late finish. If A is prepared and then B, marking A does nothing and marking B makes B
// the one to present. The null test keeps a null argument from matching an empty in-process slot
// and wiping the ready texture.
void ZVRendererStateManager::markRenderTextureAsReady(const std::shared_ptr<ZVRenderTexture>& renderTexture) {
  std::lock_guard lock(stateMutex_);
  if (renderTexture && renderTexture == inProcessRenderTexture_) readyToPresentRenderTexture_ = renderTexture;
}

std::shared_ptr<ZVRenderTexture> ZVRendererStateManager::inProcessRenderTexture() const {
  std::lock_guard lock(stateMutex_);
  return inProcessRenderTexture_;
}

std::shared_ptr<ZVRenderTexture> ZVRendererStateManager::readyToPresentRenderTexture() const {
  std::lock_guard lock(stateMutex_);
  return readyToPresentRenderTexture_;
}

// Queries.

bool ZVRendererStateManager::inputProjectionEqualTo(int64_t projection) const {
  return inputBundle_->sourceProjection() == projection;
}

// A destination that is itself a warp file supplies its own serializer; in other cases it comes
// from the input's pixel buffer provider. Null when there is no provider.
std::shared_ptr<ZVWarpSerializer> ZVRendererStateManager::warpSerializer() const {
  if (destination_->type() == ZVRendererDestinationTypeWarpFile) return destination_->warpSerializer();
  const auto provider = inputBundle_->pixelBufferProvider();
  return provider ? provider->getWarpSerializer() : nullptr;
}

// Follows the same choice as warpSerializer, with a nadir file as the special destination.
std::shared_ptr<ZVNadirSerializer> ZVRendererStateManager::nadirSerializer() const {
  if (destination_->type() == ZVRendererDestinationTypeNadirFile) return destination_->nadirSerializer();
  const auto provider = inputBundle_->pixelBufferProvider();
  return provider ? provider->getNadirSerializer() : nullptr;
}

platform::ErrorPtr ZVRendererStateManager::createNewDebugDirectory(std::chrono::system_clock::time_point now) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The format yields 19 characters and a terminator for a four-digit year, which fits in 32.
  char date[32];
  std::strftime(date, sizeof date, "%m-%d-%Y_%H:%M:%S", &local);
  // The name has a resolution of one second, so two calls within the same second name the same
  // directory. The member is set before the directory is created and keeps the new path even if
  // that fails.
  debugOutputDirectory_ = platform::FileManager::userDirectory(platform::UserDirectory::Documents) /
                          (std::string("DebugOutput_") + date);
  return platform::FileManager::createDirectory(debugOutputDirectory_, true);
}

ZVIQSliderValues ZVRendererStateManager::sliderValues() const {
  std::lock_guard lock(stateMutex_);
  return sliders_;
}

// The returned pointer keeps the object alive for its user, even if an update swaps in a new one
// meanwhile.
std::shared_ptr<ZVRendererIQState> ZVRendererStateManager::IQState() const {
  std::lock_guard lock(stateMutex_);
  return IQState_;
}

std::shared_ptr<ZVSphericalWorkingTextureState> ZVRendererStateManager::textureState() const {
  std::lock_guard lock(stateMutex_);
  return textureState_;
}

// A copy taken under the lock, so its fields belong together even while an update is running.
ZVRendererSettings ZVRendererStateManager::settings() const {
  std::lock_guard lock(stateMutex_);
  return settings_;
}

platform::Size ZVRendererStateManager::currentPunchRangeValues() const {
  std::lock_guard lock(stateMutex_);
  return currentPunchRangeValues_;
}

// Both values are stored in one locked step, so a reader never sees a new X beside an old Y.
void ZVRendererStateManager::setCurrentPunchRangeValues(platform::Size v) {
  std::lock_guard lock(stateMutex_);
  currentPunchRangeValues_ = v;
}

// Made on first use and then kept. A null result is not remembered, so the next call tries again.
// Creation happens under stateMutex_, and threads using the other locked accessors wait for it.
std::shared_ptr<ZVRendererFisheyeCalibration> ZVRendererStateManager::fisheyeCalibration() {
  std::lock_guard lock(stateMutex_);
  if (!fisheyeCalibration_ && inputBundle_ && metalState_)
    fisheyeCalibration_ =
        ZVRendererFisheyeCalibration::initWithGeoCalProvider(inputBundle_->geoCalProvider(), metalState_->device());
  return fisheyeCalibration_;
}

// Rebuilds when there is no generator yet, when a size change has dropped it, or when the
// multiband option no longer matches the one it was built for.
std::shared_ptr<ZVSphericalMaskGenerator> ZVRendererStateManager::maskGenerator() {
  const bool multiband = optionsState_ && optionsState_->useMultiband();
  std::lock_guard lock(stateMutex_);
  if (!maskGenerator_ || !maskGenerator_->matchesMultiband(multiband))
    maskGenerator_ = ZVSphericalMaskGenerator::initWithTextureManager(textureManager_, kernels_, metalState_,
                                                                      textureState_, multiband);
  return maskGenerator_;
}

// Pipeline states.

platform::gpu::VertexDescriptor ZVRendererStateManager::vertexDescriptor() {
  // Each vertex is two pairs of floats, the first in bytes 0 to 7 and the second in bytes 8 to 15.
  // Every state built here uses this layout, so a vertex buffer drawn with one must follow it.
  platform::gpu::VertexDescriptor d;
  d.attributes[0] = {platform::gpu::VertexFormat::Float2, 0, 0};
  d.attributes[1] = {platform::gpu::VertexFormat::Float2, 8, 0};
  d.stride = 16;
  return d;
}

// Looked up once and then shared. While there is no metal state or library it returns null and
// looks again on the next call.
platform::gpu::FunctionPtr ZVRendererStateManager::vertexProgram() {
  std::lock_guard lock(pipelineMutex_);
  if (!vertexProgram_ && metalState_ && metalState_->defaultLibrary())
    vertexProgram_ = metalState_->defaultLibrary()->newFunctionWithName("vertexPassthrough");
  return vertexProgram_;
}

platform::gpu::BufferPtr ZVRendererStateManager::yuvToRgbColorConversionBuffer() {
  std::lock_guard lock(pipelineMutex_);
  if (!yuvToRgbColorConversionBuffer_ && metalState_)
    yuvToRgbColorConversionBuffer_ = newYuvToRgbColorConversionBuffer(metalState_->device());
  return yuvToRgbColorConversionBuffer_;
}

platform::gpu::BufferPtr ZVRendererStateManager::newYuvToRgbColorConversionBuffer(const platform::gpu::DevicePtr& device) {
  if (!device) return nullptr;
  // Four groups of four floats, each padded with a zero to 16 bytes. The first three are the
  // weights of Y, Cb and Cr in red, green and blue; the last holds the offsets -16, -128 and -128
  // over 255.
  const float matrix[16] = {1, 1, 1, 0, 0, -0.21482f, 2.12798f, 0, 1.28033f, -0.38059f, 0, 0,
                            -16.0f / 255.0f, -128.0f / 255.0f, -128.0f / 255.0f, 0};
  return device->newBuffer(matrix, sizeof matrix);
}

// Replaces whatever the slot holds. Passing null empties it, and pipelineState then builds the
// state again on demand.
void ZVRendererStateManager::setPipelineState(Pipeline which, platform::gpu::RenderPipelineStatePtr state) {
  std::lock_guard lock(pipelineMutex_);
  pipelines_[which] = std::move(state);
}

platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::pipelineState(Pipeline which) {
  // Read before pipelineMutex_ is taken, because settings locks stateMutex_. The two are not held
  // together here, so no lock order has to be kept between them.
  const uint64_t projection = settings().outputProjection();
  std::lock_guard lock(pipelineMutex_);
  platform::gpu::RenderPipelineStatePtr& slot = pipelines_[which];
  if (slot || !metalState_ || !metalState_->device()) return slot;
  // Built while holding the lock, so two threads asking for the same state do not both build it;
  // the first request for a state bears the cost. A failed build leaves the slot empty, and the
  // next call tries again.
  slot = newPipelineState(*metalState_, which, projection);
  return slot;
}

platform::gpu::RenderPipelineStatePtr ZVRendererStateManager::newPipelineState(const ZVRendererMetalState& metalState,
                                                                               Pipeline which,
                                                                               uint64_t outputProjection) {
  if (which >= kPipelineCount || !metalState.device()) return nullptr;
  const PipelineRow& row = kPipelineRows[which];
  platform::gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = row.label;
  if (const platform::gpu::LibraryPtr& library = metalState.defaultLibrary()) {
    descriptor.vertexFunction = library->newFunctionWithName(row.vertexFunction);
    // For the first row, projection 0 picks postRenderFromCube and 2 picks postExportEACFromCube.
    // A projection of 3 or more has no entry, so the fragment function is left unset instead of
    // reading past the array.
    const char* fragment = row.output ? (outputProjection < 3 ? row.fragmentFunctions[outputProjection] : nullptr)
                                      : row.fragmentFunctions[0];
    if (fragment) descriptor.fragmentFunction = library->newFunctionWithName(fragment);
  }
  // A cube row sets six attachments of the same format, one for each face; a flat row sets just
  // the first.
  for (size_t i = 0; i < row.attachments; ++i) descriptor.colorAttachmentPixelFormats[i] = row.format;
  descriptor.vertexDescriptor = vertexDescriptor();
  platform::ErrorPtr error;
  platform::gpu::RenderPipelineStatePtr state = metalState.device()->newRenderPipelineState(descriptor, &error);
  // The reason goes to the log and the caller only gets null, so it must test the result before
  // encoding with it.
  if (!state) {
    log(std::string(which == k_sphericalMotionBlurRender ? "Failed to created motion blur pipeline state, error "
                                                         : "Failed to created pipeline state, error ") +
        platform::describeError(error));
  }
  return state;
}
