#pragma once
// What every 360 frame source offers the renderer, players and exporters once set up: the pixel
// size and projection of the media, the buffers per frame, the lens calibration, the telemetry,
// the director track and the stabilization side files. The protocol promises no thread; each
// provider says on which thread its set-up completes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/ui/Geometry.h"

class MotionMap;
class ZVERSStabilizationParser;
class ZVMGeoCalibration;
class ZVOldSphericalStabilizationParser;
class ZVSphericalGeometryCalibrationProvider;
class ZVZVMFFrameMetadata;

class ZVSphericalAssetProviderProtocol {
 public:
  // Receives null on success, else the error also kept as providerError().
  using SetupCompletion = std::function<void(const platform::ErrorPtr&)>;

  virtual ~ZVSphericalAssetProviderProtocol() = default;

  virtual void setupAssets(SetupCompletion completion) = 0;
  // Loads the director track from directorTrackURL() when one is set and none is loaded.
  virtual void setupMotionMap() = 0;
  virtual bool assetIsStitched() const = 0;
  virtual int numberOfBuffers() const = 0;
  virtual platform::Size defaultExportSize() const = 0;
  virtual std::optional<std::filesystem::path> directorTrackURL() const = 0;
  virtual std::shared_ptr<MotionMap> motionMap() const = 0;
  virtual platform::Size assetSize() const = 0;
  virtual std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider() const = 0;
  virtual std::shared_ptr<const ZVMGeoCalibration> geoCalibration() const = 0;
  virtual std::shared_ptr<ZVZVMFFrameMetadata> frameMetadataProvider() const = 0;
  // A ZVAssetProjection number.
  virtual int64_t assetProjection() const = 0;
  virtual platform::ErrorPtr providerError() const = 0;
  virtual std::shared_ptr<ZVERSStabilizationParser> stabilizationParser() const = 0;
  virtual std::optional<std::string> stabilizationFilePath() const = 0;
  virtual std::shared_ptr<ZVOldSphericalStabilizationParser> oldStabilizationParser() const = 0;
  virtual std::optional<std::string> etaSecondStabilizationFilePath() const = 0;

  // Whether media of a projection is already one stitched image: 4, 5, 6, 8 and 9. Every other
  // number, 0 and negative ones included, is not; a provider decides 0 for itself.
  static bool projectionIsStitched(int64_t projection);
};
