/*
 * Builds and guards the lens calibration and nadir data that render passes read from one snapshot.
 * Construction stores the collaborators, then derives the colour conversion buffer and the
 * calibration from them. A later mode change builds a complete replacement calibration and swaps
 * it in under the mutex. The calibration and nadir accessors take that same mutex, so a pass gets
 * either the old pointer or the new one.
 */
#include "OmniraKit/Legacy/ZVRendererStateOld.h"

#include "OmniraKit/Legacy/ZVSphericalMaskGeneratorOld.h"

ZVRendererStateOld::ZVRendererStateOld(std::shared_ptr<ZVSphericalWorkingTextureState> textureState,
                                       std::shared_ptr<ZVRendererMetalState> metalState,
                                       std::shared_ptr<ZVRendererKernels> kernels,
                                       std::shared_ptr<ZVRendererProviders> providers,
                                       std::shared_ptr<ZVTextureManager> textureManager,
                                       std::shared_ptr<ZVSphericalMaskGeneratorOld> maskGenerator,
                                       std::shared_ptr<ZVRendererIQState> IQState,
                                       std::shared_ptr<const ZVRendererStitchSettings> stitchSettings,
                                       PipelineStates pipelineStates)
    : metalState_(std::move(metalState)),
      kernels_(std::move(kernels)),
      providers_(std::move(providers)),
      textureManager_(std::move(textureManager)),
      maskGenerator_(std::move(maskGenerator)),
      textureState_(std::move(textureState)),
      IQState_(std::move(IQState)),
      stitchSettings_(std::move(stitchSettings)),
      pipelineStates_(std::move(pipelineStates)) {
  // Both setup calls read the members, because the constructor's parameters have already been
  // moved from; they must stay in the body, after the initialisers.
  setupColorConversionBuffer();
  setupStitchingCalibrationBuffers();
}

void ZVRendererStateOld::setupColorConversionBuffer() {
  colorConversionBuffer_ =
      ZVRendererStateManager::newYuvToRgbColorConversionBuffer(metalState_ ? metalState_->device() : nullptr);
}

void ZVRendererStateOld::takeShifts(float x, float y, float z) {
  xShift_ = x;
  yShift_ = y;
  zShift_ = z;
}

// Each early return leaves the calibration as it was, so after construction without a usable
// provider both lens buffer getters return null and the shifts stay 0.
void ZVRendererStateOld::setupStitchingCalibrationBuffers() {
  const auto& provider = providers_ ? providers_->geoCalProvider() : nullptr;
  if (!provider || !metalState_) return;
  auto calibration = ZVRendererFisheyeCalibration::initWithGeoCalProvider(provider, metalState_->device());
  if (!calibration || !calibration->hasLensBuffers()) return;
  takeShifts(calibration->m_Xshift(), calibration->m_Yshift(), calibration->m_Zshift());
  // The lock covers only the pointer swap; the GPU buffers are built before it, so readers don't
  // wait for that work.
  std::lock_guard lock(mutex_);
  calibration_ = std::move(calibration);
}

bool ZVRendererStateOld::changeGeoCalMode(uint64_t mode) {
  const auto& provider = providers_ ? providers_->geoCalProvider() : nullptr;
  // The provider's per-mode tables exist for modes 0 to 11 of a version 1 calibration only;
  // version 1 records written over a version 2 calibration would feed the lens shaders garbage.
  if (!provider || provider->version() != 1 || mode > 11 || !metalState_) return false;
  // These are local copies, so the edits below don't reach the provider's own records, and each
  // mode's scales replace the calibrated ones instead of adding to the previous mode's.
  LensCalibrationV1 front = provider->frontCalibration();
  LensCalibrationV1 back = provider->backCalibration();
  takeShifts(back.poseshiftXmm, back.poseshiftYmm, back.poseshiftZmm);
  const std::vector<double> scalesAndShift = provider->getScalesAndShiftForMode(mode);
  if (scalesAndShift.size() != 4) return false;
  // Both lenses get the same four values, in the order scale X, scale Y, shift X, shift Y: {1.5,
  // 1.25, 3, -2} sets scaleX 1.5, scaleY 1.25, shiftX 3 and shiftY -2 in front and back alike.
  for (LensCalibrationV1* record : {&front, &back}) {
    record->scaleX = static_cast<float>(scalesAndShift[0]);
    record->scaleY = static_cast<float>(scalesAndShift[1]);
    record->shiftX = static_cast<float>(scalesAndShift[2]);
    record->shiftY = static_cast<float>(scalesAndShift[3]);
  }
  auto calibration = ZVRendererFisheyeCalibration::initWithV1Records(front, back, metalState_->device());
  if (!calibration || !calibration->hasLensBuffers()) return false;
  // One object holds both lens buffers, so this single assignment replaces front and back
  // together.
  std::lock_guard lock(mutex_);
  calibration_ = std::move(calibration);
  return true;
}

platform::gpu::BufferPtr ZVRendererStateOld::frontCalibrationDataBuffer() const {
  std::lock_guard lock(mutex_);
  return calibration_ ? calibration_->frontCalibrationDataBuffer() : nullptr;
}

platform::gpu::BufferPtr ZVRendererStateOld::backCalibrationDataBuffer() const {
  std::lock_guard lock(mutex_);
  return calibration_ ? calibration_->backCalibrationDataBuffer() : nullptr;
}

// Returns a copy of the pointer made under the lock; a reference would be read after the lock is
// released.
platform::gpu::BufferPtr ZVRendererStateOld::nadirFixBuffer() const {
  std::lock_guard lock(mutex_);
  return nadirFixBuffer_;
}

void ZVRendererStateOld::setNadirFixBuffer(platform::gpu::BufferPtr buffer) {
  std::lock_guard lock(mutex_);
  nadirFixBuffer_ = std::move(buffer);
}

void ZVRendererStateOld::setNadirFixBuffer(platform::gpu::BufferPtr buffer, const platform::gpu::TexturePtr&) {
  // Delegates without locking here, since the mutex isn't recursive and the other overload takes
  // it.
  setNadirFixBuffer(std::move(buffer));
}

platform::gpu::TexturePtr ZVRendererStateOld::nadirFixTexture() const {
  std::lock_guard lock(mutex_);
  return nadirFixTexture_;
}

void ZVRendererStateOld::setNadirFixTexture(platform::gpu::TexturePtr texture) {
  std::lock_guard lock(mutex_);
  nadirFixTexture_ = std::move(texture);
}
