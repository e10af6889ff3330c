#pragma once
// Writes one side data file of an unstitched 360° movie: the warp file (each frame's seam) or the
// nadir file (each frame's nadir offsets). The run (reading, counting, the end) is the base's;
// each pair is served to a renderer whose destination collects the frame's data, and the
// destination's serializer writes the file.
//
// Threads: pair deliveries and progress for read frames arrive on the high-priority global
// queue, readiness and the start on the default-priority one, pass completions on the renderer's
// completion threads. The progress handler runs on whichever of these ends the step; it is called
// with finished YES exactly once per run, and nothing reaches it (nor the output file) after that.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "OmniraKit/Export/ZVSphericalDataFileRun.h"
#include "OmniraKit/Renderer/ZVFileDestinationCompletionDelegate.h"
#include "OmniraKit/Renderer/ZVRendererDestination.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/gpu/Device.h"
#include "platform/media/TimeRange.h"
#include "platform/net/URL.h"

class ZVERSStabilizationParser;
class ZVRenderer;
class ZVSphericalVideoAssetProvider;

inline constexpr std::string_view kZVSphericalDataFileExporterErrorDomain = "ZVSphericalDataFileExporter";
inline constexpr int64_t kZVSphericalDataFileExporterCancelCode = 479;

enum ZVSphericalDataFileType : uint64_t {
  ZVSphericalDataFileTypeWarp = 0,
  ZVSphericalDataFileTypeNadir = 1,
};

class ZVSphericalDataFileExporter : public ZVSphericalDataFileRun, public ZVFileDestinationCompletionDelegate {
 public:
  // (exporter, frame number, output URL or none, finished, error, progress 0…1).
  using ProgressHandler =
      std::function<void(const std::shared_ptr<ZVSphericalDataFileExporter>& exporter, int32_t frame,
                         const std::optional<platform::URL>& outputURL, bool finished, const platform::ErrorPtr& error,
                         double progress)>;

  // None for no provider, a stitched one, or a data-file type other than warp (0) and nadir (1).
  // `options` is a dictionary (or null) handed unchanged to the renderer.
  static std::shared_ptr<ZVSphericalDataFileExporter> initWithSphericalAssetProvider(
      std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
      platform::Value options, platform::gpu::DevicePtr device);
  // The same on the system's default device.
  static std::shared_ptr<ZVSphericalDataFileExporter> initWithSphericalAssetProvider(
      std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
      platform::Value options);
  ~ZVSphericalDataFileExporter() override;

  // Starts the run; once per exporter.
  void startWithProgressHandler(ProgressHandler handler);

  bool mediaNeedsToBeStitched() const { return true; }
  // The destination's report of a finished pass.
  void doneWithPassWithError(const platform::ErrorPtr& error) override { frameDone(error); }
  // Announced by set-up on the default-priority queue; starts a start that came first.
  void readyForPixelBuffers() { markRendererReady(); }

  const std::shared_ptr<ZVRendererDestination>& fileDestination() const { return fileDestination_; }
  std::shared_ptr<ZVRenderer> renderer() const;
  void setDataFileExporterProgressBlock(ProgressHandler handler) {
    setClientHandler<ZVSphericalDataFileExporter>(std::move(handler));
  }

 protected:
  platform::ErrorPtr renderWaitingFrame() override;
  std::shared_ptr<ZVWarpSerializer> writingWarpSerializer() const override;
  std::shared_ptr<ZVNadirSerializer> writingNadirSerializer() const override;
  void releaseRenderer() override;

 private:
  ZVSphericalDataFileExporter(std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType,
                              platform::URL outputURL, platform::Value options)
      : ZVSphericalDataFileRun(std::move(provider), dataFileType, std::move(outputURL), std::move(options),
                               kZVSphericalDataFileExporterErrorDomain) {}
  void commonInit();

  platform::gpu::DevicePtr device_;
  std::shared_ptr<ZVRendererDestination> fileDestination_;
  ZVRendererPunch rendererPunch_;

  mutable std::mutex mutex_;  // the renderer
  std::shared_ptr<ZVRenderer> renderer_;
};
