#pragma once
// Everything one renderer owns besides its facade: the GPU state and texture pool, its own copies
// of the input bundle and settings, the destination, the options state and kernel set, the
// image-quality state with its four sliders, the working-texture state, the two render textures
// through which a stitched frame reaches the final render, the lazily built render pipeline states
// of every full-screen pass, and the two pools of pipelines (one stitch, three render) that bound
// the work on the GPU: a request beyond them fails at once instead of waiting.
// Threads: each pool's lists only inside that pool's serial queue; the pipeline states behind one
// mutex (a first build from two threads makes one state); the updates run on the client's thread,
// and the plain fields they replace are read by passes on other threads whole, through atomics or
// the state mutex.
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererDestination.h"
#include "OmniraKit/Renderer/ZVRendererIQState.h"
#include "OmniraKit/Renderer/ZVRendererIQTextures.h"
#include "OmniraKit/Renderer/ZVRendererInputBundle.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "OmniraKit/Renderer/ZVRendererOptionsState.h"
#include "OmniraKit/Renderer/ZVRendererSettings.h"
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/RenderPipelineDescriptor.h"

class ZVRendererPipeline;
class ZVRendererPunch;

// What a pipeline does: stitch a source frame, stitch and render it, or render the last one again.
enum ZVRendererPipelineType : int64_t {
  ZVRendererPipelineTypeStitchOnly = 0,
  ZVRendererPipelineTypeStitchAndRender = 1,
  ZVRendererPipelineTypeRenderOnly = 2,
};

inline constexpr std::string_view kZVRendererStateManagerErrorDomain = "ZVRendererStateManager";

// The pools' limits, shared by every renderer: three buffers rendering, one stitching.
inline constexpr uint64_t kZVRendererMaxRenderBuffersInFlight = 3;
inline constexpr uint64_t kZVRendererMaxStitchBuffersInFlight = 1;

// The render pipeline states, in catalogue order: the getter name and its slot.
#define ZV_RENDERER_PIPELINE_STATES(X)        \
  X(sphericalRender)                          \
  X(sphericalMotionBlurRender)                \
  X(normalRender)                             \
  X(normalYCbCrToRGB)                         \
  X(eacYCbCrToCube)                           \
  X(eacRgbToCube)                             \
  X(eacDualTrackYCbCrToCube)                  \
  X(eacDualTrackRgbToCube)                    \
  X(eacOverlapYCbCrToCube)                    \
  X(eacOverlapRgbToCube)                      \
  X(gaussian3x3Cube)                          \
  X(gaussian5x5Cube)                          \
  X(gaussian5x5HalfCube)                      \
  X(laplacianCubeFirstLevel)                  \
  X(laplacianCube)                            \
  X(nadirCubeMapCorrection)                   \
  X(stabilization)                            \
  X(ersStabilization)                         \
  X(erpYCbCrToCube)                           \
  X(erpRGBToCube)                             \
  X(sideBySideFisheyeYCbCrToCube)             \
  X(sideBySideFisheyeRGBToCube)               \
  X(fisheyeYCbCrToCube)                       \
  X(fisheyeRGBToCube)                         \
  X(IQ8FisheyeToCubeGTM)                      \
  X(IQ8FisheyeToCubeGTMWarp)                  \
  X(IQ8FisheyeToCube)                         \
  X(IQ8FisheyeToCubeWarp)                     \
  X(sharpenRGB2Luma)                          \
  X(sharpenEdge)                              \
  X(sharpenDilate)                            \
  X(sharpenCombine)

class ZVRendererFisheyeCalibration;
class ZVSphericalMaskGenerator;

class ZVRendererStateManager : public std::enable_shared_from_this<ZVRendererStateManager> {
 public:
  enum Pipeline : size_t {
#define ZV_PIPELINE_ENUM(name) k_##name,
    ZV_RENDERER_PIPELINE_STATES(ZV_PIPELINE_ENUM)
#undef ZV_PIPELINE_ENUM
        kPipelineCount
  };

  // The renderer's whole state, in the documented order; none when the device is a low-GPU one.
  // The frame source stays the caller's.
  static std::shared_ptr<ZVRendererStateManager> initWithMetalDevice(platform::gpu::DevicePtr device,
                                                                     const ZVRendererInputBundle& inputBundle,
                                                                     const ZVRendererSettings& settings,
                                                                     std::shared_ptr<ZVRendererDestination> destination);
  // The steps' view alone, over a given GPU state and texture pool (step and kernel tests).
  static std::shared_ptr<ZVRendererStateManager> create(std::shared_ptr<ZVRendererMetalState> metalState,
                                                        std::shared_ptr<ZVTextureManager> textureManager,
                                                        std::shared_ptr<ZVRendererInputBundle> inputBundle,
                                                        std::shared_ptr<ZVRendererDestination> destination);

  // Pools. The punch goes to pipelines of types 1 and 2. Errors: code 1 "No renderPipeline but no
  // error given.", 2 "Objects needed for render pipeline not present.", 3 "Objects needed for
  // render buffers not present." (none free and the pool full).
  std::shared_ptr<ZVRendererPipeline> getRendererPipelineOfType(int64_t type, const ZVRendererPunch* punch,
                                                                platform::ErrorPtr* error);
  std::shared_ptr<ZVRendererPipeline> getRendererPipelineOfType(int64_t type, platform::ErrorPtr* error);
  // Back to the front of its free list; an error from a pipeline that stitches makes the next
  // tick stitch again.
  void freeRendererPipeline(const std::shared_ptr<ZVRendererPipeline>& pipeline, const platform::ErrorPtr& error);
  size_t inFlightRenderBufferCount() const;
  size_t freeRenderBufferCount() const;
  size_t inFlightStitchBufferCount() const;
  size_t freeStitchBufferCount() const;
  std::vector<std::shared_ptr<ZVRendererPipeline>> freeRenderBuffers() const;
  uint64_t maxRenderBuffersInFlight() const { return maxRenderBuffersInFlight_; }
  uint64_t maxStitchBuffersInFlight() const { return maxStitchBuffersInFlight_; }

  // Updates; see the wrappers' callers in the facade.
  void updateOptions(const platform::Value& options);
  void updateFullScreen(bool fullScreen);
  void updateRendererSettings(const ZVRendererSettings* settings);
  void updateWithStitchLevel(uint64_t stitchLevel, platform::Size workingTextureSize, platform::Size punchTextureSize,
                             uint64_t outputProjection, bool fullScreen, const platform::Value& options);
  // Drops the three output states (rebuilt for the current projection) and forces a stitch.
  void updatePipelineState();

  // Render textures: the stitched frame just encoded, and the last one the GPU finished.
  std::shared_ptr<ZVRenderTexture> prepareRenderTextureForInputTexture(const ZVTexturePtr& texture);
  void markRenderTextureAsReady(const std::shared_ptr<ZVRenderTexture>& renderTexture);
  std::shared_ptr<ZVRenderTexture> inProcessRenderTexture() const;
  std::shared_ptr<ZVRenderTexture> readyToPresentRenderTexture() const;

  bool inputProjectionEqualTo(int64_t projection) const;
  std::shared_ptr<ZVWarpSerializer> warpSerializer() const;
  std::shared_ptr<ZVNadirSerializer> nadirSerializer() const;
  // Debug output: makes the folder "DebugOutput_" + `now` as local "MM-dd-yyyy_HH:mm:ss" (with
  // any missing parents) in the user's Documents and remembers it as debugOutputDirectory, even
  // when making it failed; the error or none. Nothing in the renderer calls it, and there are no
  // debug images to write.
  platform::ErrorPtr createNewDebugDirectory(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());
  const std::filesystem::path& debugOutputDirectory() const { return debugOutputDirectory_; }
  void outputDebugImages() {}
  // The webcam's edge effect: the final render passes the punch view through the Sobel filter on
  // its way to the destination. Off unless the webcam renderer switches it on.
  bool sobelEffect() const { return sobelEffect_; }
  void setSobelEffect(bool enabled) { sobelEffect_ = enabled; }
  bool isFirstProcess() const { return firstProcess_; }
  void setFirstProcess(bool value) { firstProcess_ = value; }
  void processTexturesStarted() { firstProcess_ = false; }

  ZVIQSliderValues sliderValues() const;
  const std::shared_ptr<ZVRendererKernels>& kernels() const { return kernels_; }
  const std::shared_ptr<ZVRendererMetalState>& metalState() const { return metalState_; }
  const std::shared_ptr<ZVTextureManager>& textureManager() const { return textureManager_; }
  const std::shared_ptr<ZVRendererInputBundle>& inputBundle() const { return inputBundle_; }
  const std::shared_ptr<ZVRendererDestination>& destination() const { return destination_; }
  const std::shared_ptr<ZVRendererOptionsState>& optionsState() const { return optionsState_; }
  const std::shared_ptr<ZVRendererIQTextures>& IQLutTextures() const { return IQLutTextures_; }
  // The tables the next image-quality state is made with (a renderer makes its own when set up).
  void setIQLutTextures(std::shared_ptr<ZVRendererIQTextures> textures) { IQLutTextures_ = std::move(textures); }
  std::shared_ptr<ZVRendererIQState> IQState() const;
  std::shared_ptr<ZVSphericalWorkingTextureState> textureState() const;
  ZVRendererSettings settings() const;
  // The lens calibration buffers, made on first use from the input's geometry calibration; none
  // (asked again next time) without a provider or device, or for a provider of version 0.
  std::shared_ptr<ZVRendererFisheyeCalibration> fisheyeCalibration();
  // The stitch mask, made on first use in the options' blend mode, and made anew when that mode
  // has changed since (a mask-only mask lacks the levels a multiband blend reads) or after the
  // working or punch size changed.
  std::shared_ptr<ZVSphericalMaskGenerator> maskGenerator();
  const platform::gpu::BufferPtr& nadirFixBuffer() const { return nadirFixBuffer_; }
  void setNadirFixBuffer(platform::gpu::BufferPtr buffer) { nadirFixBuffer_ = std::move(buffer); }

  // The final render's memory of the last punch aspect code and its range values.
  uint64_t currentPunchAspectRatio() const { return currentPunchAspectRatio_; }
  void setCurrentPunchAspectRatio(uint64_t v) { currentPunchAspectRatio_ = v; }
  platform::Size currentPunchRangeValues() const;
  void setCurrentPunchRangeValues(platform::Size v);

  // The vertex layout every full-screen pass shares: position and texture coordinate, two floats
  // each, 16 bytes a vertex, as the GPU state's quads hold them.
  static platform::gpu::VertexDescriptor vertexDescriptor();
  platform::gpu::FunctionPtr vertexProgram();
  // The 4 × 4 video-range Y'CbCr to RGB matrix, column by column, 64 bytes.
  platform::gpu::BufferPtr yuvToRgbColorConversionBuffer();

  platform::gpu::RenderPipelineStatePtr pipelineState(Pipeline which);
  // One pipeline state of the catalogue built on a GPU state: an output state for the given output
  // projection (none above 2), every other one as its row says. None, logged, when it can't be
  // built. Every renderer builds its states here.
  static platform::gpu::RenderPipelineStatePtr newPipelineState(const ZVRendererMetalState& metalState, Pipeline which,
                                                                uint64_t outputProjection);
  // A new 64-byte buffer holding the Y'CbCr to RGB matrix above; none without a device.
  static platform::gpu::BufferPtr newYuvToRgbColorConversionBuffer(const platform::gpu::DevicePtr& device);
  // The four sliders of an options dictionary, 128 for a missing key, each held to one byte.
  static ZVIQSliderValues sliderValuesFromOptions(const platform::Value& options);
  void setPipelineState(Pipeline which, platform::gpu::RenderPipelineStatePtr state);
#define ZV_PIPELINE_GETTER(name) \
  platform::gpu::RenderPipelineStatePtr name##PipelineState() { return pipelineState(k_##name); }
  ZV_RENDERER_PIPELINE_STATES(ZV_PIPELINE_GETTER)
#undef ZV_PIPELINE_GETTER

 private:
  std::filesystem::path debugOutputDirectory_;
  struct Pool {
    std::vector<std::shared_ptr<ZVRendererPipeline>> inFlight;
    std::vector<std::shared_ptr<ZVRendererPipeline>> free;
    uint64_t maximum = 0;
    std::shared_ptr<platform::DispatchQueue> queue;
  };

  ZVRendererStateManager() = default;
  Pool& poolOfType(int64_t type) { return type > 1 ? renderPool_ : stitchPool_; }
  const Pool& poolOfType(int64_t type) const { return type > 1 ? renderPool_ : stitchPool_; }
  std::shared_ptr<ZVRendererIQState> makeIQState() const;
  void readSliders(const platform::Value& options, ZVIQSliderValues& sliders) const;

  std::shared_ptr<ZVRendererKernels> kernels_;
  std::shared_ptr<ZVRendererMetalState> metalState_;
  std::shared_ptr<ZVTextureManager> textureManager_;
  std::shared_ptr<ZVRendererInputBundle> inputBundle_;
  std::shared_ptr<ZVRendererDestination> destination_;
  std::shared_ptr<ZVRendererOptionsState> optionsState_;
  std::shared_ptr<ZVRendererIQTextures> IQLutTextures_;
  platform::gpu::BufferPtr nadirFixBuffer_;
  std::atomic<bool> firstProcess_{true};
  std::atomic<bool> sobelEffect_{false};
  std::atomic<uint64_t> currentPunchAspectRatio_{0};
  uint64_t maxRenderBuffersInFlight_ = kZVRendererMaxRenderBuffersInFlight;
  uint64_t maxStitchBuffersInFlight_ = kZVRendererMaxStitchBuffersInFlight;
  Pool renderPool_;
  Pool stitchPool_;

  // Replaced whole by updates, read by passes: behind stateMutex_.
  mutable std::mutex stateMutex_;
  ZVRendererSettings settings_;
  ZVIQSliderValues sliders_;
  std::shared_ptr<ZVRendererIQState> IQState_;
  std::shared_ptr<ZVSphericalWorkingTextureState> textureState_;
  std::shared_ptr<ZVRenderTexture> inProcessRenderTexture_;
  std::shared_ptr<ZVRenderTexture> readyToPresentRenderTexture_;
  platform::Size currentPunchRangeValues_;
  std::shared_ptr<ZVRendererFisheyeCalibration> fisheyeCalibration_;
  std::shared_ptr<ZVSphericalMaskGenerator> maskGenerator_;

  std::mutex pipelineMutex_;
  std::array<platform::gpu::RenderPipelineStatePtr, kPipelineCount> pipelines_;
  platform::gpu::FunctionPtr vertexProgram_;
  platform::gpu::BufferPtr yuvToRgbColorConversionBuffer_;
};
