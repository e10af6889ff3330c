#pragma once
// Writes one side data file of an unstitched 360° movie on the older renderer: the warp file
// (stitch level 3, each frame's seam) or the nadir file (stitch level 4, each frame's nadir
// offsets). The run (reading, counting, the one end, the file's write) is the shared data-file
// run's; this class is the older renderer's frame source and writer, hands each pair to it with
// one render request and, at the end, has the renderer's writing serializer write the file.
//
// Threads: as the shared run; the renderer's readiness is taken on the default-priority queue,
// and frames end on the renderer's completion threads. The progress handler is never moved to
// the main queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "OmniraKit/Export/ZVSphericalDataFileRun.h"
#include "OmniraKit/Legacy/ZVOfflineRenderPass.h"
#include "OmniraKit/Legacy/ZVFrameSourceOld.h"
#include "OmniraKit/Legacy/ZVWriterProvider.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/SIMD.h"

class ZVSphericalVideoAssetProvider;

inline constexpr std::string_view kZVSphericalDataFileExporterOldErrorDomain = "ZVSphericalDataFileExporterOld";
inline constexpr int64_t kZVSphericalDataFileExporterOldCancelCode = 479;

class ZVSphericalDataFileExporterOld : public ZVFrameSourceOld<ZVSphericalDataFileRun>,
                                       public ZVWriterProvider {
 public:
  // (exporter, frame number, output URL or none, finished, error, progress 0…1).
  using ProgressHandler =
      std::function<void(const std::shared_ptr<ZVSphericalDataFileExporterOld>& exporter, int32_t frame,
                         const std::optional<platform::URL>& outputURL, bool finished, const platform::ErrorPtr& error,
                         double progress)>;

  using Renderer = ZVOfflineRenderPass;
  // Makes the renderer of an exporter, which is its frame source and writer, at a stitch level,
  // working size and options; none when it cannot be made.
  using RendererFactory = std::function<std::shared_ptr<Renderer>(
      const std::shared_ptr<ZVSphericalDataFileExporterOld>& exporter, uint64_t stitchLevel,
      platform::Size workingTextureSize, const platform::Value& options)>;

  // None for no provider or a stitched one. File type 0 is the warp file, any other the nadir
  // file. The renderer gets `options` (a dictionary, or null for none) with the file's
  // start-offset key added; the caller's dictionary is not changed.
  static std::shared_ptr<ZVSphericalDataFileExporterOld> initWithSphericalAssetProvider(
      std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
      platform::Value options);
  static std::shared_ptr<ZVSphericalDataFileExporterOld> initWithSphericalAssetProvider(
      std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
      platform::Value options, platform::gpu::DevicePtr device);
  // The same with a renderer of the factory's making instead of the older renderer.
  static std::shared_ptr<ZVSphericalDataFileExporterOld> initWithSphericalAssetProvider(
      std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType, platform::URL outputURL,
      platform::Value options, const RendererFactory& rendererFactory);
  ~ZVSphericalDataFileExporterOld() override;

  // Starts the run; once per exporter. Without a renderer it ends at once with 789.
  void startWithProgressHandler(ProgressHandler handler);
  void setDataFileExporterProgressBlock(ProgressHandler handler) {
    setClientHandler<ZVSphericalDataFileExporterOld>(std::move(handler));
  }

  // The frame source: the shared slot's answers, and this.
  bool mediaNeedsToBeStitched() override { return true; }
  // Taken on the default-priority queue; starts a start that came first.
  void readyForPixelBuffers() override;

  // The writer: a data-file pass draws nothing, so it lends no buffer and each frame's end is
  // one call with no buffer.
  platform::Size pixelBufferSize() override { return {}; }
  platform::media::PixelBufferPtr createPixelBuffer() override { return nullptr; }
  void doneWithPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer,
                           const platform::ErrorPtr& error) override;

  // 3 for the warp file, 4 for the nadir file.
  uint64_t stitchLevel() const { return isWarpFile() ? 3 : 4; }
  // "warpSerializerOffsetKey" or "nadirSerializerOffsetKey".
  std::string_view startOffsetKey() const;
  std::shared_ptr<Renderer> renderer() const;

 protected:
  platform::ErrorPtr renderWaitingFrame() override;
  std::shared_ptr<ZVWarpSerializer> writingWarpSerializer() const override;
  std::shared_ptr<ZVNadirSerializer> writingNadirSerializer() const override;
  void releaseRenderer() override;

 private:
  ZVSphericalDataFileExporterOld(std::shared_ptr<ZVSphericalVideoAssetProvider> provider, uint64_t dataFileType,
                                 platform::URL outputURL, platform::Value options)
      : ZVFrameSourceOld(std::move(provider), dataFileType, std::move(outputURL), std::move(options),
                               kZVSphericalDataFileExporterOldErrorDomain) {}
  void commonInit(const RendererFactory& rendererFactory);

  mutable std::mutex mutex_;  // the renderer
  std::shared_ptr<Renderer> renderer_;
};
