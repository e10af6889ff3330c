#pragma once
// What an older renderer was given by its client: the three providers, held weakly because they
// are normally the client objects that own the renderer, and the lens calibration, held strongly.
// Made once, then only read, from any thread.

#include <memory>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/Legacy/ZVPixelBufferProviderOld.h"
#include "OmniraKit/Legacy/ZVSphericalComputeRenderDestinationProvider.h"
#include "OmniraKit/Legacy/ZVWriterProvider.h"

class ZVRendererProviders {
 public:
  ZVRendererProviders(std::weak_ptr<ZVSphericalComputeRenderDestinationProvider> renderDestinationProvider,
                      std::weak_ptr<ZVPixelBufferProviderOld> pixelBufferProvider,
                      std::weak_ptr<ZVWriterProvider> writerProvider,
                      std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider)
      : renderDestinationProvider_(std::move(renderDestinationProvider)),
        pixelBufferProvider_(std::move(pixelBufferProvider)),
        writerProvider_(std::move(writerProvider)),
        geoCalProvider_(std::move(geoCalProvider)) {}

  std::shared_ptr<ZVSphericalComputeRenderDestinationProvider> renderDestinationProvider() const {
    return renderDestinationProvider_.lock();
  }
  std::shared_ptr<ZVPixelBufferProviderOld> pixelBufferProvider() const { return pixelBufferProvider_.lock(); }
  std::shared_ptr<ZVWriterProvider> writerProvider() const { return writerProvider_.lock(); }
  const std::shared_ptr<ZVSphericalGeometryCalibrationProvider>& geoCalProvider() const { return geoCalProvider_; }

 private:
  std::weak_ptr<ZVSphericalComputeRenderDestinationProvider> renderDestinationProvider_;
  std::weak_ptr<ZVPixelBufferProviderOld> pixelBufferProvider_;
  std::weak_ptr<ZVWriterProvider> writerProvider_;
  std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider_;
};
