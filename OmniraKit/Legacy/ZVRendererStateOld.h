#pragma once
// The snapshot an older renderer's render buffers work from: the renderer's collaborators, its 31
// pipeline states, its stitch settings, the buffers that depend only on the lens calibration (the
// colour conversion matrix and one calibration record per lens) and the per-snapshot flags. The
// state manager makes a new one whenever it is reconfigured; a buffer keeps the one it was handed
// for its frame. The collaborators and pipeline states are fixed at creation. The flags and the
// nadir offsets buffer are read and written from the requesting, stitch and GPU completion threads,
// the calibration buffers replaced by changeGeoCalMode() while passes may read them: atomics and a
// mutex.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "OmniraKit/Legacy/ZVRendererProviders.h"
#include "OmniraKit/Legacy/ZVRendererStitchSettings.h"
#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"
#include "OmniraKit/Renderer/ZVRendererIQState.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "OmniraKit/Renderer/ZVSphericalWorkingTextureState.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/RenderPipelineState.h"
#include "platform/gpu/Texture.h"

class ZVSphericalMaskGeneratorOld;

// The older renderer's pipeline states in declaration order, each with the newer catalogue's slot
// it is built from; `oldSharpen` has none and stays empty.
#define ZV_RENDERER_OLD_PIPELINE_STATES(X)           \
  X(render, sphericalRender)                         \
  X(motionBlurRender, sphericalMotionBlurRender)     \
  X(eacYCbCrToCube, eacYCbCrToCube)                  \
  X(eacRgbToCube, eacRgbToCube)                      \
  X(eacDualTrackYCbCrToCube, eacDualTrackYCbCrToCube) \
  X(eacDualTrackRgbToCube, eacDualTrackRgbToCube)    \
  X(eacOverlapYCbCrToCube, eacOverlapYCbCrToCube)    \
  X(eacOverlapRgbToCube, eacOverlapRgbToCube)        \
  X(gaussian3x3Cube, gaussian3x3Cube)                \
  X(gaussian5x5Cube, gaussian5x5Cube)                \
  X(gaussian5x5HalfCube, gaussian5x5HalfCube)        \
  X(laplacianCubeFirstLevel, laplacianCubeFirstLevel) \
  X(laplacianCube, laplacianCube)                    \
  X(nadirCubeMapCorrection, nadirCubeMapCorrection)  \
  X(stabilization, stabilization)                    \
  X(ersStabilization, ersStabilization)              \
  X(erpYCbCrToCube, erpYCbCrToCube)                  \
  X(erpRGBToCube, erpRGBToCube)                      \
  X(sideBySideFisheyeYCbCrToCube, sideBySideFisheyeYCbCrToCube) \
  X(sideBySideFisheyeRGBToCube, sideBySideFisheyeRGBToCube) \
  X(fisheyeYCbCrToCube, fisheyeYCbCrToCube)          \
  X(fisheyeRGBToCube, fisheyeRGBToCube)              \
  X(IQ8FisheyeToCubeGTM, IQ8FisheyeToCubeGTM)        \
  X(IQ8FisheyeToCubeGTMWarp, IQ8FisheyeToCubeGTMWarp) \
  X(IQ8FisheyeToCube, IQ8FisheyeToCube)              \
  X(IQ8FisheyeToCubeWarp, IQ8FisheyeToCubeWarp)      \
  X(oldSharpen, none)                                \
  X(sharpenRGB2Luma, sharpenRGB2Luma)                \
  X(sharpenEdge, sharpenEdge)                        \
  X(sharpenDilate, sharpenDilate)                    \
  X(sharpenCombine, sharpenCombine)

class ZVRendererStateOld {
 public:
  enum Pipeline : size_t {
#define ZV_OLD_PIPELINE_ENUM(name, newer) kOld_##name,
    ZV_RENDERER_OLD_PIPELINE_STATES(ZV_OLD_PIPELINE_ENUM)
#undef ZV_OLD_PIPELINE_ENUM
        kPipelineCount
  };
  using PipelineStates = std::array<platform::gpu::RenderPipelineStatePtr, kPipelineCount>;

  // Stores everything unchanged (any may be null), with the first-process flag set and the debug
  // flags clear, then makes the colour conversion and calibration buffers.
  ZVRendererStateOld(std::shared_ptr<ZVSphericalWorkingTextureState> textureState,
                     std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVRendererKernels> kernels,
                     std::shared_ptr<ZVRendererProviders> providers, std::shared_ptr<ZVTextureManager> textureManager,
                     std::shared_ptr<ZVSphericalMaskGeneratorOld> maskGenerator,
                     std::shared_ptr<ZVRendererIQState> IQState,
                     std::shared_ptr<const ZVRendererStitchSettings> stitchSettings, PipelineStates pipelineStates);
  ZVRendererStateOld(const ZVRendererStateOld&) = delete;
  ZVRendererStateOld& operator=(const ZVRendererStateOld&) = delete;

  void setupColorConversionBuffer();
  // Byte copies of both lens records of the calibration (104 bytes each for version 1, 68 for
  // version 2) and the back lens's pose shift; any other version, or no calibration, changes
  // nothing.
  void setupStitchingCalibrationBuffers();
  // Refits the version 1 records to recording mode 0 to 11 and makes new 104-byte buffers of them.
  // Refused (false, nothing changed) for a calibration of another version, whose records are not
  // version 1 ones, and for a mode outside 0 to 11; with an answer of the calibration that is not
  // four numbers the shifts are taken but the buffers stay.
  bool changeGeoCalMode(uint64_t mode);

  bool isFirstProcess() const { return firstProcess_.load(); }
  void processTexturesStarted() { firstProcess_.store(false); }
  void setFirstProcess(bool v) { firstProcess_.store(v); }
  bool useDebugOutput() const { return useDebugOutput_.load(); }
  void setUseDebugOutput(bool v) { useDebugOutput_.store(v); }
  bool dumpStitchOutput() const { return dumpStitchOutput_.load(); }
  void setDumpStitchOutput(bool v) { dumpStitchOutput_.store(v); }
  bool dumpRenderOutput() const { return dumpRenderOutput_.load(); }
  void setDumpRenderOutput(bool v) { dumpRenderOutput_.store(v); }
  // Test-and-clear of a one-shot dump request: whether it was set.
  bool takeDumpStitchOutput() { return dumpStitchOutput_.exchange(false); }
  bool takeDumpRenderOutput() { return dumpRenderOutput_.exchange(false); }
  bool textureSet() const { return textureSet_.load(); }
  void setTextureSet(bool v) { textureSet_.store(v); }

  float m_Xshift() const { return xShift_; }
  float m_Yshift() const { return yShift_; }
  float m_Zshift() const { return zShift_; }

  const std::shared_ptr<ZVRendererMetalState>& metalState() const { return metalState_; }
  const std::shared_ptr<ZVRendererKernels>& kernels() const { return kernels_; }
  const std::shared_ptr<ZVRendererProviders>& providers() const { return providers_; }
  const std::shared_ptr<ZVTextureManager>& textureManager() const { return textureManager_; }
  const std::shared_ptr<ZVSphericalMaskGeneratorOld>& maskGenerator() const { return maskGenerator_; }
  const std::shared_ptr<ZVSphericalWorkingTextureState>& textureState() const { return textureState_; }
  const std::shared_ptr<ZVRendererIQState>& IQState() const { return IQState_; }
  const std::shared_ptr<const ZVRendererStitchSettings>& stitchSettings() const { return stitchSettings_; }

  const PipelineStates& pipelineStates() const { return pipelineStates_; }
  const platform::gpu::RenderPipelineStatePtr& pipelineState(Pipeline which) const { return pipelineStates_[which]; }
#define ZV_OLD_PIPELINE_GETTER(name, newer)                                  \
  const platform::gpu::RenderPipelineStatePtr& name##PipelineState() const { \
    return pipelineStates_[kOld_##name];                                      \
  }
  ZV_RENDERER_OLD_PIPELINE_STATES(ZV_OLD_PIPELINE_GETTER)
#undef ZV_OLD_PIPELINE_GETTER

  const platform::gpu::BufferPtr& colorConversionBuffer() const { return colorConversionBuffer_; }
  platform::gpu::BufferPtr frontCalibrationDataBuffer() const;
  platform::gpu::BufferPtr backCalibrationDataBuffer() const;
  platform::gpu::BufferPtr nadirFixBuffer() const;
  void setNadirFixBuffer(platform::gpu::BufferPtr buffer);
  // The texture is not kept: it has its own setter.
  void setNadirFixBuffer(platform::gpu::BufferPtr buffer, const platform::gpu::TexturePtr& texture);
  platform::gpu::TexturePtr nadirFixTexture() const;
  void setNadirFixTexture(platform::gpu::TexturePtr texture);

 private:
  void takeShifts(float x, float y, float z);

  std::atomic<bool> useDebugOutput_{false};
  std::atomic<bool> dumpStitchOutput_{false};
  std::atomic<bool> dumpRenderOutput_{false};
  std::atomic<bool> textureSet_{false};
  std::atomic<bool> firstProcess_{true};
  float xShift_ = 0, yShift_ = 0, zShift_ = 0;
  std::shared_ptr<ZVRendererMetalState> metalState_;
  std::shared_ptr<ZVRendererKernels> kernels_;
  std::shared_ptr<ZVRendererProviders> providers_;
  std::shared_ptr<ZVTextureManager> textureManager_;
  std::shared_ptr<ZVSphericalMaskGeneratorOld> maskGenerator_;
  std::shared_ptr<ZVSphericalWorkingTextureState> textureState_;
  std::shared_ptr<ZVRendererIQState> IQState_;
  std::shared_ptr<const ZVRendererStitchSettings> stitchSettings_;
  PipelineStates pipelineStates_;
  platform::gpu::BufferPtr colorConversionBuffer_;

  // The calibration buffers and the nadir offsets: replaced on one thread, read on others.
  mutable std::mutex mutex_;
  std::shared_ptr<ZVRendererFisheyeCalibration> calibration_;
  platform::gpu::BufferPtr nadirFixBuffer_;
  platform::gpu::TexturePtr nadirFixTexture_;
};
