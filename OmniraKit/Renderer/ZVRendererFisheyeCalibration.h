#pragma once
// The two lens records of a geometry calibration as the GPU buffers the fisheye shaders read, one
// byte-for-byte copy per lens (104 bytes for a version 1 record, 68 for version 2), and the back
// lens's pose shift in millimetres for the seam warp. A calibration of any other version gives an
// object with no buffers, which no stitch may use (`hasLensBuffers`). Made once, then read from
// any thread.

#include <cstdint>
#include <memory>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/Device.h"

class ZVRendererFisheyeCalibration {
 public:
  // None without a provider or a device, or for a provider of version 0.
  static std::shared_ptr<ZVRendererFisheyeCalibration> initWithGeoCalProvider(
      const std::shared_ptr<const ZVSphericalGeometryCalibrationProvider>& provider,
      const platform::gpu::DevicePtr& device);
  // Buffers of the two given version 1 records (a calibration refitted to another recording mode);
  // none without a device.
  static std::shared_ptr<ZVRendererFisheyeCalibration> initWithV1Records(const LensCalibrationV1& front,
                                                                         const LensCalibrationV1& back,
                                                                         const platform::gpu::DevicePtr& device);

  // The version of the records the buffers hold: 1 or 2, 0 when there are none.
  int32_t version() const { return version_; }
  // Both lens buffers are there: the only state in which a fisheye stitch may run.
  bool hasLensBuffers() const { return frontCalibrationDataBuffer_ && backCalibrationDataBuffer_; }

  const platform::gpu::BufferPtr& frontCalibrationDataBuffer() const { return frontCalibrationDataBuffer_; }
  void setFrontCalibrationDataBuffer(platform::gpu::BufferPtr buffer) { frontCalibrationDataBuffer_ = std::move(buffer); }
  const platform::gpu::BufferPtr& backCalibrationDataBuffer() const { return backCalibrationDataBuffer_; }
  void setBackCalibrationDataBuffer(platform::gpu::BufferPtr buffer) { backCalibrationDataBuffer_ = std::move(buffer); }
  float m_Xshift() const { return xShift_; }
  void setM_Xshift(float v) { xShift_ = v; }
  float m_Yshift() const { return yShift_; }
  void setM_Yshift(float v) { yShift_ = v; }
  float m_Zshift() const { return zShift_; }
  void setM_Zshift(float v) { zShift_ = v; }

 private:
  ZVRendererFisheyeCalibration() = default;
  void settle(int32_t version);

  int32_t version_ = 0;
  platform::gpu::BufferPtr frontCalibrationDataBuffer_;
  platform::gpu::BufferPtr backCalibrationDataBuffer_;
  float xShift_ = 0, yShift_ = 0, zShift_ = 0;
};
