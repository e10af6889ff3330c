#pragma once
// Everything long-lived of one older renderer: the newer renderer's GPU state, texture pool,
// kernels and image-quality state, the working texture state, stitch settings, providers and stitch
// mask, the 31 pipeline states, the sliders and the punch cache, and the two pools of render
// buffers (three rendering, one stitching) that bound the GPU work: a request beyond them fails at
// once. After each build or reconfiguration it takes a new snapshot (ZVRendererStateOld) that the
// buffers handed out from then on work from.
// Threads: construction and reconfiguration on the facade's caller thread, never overlapping; pool
// lists only inside their pool's serial queue, entered synchronously from the requesting and GPU
// completion threads; the snapshot, the ready texture and the objects a mask completion reads are
// replaced under one mutex.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "OmniraKit/AssetProviders/SideFiles/ZVNadirSerializer.h"
#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Legacy/PunchState.h"
#include "OmniraKit/Legacy/ZVRendererProviders.h"
#include "OmniraKit/Legacy/ZVRendererStateOld.h"
#include "OmniraKit/Legacy/ZVRendererStitchSettings.h"
#include "OmniraKit/Legacy/ZVSphericalMaskGeneratorOld.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"
#include "OmniraKit/Legacy/ZVSphericalRenderBufferCompletionDelegate.h"
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererIQState.h"
#include "OmniraKit/Renderer/ZVRendererIQTextures.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/media/PixelBuffer.h"

inline constexpr std::string_view kZVRendererStateOldManagerOldErrorDomain = "ZVRendererStateOldManagerOld";
// Options of the data-file passes: the media time (a platform::media::Time object) the written
// file starts at.
inline constexpr std::string_view warpSerializerOffsetKey = "warpSerializerOffsetKey";
inline constexpr std::string_view nadirSerializerOffsetKey = "nadirSerializerOffsetKey";

class ZVRendererStateManagerOld : public ZVSphericalRenderBufferCompletionDelegate,
                                  public std::enable_shared_from_this<ZVRendererStateManagerOld> {
 public:
  // What a renderer is made with. The providers are held weakly from then on.
  struct Configuration {
    uint64_t stitchLevel = 1;
    std::shared_ptr<ZVSphericalComputeRenderDestinationProvider> renderDestinationProvider;
    std::shared_ptr<ZVPixelBufferProviderOld> pixelBufferProvider;
    std::shared_ptr<ZVWriterProvider> writerProvider;
    std::shared_ptr<ZVSphericalGeometryCalibrationProvider> geoCalProvider;
    platform::Size workingTextureSize;
    platform::Size punchTextureSize;
    uint64_t outputProjection = 0;
    bool fullScreen = false;
    platform::media::PixelBufferPtr initialStitchedFrame;
    platform::Value options;
  };

  // None when a render or cube pipeline can't be built.
  static std::shared_ptr<ZVRendererStateManagerOld> initWithMetalDevice(platform::gpu::DevicePtr device,
                                                                        const Configuration& configuration);
  // The same over a given GPU state (a test that needs a shader to be missing or to fail).
  static std::shared_ptr<ZVRendererStateManagerOld> initWithMetalState(std::shared_ptr<ZVRendererMetalState> metalState,
                                                                       const Configuration& configuration);
  ZVRendererStateManagerOld(const ZVRendererStateManagerOld&) = delete;
  ZVRendererStateManagerOld& operator=(const ZVRendererStateManagerOld&) = delete;

  // Reconfiguration: rebuilds only what changed and takes a new snapshot when anything did. With
  // new texture sizes for stitched media the snapshot is replaced once the new mask is drawn; a
  // mask that fails keeps the old snapshot and is reported to the frame source's rendererFailed().
  void updateWithStitchLevel(uint64_t stitchLevel, platform::Size workingTextureSize,
                             platform::Size punchTextureSize, uint64_t outputProjection, bool fullScreen,
                             const platform::Value& options);
  void updateOptions(const platform::Value& options);
  void updateFullScreen(bool fullScreen);
  std::shared_ptr<ZVRendererStateOld> getRendererState() const;

  bool updateSphericalPipelineStateFromMetalState(const ZVRendererMetalState& metalState,
                                                  const ZVRendererStitchSettings& stitchSettings,
                                                  const ZVSphericalWorkingTextureState* workingTextureState);
  bool createCubePipelineFromMetalState(const ZVRendererMetalState& metalState,
                                        const ZVRendererStitchSettings& stitchSettings,
                                        const ZVSphericalWorkingTextureState* workingTextureState);

  // Pools. Errors (domain "ZVRendererStateOldManagerOld"), written only into a given slot: 1 no
  // buffer and no error, 2 a command queue or pool missing, 3 the pool exhausted, 4 a stitch buffer
  // asked for before the mask exists.
  std::shared_ptr<ZVSphericalNewRenderBuffer> getRenderBufferWithPunchState(
      const std::shared_ptr<PunchState>& punchState, bool forStitch, platform::ErrorPtr* error);
  std::shared_ptr<ZVSphericalNewRenderBuffer> getRenderBufferForStitch(bool forStitch, bool exportDebug,
                                                                       platform::ErrorPtr* error);
  void freeRenderBuffer(const std::shared_ptr<ZVSphericalNewRenderBuffer>& buffer);
  void setNewReadyToPresentTextureFromRenderBuffer(const std::shared_ptr<ZVSphericalNewRenderBuffer>& buffer);
  std::shared_ptr<ZVRenderTexture> readyToPresentStitchedTexture() const;
  void setReadyToPresentStitchedTexture(std::shared_ptr<ZVRenderTexture> texture);
  size_t inFlightRenderBufferCount() const;
  size_t freeRenderBufferCount() const;
  size_t inFlightStitchBufferCount() const;
  size_t freeStitchBufferCount() const;
  uint64_t maxRenderBuffersInFlight() const { return maxRenderBuffersInFlight_; }
  uint64_t maxStitchBuffersInFlight() const { return maxStitchBuffersInFlight_; }

  void renderBuffer(const std::shared_ptr<ZVSphericalNewRenderBuffer>& buffer,
                    const platform::ErrorPtr& error) override;
  void nadirFixBuffer(const platform::gpu::BufferPtr& buffer) override;

  // A new "DebugOutput_MM-dd-yyyy_HH:mm:ss" folder (local time) in the user's Documents folder.
  platform::ErrorPtr createNewDebugDirectory();
  void outputDebugImages() { (void)createNewDebugDirectory(); }
  static std::string debugDirectoryName(std::chrono::system_clock::time_point time);
  std::filesystem::path debugOutputDirectory() const;

  const std::shared_ptr<ZVRendererMetalState>& metalState() const { return metalState_; }
  const std::shared_ptr<ZVTextureManager>& textureManager() const { return textureManager_; }
  const std::shared_ptr<ZVRendererKernels>& kernels() const { return kernels_; }
  const std::shared_ptr<ZVRendererIQTextures>& IQLutTextures() const { return IQLutTextures_; }
  std::shared_ptr<ZVRendererIQState> IQState() const;
  std::shared_ptr<ZVSphericalWorkingTextureState> workingTextureState() const;
  std::shared_ptr<const ZVRendererStitchSettings> stitchSettings() const;
  const std::shared_ptr<ZVRendererProviders>& providers() const { return providers_; }
  std::shared_ptr<ZVSphericalMaskGeneratorOld> maskGenerator() const;
  int64_t inputProjection() const { return inputProjection_; }
  bool mediaNeedsToBeStitched() const { return mediaNeedsToBeStitched_; }
  const platform::Value& eacOverlapScales() const { return eacOverlapScales_; }
  ZVIQSliderValues sliderValues() const;
  const std::shared_ptr<ZVWarpSerializer>& writingWarpSerializer() const { return writingWarpSerializer_; }
  const std::shared_ptr<ZVNadirSerializer>& writingNadirSerializer() const { return writingNadirSerializer_; }
  const platform::media::PixelBufferPtr& initialFrame() const { return initialFrame_; }
  ZVRendererStateOld::PipelineStates pipelineStates() const;

  // The punch cache of the facade's requests (one thread at a time).
  uint64_t currentPunchAspectRatio() const { return currentPunchAspectRatio_; }
  void setCurrentPunchAspectRatio(uint64_t v) { currentPunchAspectRatio_ = v; }
  platform::Size currentPunchRangeValues() const { return currentPunchRangeValues_; }
  void setCurrentPunchRangeValues(platform::Size v) { currentPunchRangeValues_ = v; }

 private:
  struct Pool {
    std::vector<std::shared_ptr<ZVSphericalNewRenderBuffer>> inFlight;
    std::vector<std::shared_ptr<ZVSphericalNewRenderBuffer>> free;
    uint64_t maximum = 0;
    std::shared_ptr<platform::DispatchQueue> queue;
  };

  ZVRendererStateManagerOld() = default;
  Pool& pool(bool stitch) { return stitch ? stitchPool_ : renderPool_; }
  const Pool& pool(bool stitch) const { return stitch ? stitchPool_ : renderPool_; }
  size_t count(bool stitch, bool inFlight) const;
  // Reconfigures with the current snapshot's stitch level, sizes and output projection.
  void updateKeepingLevelSizesAndProjection(bool fullScreen, const platform::Value& options);
  std::shared_ptr<ZVRendererStateOld> makeSnapshot() const;
  void setCurrentState(std::shared_ptr<ZVRendererStateOld> state);
  std::shared_ptr<ZVSphericalMaskGeneratorOld> makeMaskGenerator() const;
  std::shared_ptr<ZVRendererIQState> makeIQState() const;
  // Tells the frame source that the renderer can't stitch (a mask that failed).
  void reportFailure(const platform::ErrorPtr& error) const;

  uint64_t maxRenderBuffersInFlight_ = kZVRendererMaxRenderBuffersInFlight;
  uint64_t maxStitchBuffersInFlight_ = kZVRendererMaxStitchBuffersInFlight;
  std::shared_ptr<ZVRendererMetalState> metalState_;
  std::shared_ptr<ZVTextureManager> textureManager_;
  std::shared_ptr<ZVRendererKernels> kernels_;
  std::shared_ptr<ZVRendererIQTextures> IQLutTextures_;
  std::shared_ptr<ZVRendererProviders> providers_;
  int64_t inputProjection_ = 1;
  bool mediaNeedsToBeStitched_ = true;
  platform::Value eacOverlapScales_;
  std::shared_ptr<ZVWarpSerializer> writingWarpSerializer_;
  std::shared_ptr<ZVNadirSerializer> writingNadirSerializer_;
  platform::media::PixelBufferPtr initialFrame_;
  uint64_t currentPunchAspectRatio_ = 0;
  platform::Size currentPunchRangeValues_;
  Pool renderPool_;
  Pool stitchPool_;

  // What reconfiguration replaces and the completions and requests read.
  mutable std::mutex mutex_;
  std::shared_ptr<ZVRendererIQState> IQState_;
  std::shared_ptr<ZVSphericalWorkingTextureState> workingTextureState_;
  std::shared_ptr<const ZVRendererStitchSettings> stitchSettings_;
  std::shared_ptr<ZVSphericalMaskGeneratorOld> maskGenerator_;
  std::shared_ptr<ZVRendererStateOld> currentState_;
  ZVIQSliderValues sliders_;
  ZVRendererStateOld::PipelineStates pipelines_;
  std::shared_ptr<ZVRenderTexture> readyToPresentStitchedTexture_;
  std::filesystem::path debugOutputDirectory_;
};
