/*
 * Turns a pair of lens records into two GPU buffers plus the shift values, through one template
 * that serves both record layouts. Each factory fills the object first and then calls settle,
 * which grants a version only if both buffers exist. A nonzero version therefore means that
 * construction ended with a complete pair.
 */
#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"

namespace {

template <class Record>
void fill(ZVRendererFisheyeCalibration& calibration, const platform::gpu::DevicePtr& device, const Record& front,
          const Record& back) {
  // The shifts come from the back record alone; the front record's are not read here, though they
  // remain in its buffer.
  calibration.setM_Xshift(back.poseshiftXmm);
  calibration.setM_Yshift(back.poseshiftYmm);
  calibration.setM_Zshift(back.poseshiftZmm);
  calibration.setFrontCalibrationDataBuffer(device->newBuffer(&front, sizeof(Record)));
  calibration.setBackCalibrationDataBuffer(device->newBuffer(&back, sizeof(Record)));
}

}  // namespace

std::shared_ptr<ZVRendererFisheyeCalibration> ZVRendererFisheyeCalibration::initWithGeoCalProvider(
    const std::shared_ptr<const ZVSphericalGeometryCalibrationProvider>& provider,
    const platform::gpu::DevicePtr& device) {
  if (!provider || !device || provider->version() == 0) return nullptr;
  std::shared_ptr<ZVRendererFisheyeCalibration> calibration(new ZVRendererFisheyeCalibration);
  if (provider->version() == 1) {
    fill(*calibration, device, provider->frontCalibration(), provider->backCalibration());
  } else if (provider->version() == 2) {
    fill(*calibration, device, provider->frontV2Calibration(), provider->backV2Calibration());
  } else {
    // Returned without settling: version stays 0 and both buffers stay empty, whereas version 0
    // providers get no object.
    return calibration;
  }
  calibration->settle(provider->version());
  return calibration;
}

std::shared_ptr<ZVRendererFisheyeCalibration> ZVRendererFisheyeCalibration::initWithV1Records(
    const LensCalibrationV1& front, const LensCalibrationV1& back, const platform::gpu::DevicePtr& device) {
  if (!device) return nullptr;
  std::shared_ptr<ZVRendererFisheyeCalibration> calibration(new ZVRendererFisheyeCalibration);
  fill(*calibration, device, front, back);
  calibration->settle(1);
  return calibration;
}

// If just one allocation succeeded, that buffer is dropped too, and version_ keeps its initial 0.
void ZVRendererFisheyeCalibration::settle(int32_t version) {
  // A buffer that could not be had leaves the object unusable rather than half filled.
  if (hasLensBuffers()) version_ = version;
  else frontCalibrationDataBuffer_ = backCalibrationDataBuffer_ = nullptr;
}
