#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"

#include <cstring>

#include "OmniraKit/Renderer/ZVRendererUtilities.h"

namespace {

// A buffer of `length` bytes on the snapshot's device, made once and then rewritten in place.
void write(platform::gpu::BufferPtr& buffer, const ZVRendererStateOld* state, const void* bytes, size_t length,
           const char* label) {
  if (!buffer) {
    if (!state || !state->metalState() || !state->metalState()->device()) return;
    buffer = state->metalState()->device()->newBuffer(length);
    if (!buffer) return;
    buffer->setLabel(label);
  }
  std::memcpy(buffer->contents(), bytes, length);
}

}  // namespace

std::shared_ptr<ZVSphericalNewRenderBuffer> ZVSphericalNewRenderBuffer::initWithState(
    std::shared_ptr<ZVRendererStateOld> state) {
  std::shared_ptr<ZVSphericalNewRenderBuffer> buffer(new ZVSphericalNewRenderBuffer);
  buffer->renderState_ = std::move(state);
  return buffer;
}

void ZVSphericalNewRenderBuffer::setupForStitch() { setReadyToPresent_ = false; }

void ZVSphericalNewRenderBuffer::updatePunchState(const std::shared_ptr<PunchState>& punchState) {
  if (!punchState) return;
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (const auto& single = punchState->punchUniformContainer()) {
    const PunchUniforms record = single->punchUniforms();
    write(punchUniformsBuffer_, state.get(), &record, sizeof record, "PunchUniformsBuffer");
  } else if (const auto& motion = punchState->motionBlurPunchUniformsContainer()) {
    const MotionBlurPunchUniforms record = motion->motionBlurPunchUniforms();
    write(motionBlurPunchUniformsBuffer_, state.get(), &record, sizeof record, "MotionBlurPunchUniformsBuffer");
  }
}

void ZVSphericalNewRenderBuffer::free() {
  setRenderTexture(nullptr);
  setReadyToPresent_ = false;
}

platform::ErrorPtr ZVSphericalNewRenderBuffer::processPixelBuffersFromFrameData(const std::shared_ptr<ZVFrameData>&,
                                                                                bool) {
  return finish(ZVRendererUtilities::errorWithDescription(
      kZVSphericalRenderBufferErrorDomain, kZVSphericalNewRenderBufferPassUnavailable,
      "Render buffer passes are not available."));
}

platform::ErrorPtr ZVSphericalNewRenderBuffer::render() {
  return finish(ZVRendererUtilities::errorWithDescription(
      kZVSphericalRenderBufferErrorDomain, kZVSphericalNewRenderBufferPassUnavailable,
      "Render buffer passes are not available."));
}

platform::ErrorPtr ZVSphericalNewRenderBuffer::finish(platform::ErrorPtr error) {
  if (const auto delegate = completionDelegate()) delegate->renderBuffer(shared_from_this(), error);
  return error;
}

std::shared_ptr<ZVRendererStateOld> ZVSphericalNewRenderBuffer::renderState() const {
  std::lock_guard lock(mutex_);
  return renderState_;
}

void ZVSphericalNewRenderBuffer::setRenderState(std::shared_ptr<ZVRendererStateOld> state) {
  std::lock_guard lock(mutex_);
  renderState_ = std::move(state);
}

std::shared_ptr<ZVRenderTexture> ZVSphericalNewRenderBuffer::renderTexture() const {
  std::lock_guard lock(mutex_);
  return renderTexture_;
}

void ZVSphericalNewRenderBuffer::setRenderTexture(std::shared_ptr<ZVRenderTexture> texture) {
  std::lock_guard lock(mutex_);
  renderTexture_ = std::move(texture);
}
