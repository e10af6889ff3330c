/*
 * Turns a view request into GPU work. The init overloads gather their arguments into one
 * configuration for a state manager, and the render calls pack the field of view and rotations
 * into a PunchState. beginRenderWithPunchState then picks a stitch pass, a render pass or both,
 * depending on whether there is a render destination and new pixels. Both passes borrow a buffer
 * from the state manager, load it with their inputs and start it. The state manager holds what is
 * shared between requests: the renderer state, the ready stitched texture and the last computed
 * punch range.
 */
#include "OmniraKit/Legacy/ZVSphericalNewRenderer.h"

#include <algorithm>

#include "OmniraKit/AssetProviders/Math/SIMDMath.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

platform::ErrorPtr rendererError(int64_t code, std::string_view description) {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalRendererErrorDomain, code, description);
}

// Serves both as the neutral value for frame matrices and as the reference that a camera rotation
// is compared with in updatePunchState.
const platform::simd_float4x4 kIdentity = matrix4x4_scale(1, 1, 1);

// The range and flag fields every punch record has.
template <class Record>
void setRangeAndFlags(Record& record, float x, float y, bool erpOutput, bool eacOutput, bool nonIdentity) {
  record.punchRangeValueX = x;
  record.punchRangeValueY = y;
  record.erpOutput = erpOutput;
  record.eacOutput = eacOutput;
  record.nonIdentityCameraRotation = nonIdentity;
}

}  // namespace

std::shared_ptr<ZVSphericalNewRenderer> ZVSphericalNewRenderer::initWithMetalDevice(
    platform::gpu::DevicePtr device, uint64_t stitchLevel,
    const std::shared_ptr<ZVSphericalComputeRenderDestinationProvider>& renderDestinationProvider,
    const std::shared_ptr<ZVPixelBufferProviderOld>& pixelBufferProvider,
    std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider, platform::Size workingTextureSize,
    platform::Size punchTextureSize, uint64_t outputProjection, bool fullScreen,
    platform::media::PixelBufferPtr initialStitchedFrame, const platform::Value& options) {
  // The argument count picks the overload: these twelve, with a null writer in fifth place, reach
  // the full initialiser, while eleven would call this same function again.
  return initWithMetalDevice(std::move(device), stitchLevel, renderDestinationProvider, pixelBufferProvider, nullptr,
                             std::move(geoCalProvider), workingTextureSize, punchTextureSize, outputProjection,
                             fullScreen, std::move(initialStitchedFrame), options);
}

std::shared_ptr<ZVSphericalNewRenderer> ZVSphericalNewRenderer::initWithMetalDevice(
    platform::gpu::DevicePtr device, uint64_t stitchLevel,
    const std::shared_ptr<ZVPixelBufferProviderOld>& pixelBufferProvider,
    const std::shared_ptr<ZVWriterProvider>& writerProvider,
    std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider, platform::Size workingTextureSize,
    platform::Size punchTextureSize, uint64_t outputProjection, const platform::Value& options) {
  // The null third argument is the render destination. Its absence is what later sends
  // beginRenderWithPunchState down the synchronous branch.
  return initWithMetalDevice(std::move(device), stitchLevel, nullptr, pixelBufferProvider, writerProvider,
                             std::move(geoCalProvider), workingTextureSize, punchTextureSize, outputProjection, false,
                             nullptr, options);
}

std::shared_ptr<ZVSphericalNewRenderer> ZVSphericalNewRenderer::initWithMetalDevice(
    platform::gpu::DevicePtr device, uint64_t stitchLevel,
    const std::shared_ptr<ZVSphericalComputeRenderDestinationProvider>& renderDestinationProvider,
    const std::shared_ptr<ZVPixelBufferProviderOld>& pixelBufferProvider,
    const std::shared_ptr<ZVWriterProvider>& writerProvider,
    std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider, platform::Size workingTextureSize,
    platform::Size punchTextureSize, uint64_t outputProjection, bool fullScreen,
    platform::media::PixelBufferPtr initialStitchedFrame, const platform::Value& options) {
  ZVRendererStateManagerOld::Configuration configuration;
  configuration.stitchLevel = stitchLevel;
  configuration.renderDestinationProvider = renderDestinationProvider;
  configuration.pixelBufferProvider = pixelBufferProvider;
  configuration.writerProvider = writerProvider;
  configuration.geoCalProvider = std::move(geoCalProvider);
  configuration.workingTextureSize = workingTextureSize;
  configuration.punchTextureSize = punchTextureSize;
  configuration.outputProjection = outputProjection;
  configuration.fullScreen = fullScreen;
  configuration.initialStitchedFrame = std::move(initialStitchedFrame);
  configuration.options = options;
  return initWithStateManager(ZVRendererStateManagerOld::initWithMetalDevice(std::move(device), configuration));
}

std::shared_ptr<ZVSphericalNewRenderer> ZVSphericalNewRenderer::initWithStateManager(
    std::shared_ptr<ZVRendererStateManagerOld> stateManager) {
  // A renderer never exists without a state manager, which is why the other methods use
  // stateManager_ without checking it.
  if (!stateManager) return nullptr;
  // The constructor is private, so std::make_shared can't reach it. The object must still be owned
  // by a shared_ptr, because beginRenderWithPunchState calls weak_from_this.
  std::shared_ptr<ZVSphericalNewRenderer> renderer(new ZVSphericalNewRenderer);
  renderer->stateManager_ = std::move(stateManager);
  renderer->renderQueue_ = platform::DispatchQueue::createSerial("com.zelvo.omnirakit.render.queue");
  return renderer;
}

platform::ErrorPtr ZVSphericalNewRenderer::renderWithFOV(float fov, const platform::simd_float4x4& cameraRotationMatrix,
                                                         uint64_t aspectRatio) {
  return beginRenderWithPunchState(getPunchStateForFOV(fov, cameraRotationMatrix, aspectRatio));
}

platform::ErrorPtr ZVSphericalNewRenderer::renderWithMotion(std::span<const MotionBlurPunchSample> samples,
                                                            int32_t sampleCount, uint64_t aspectRatio) {
  return beginRenderWithPunchState(getPunchStateWithMotionSamples(samples, sampleCount, aspectRatio));
}

// Both passes of a request share one PunchState, and on screen they may run at the same time on
// different threads. It should therefore be completely filled in before it is passed here and left
// unchanged afterwards.
platform::ErrorPtr ZVSphericalNewRenderer::beginRenderWithPunchState(const std::shared_ptr<PunchState>& punchState) {
  const auto state = stateManager_->getRendererState();
  const auto destination = state->providers()->renderDestinationProvider();
  const bool newPixels = hasNewPixelsToProcess();
  platform::ErrorPtr result;
  if (!destination) {
    // Without a destination a request runs exactly one pass on the caller's thread: a stitch if
    // there are new pixels, otherwise a render of the texture that is already stitched.
    result = newPixels ? pixelFetchAndStitchWithPunchState(punchState) : renderWithPunchState(punchState);
  } else {
    // The first process forces a stitch even when the source reports nothing new, since there
    // would otherwise be no texture to draw.
    if (newPixels || state->isFirstProcess()) {
      // The block holds only a weak reference, so queued work doesn't keep a released renderer
      // alive; if the renderer is gone by then, the stitch is skipped.
      std::weak_ptr<ZVSphericalNewRenderer> weak = weak_from_this();
      platform::DispatchQueue::global(platform::QueuePriority::High)->async([weak, punchState] {
        // On screen a failed stitch is tried again at the next tick; its error goes nowhere.
        if (const auto self = weak.lock()) (void)self->pixelFetchAndStitchWithPunchState(punchState);
      });
    }
    // This doesn't wait for the stitch queued above, so it draws whatever texture is ready now,
    // usually that of an earlier frame. Until a first stitch is ready the request ends with error
    // 2.
    result = renderWithPunchState(punchState);
  }
  // Only the result of the pass run on this thread reaches the delegate and the caller.
  if (result)
    if (const auto delegate = renderErrorDelagate()) delegate->renderDidNotOccurDueToError(result);
  return result;
}

bool ZVSphericalNewRenderer::hasNewPixelsToProcess() const {
  const auto state = stateManager_->getRendererState();
  const auto source = state->providers()->pixelBufferProvider();
  if (!source) return false;
  if (source->hasNewPixelBuffer()) return true;
  // With debug output and stitch dumping both on, an unchanged frame counts as new, so it is
  // stitched again on each request. Without a source the answer is already false above.
  return state->useDebugOutput() && state->dumpStitchOutput();
}

std::shared_ptr<PunchState> ZVSphericalNewRenderer::getPunchStateForFOV(float fov,
                                                                        const platform::simd_float4x4& cameraRotation,
                                                                        uint64_t aspectRatio) {
  auto punchState = std::make_shared<PunchState>();
  auto container = std::make_shared<PunchUniformContainer>();
  PunchUniforms record = container->punchUniforms();
  record.fov = fov;
  record.cameraRotation = cameraRotation;
  container->setPunchUniforms(record);
  // The container has to be attached before updatePunchState runs, because that method finds the
  // record to complete through it.
  punchState->setPunchUniformContainer(std::move(container));
  updatePunchState(punchState, *stateManager_->getRendererState(), aspectRatio);
  return punchState;
}

std::shared_ptr<PunchState> ZVSphericalNewRenderer::getPunchStateWithMotionSamples(
    std::span<const MotionBlurPunchSample> samples, int32_t sampleCount, uint64_t aspectRatio) {
  auto punchState = std::make_shared<PunchState>();
  auto container = std::make_shared<MotionBlurPunchUniformsContainer>();
  MotionBlurPunchUniforms record = container->motionBlurPunchUniforms();
  // The record holds 33 samples: a longer run is cut there rather than written past its end.
  const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(
      std::min<int64_t>(sampleCount, static_cast<int64_t>(samples.size())), 0, kZVRendererPunchMaxSamples));
  // For example, a sampleCount of 40 with 36 samples is first reduced to 36 and then to 33, while
  // -2 becomes 0 and the loop copies nothing.
  for (int32_t i = 0; i < count; ++i) {
    record.fovs[i] = samples[i].fov;
    record.cameraRotations[i] = samples[i].rotation;
  }
  record.sampleCount = count;
  container->setMotionBlurPunchUniforms(record);
  punchState->setMotionBlurPunchUniformsContainer(std::move(container));
  updatePunchState(punchState, *stateManager_->getRendererState(), aspectRatio);
  return punchState;
}

void ZVSphericalNewRenderer::updatePunchState(const std::shared_ptr<PunchState>& punchState,
                                              const ZVRendererStateOld& rendererState, uint64_t aspectRatio) {
  if (!punchState) return;
  const auto& settings = rendererState.stitchSettings();
  // Missing settings count as projection 0, the punch view. Projections 1 and 2 set one output
  // flag each and leave the range at 0, 0; any other value leaves both flags false and the range
  // at 0, 0.
  const uint64_t projection = settings ? settings->outputProjection() : 0;
  const bool erpOutput = projection == 1, eacOutput = projection == 2;
  float x = 0, y = 0;
  if (projection == 0) {
    const ZVRendererPunch::RangeValues range = ZVRendererPunch::punchRangeValues(
        aspectRatio, settings && settings->useScreenSize(),
        rendererState.metalState() ? rendererState.metalState()->screenLandscapeAspectRatio() : 0,
        stateManager_->currentPunchAspectRatio(), stateManager_->currentPunchRangeValues());
    x = range.x;
    y = range.y;
    // The aspect ratio and range values are stored together, as they are passed back together to
    // punchRangeValues on the next request. If nothing was computed, the stored pair stays as it
    // is.
    if (range.computed) {
      stateManager_->setCurrentPunchAspectRatio(aspectRatio);
      stateManager_->setCurrentPunchRangeValues(range.values);
    }
  }
  // A state carries its view in one of two containers; if both are set, only the single one is
  // updated. The record is edited as a copy and must be set back to take effect.
  if (const auto& single = punchState->punchUniformContainer()) {
    PunchUniforms record = single->punchUniforms();
    setRangeAndFlags(record, x, y, erpOutput, eacOutput,
                     !ZVSphericalUtilities::isGLKMatrix4(record.cameraRotation, kIdentity));
    single->setPunchUniforms(record);
  } else if (const auto& motion = punchState->motionBlurPunchUniformsContainer()) {
    MotionBlurPunchUniforms record = motion->motionBlurPunchUniforms();
    // Motion records are always flagged as rotated, without comparing the samples, even if each
    // rotation is the identity.
    setRangeAndFlags(record, x, y, erpOutput, eacOutput, true);
    motion->setMotionBlurPunchUniforms(record);
  }
}

// Takes a stitch buffer, collects the current frame's matrices, serializers and indices as the
// settings demand, stores them on the buffer and starts processing. Settings and providers come
// from the buffer's own state, so one pass works from a single set of them.
platform::ErrorPtr ZVSphericalNewRenderer::pixelFetchAndStitchWithPunchState(
    const std::shared_ptr<PunchState>& punchState) {
  platform::ErrorPtr error;
  const auto buffer = stateManager_->getRenderBufferWithPunchState(punchState, true, &error);
  if (!buffer) return error ? error : rendererError(1, "No renderbuffer but no error given.");
  const auto state = buffer->renderState();
  const auto source = state->providers()->pixelBufferProvider();
  const std::shared_ptr<ZVFrameData> frame = source ? source->getCurrentFrameData() : nullptr;
  const auto& settings = *state->stitchSettings();

  platform::simd_float4x4 stabilization = kIdentity;
  std::shared_ptr<ZVERSStabilizationParser> parser;
  std::optional<int64_t> ersIndex;
  if (settings.useStabilization()) {
    stabilization = frame ? frame->frameStabilizationMatrix() : platform::simd_float4x4{};
    parser = source ? source->getERSStabilizationParser() : nullptr;
    ersIndex = frame ? frame->frameERSStabilizationArrayIndex() : std::nullopt;
    // A frame with an ERS index is described by that index and the parser, so its frame matrix is
    // replaced by the identity.
    if (ersIndex) stabilization = kIdentity;
  }
  std::shared_ptr<ZVWarpSerializer> warp;
  std::optional<int64_t> warpIndex;
  if (settings.warpEnabled()) {
    // At stitch level 3 the warp serializer is the state manager's writing one; at other levels it
    // comes from the source. The nadir serializer below follows the same pattern with level 4.
    warp = settings.stitchLevel() == 3 ? stateManager_->writingWarpSerializer()
                                       : (source ? source->getWarpSerializer() : nullptr);
    warpIndex = frame ? frame->warpFileFrameIndex() : std::nullopt;
  }
  std::shared_ptr<ZVNadirSerializer> nadir;
  std::optional<int64_t> nadirIndex;
  if (settings.nadirEnabled()) {
    nadir = settings.stitchLevel() == 4 ? stateManager_->writingNadirSerializer()
                                        : (source ? source->getNadirSerializer() : nullptr);
    nadirIndex = frame ? frame->nadirFileFrameIndex() : std::nullopt;
  }
  // Every field is set on each pass, even when empty, because buffers are pooled and could
  // otherwise carry values over from an earlier frame.
  buffer->setStabilizationMatrix(stabilization);
  buffer->setIORIMatrix(frame ? frame->frameIORIMatrix() : kIdentity);
  buffer->setStabilizationParser(std::move(parser));
  buffer->setERSStabilizationArrayIndex(ersIndex);
  buffer->setEACOverlapScales(settings.eacOverlapScales());
  buffer->setWarpSerializer(std::move(warp));
  buffer->setWarpFileFrameIndex(warpIndex);
  // Must be worked out before nadir is moved into the buffer, which leaves the local pointer null.
  // The test is for a missing index, so frame index 0 is accepted.
  const bool nadirUnreadable = nadir && nadir->readMode() && !nadirIndex;
  buffer->setNadirSerializer(std::move(nadir));
  buffer->setNadirFileFrameIndex(nadirIndex);
  if (nadirUnreadable) {
    // Processing won't start on this path, so the buffer is handed back here before the error is
    // returned.
    stateManager_->freeRenderBuffer(buffer);
    return rendererError(4, "Missing frame index for serializer.");
  }
  // Without a source the media is treated as needing a stitch, and the frame passed on is null.
  return buffer->processPixelBuffersFromFrameData(frame, source ? source->mediaNeedsToBeStitched() : true);
}

platform::ErrorPtr ZVSphericalNewRenderer::renderWithPunchState(const std::shared_ptr<PunchState>& punchState) {
  // Checked before a buffer is requested, so the early return has none to give back.
  const auto ready = stateManager_->readyToPresentStitchedTexture();
  if (!ready) return rendererError(2, "No stitched texture ready to render.");
  platform::ErrorPtr error;
  const auto buffer = stateManager_->getRenderBufferWithPunchState(punchState, false, &error);
  if (!buffer) return error ? error : rendererError(3, "No renderbuffer but no error given.");
  // The buffer needs its input texture before render() is called. The local pointer also keeps
  // that texture alive until the call returns.
  buffer->setRenderTexture(ready);
  return buffer->render();
}
