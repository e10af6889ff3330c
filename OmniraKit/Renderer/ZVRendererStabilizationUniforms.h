#pragma once
// The three buffers a stitch pass's stabilization reads, and how they are filled: the 4×4
// stabilization matrix, the 16-byte rolling-shutter (ERS) block and the frame's ERS quaternion
// record. The matrix and ERS buffers are made once and rewritten in place each frame; the
// quaternion buffer is new for every frame that has ERS data and absent otherwise. Used from the
// stitch pipeline's thread while it encodes a frame.

#include <cstdint>
#include <memory>
#include <optional>

#include "OmniraKit/AssetProviders/SideFiles/ZVERSStabilizationParser.h"
#include "OmniraKit/Renderer/ZVRendererOptionsState.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/SIMD.h"

// The ERS block as the shaders read it.
struct ZVERSUniform {
  // Half of each lens's exposure as a fraction of the frame period.
  float frontExposureShift = 0;
  float backExposureShift = 0;
  // 1 when stabilization is on.
  int32_t ersEnabled = 0;
  // The readout ratio when on, else 0.
  float ersRatio = 0;
};
static_assert(sizeof(ZVERSUniform) == 16);

class ZVRendererStabilizationUniforms {
 public:
  // The frame rate the exposure shifts are worked out for, whatever the source's own.
  static constexpr float kERSFrameRate = 30000.0f / 1001.0f;
  static constexpr size_t kCumulativeQuatsBytes = ZVERSStabilizationParser::kValuesPerFrame * sizeof(float);

  explicit ZVRendererStabilizationUniforms(platform::gpu::DevicePtr device) : device_(std::move(device)) {}

  const platform::gpu::BufferPtr& stabilizationBuffer() const { return stabilizationBuffer_; }
  const platform::gpu::BufferPtr& workingERSUniformsBuffer() const { return workingERSUniformsBuffer_; }
  const platform::gpu::BufferPtr& cumulativeQuatsBuffer() const { return cumulativeQuatsBuffer_; }
  // The matrix the equirectangular RGB start draws with, in a buffer of its own: the passes of one
  // command buffer read their buffers when the GPU runs them, so a start sharing the cube
  // stabilization's buffer would be turned by the matrix written last, and then turned again.
  const platform::gpu::BufferPtr& startStabilizationBuffer() const { return startStabilizationBuffer_; }
  void setStartStabilizationMatrix(const platform::simd_float4x4& matrix);

  // Makes the 64-byte buffer ("StabilizationUniformBuffer") the first time and copies the matrix in.
  void setStabilizationMatrix(const platform::simd_float4x4& matrix);
  // The frame's ERS record, or no buffer without an index, a parser, or a parser with no frames.
  void fillCumulativeQuatsForIndex(std::optional<int64_t> index, const ZVERSStabilizationParser* parser);
  // The ERS block for this frame: zeros with stabilization off, else the two lenses' shifts (zero
  // exposure without image parameters), enabled, and the readout ratio.
  void updateERSUniformsWithImageParams(const ZVSphericalImageParams* imageParams,
                                        const ZVRendererOptionsState& optionsState);
  void updateERSUniformsWithImageParams(const ZVSphericalImageParams* imageParams, bool useStabilization);
  void updateWorkingERSUniformWithERSUniform(const ZVERSUniform& uniform);
  // A new frame: its ERS block is not yet written.
  void beginFrame() { ersWrittenForFrame_ = false; }
  bool ersWrittenForFrame() const { return ersWrittenForFrame_; }
  // The block of a frame that no start wrote one for (paths without image parameters).
  void ensureERSUniformsForFrame(const ZVRendererOptionsState& optionsState) {
    if (!ersWrittenForFrame_) updateERSUniformsWithImageParams(nullptr, optionsState);
  }

  // Half the exposure (milliseconds in unsigned 16.16) as a fraction of the frame period.
  static float computeErsExposureShiftForExposureTime(uint32_t exposureTime, float fps);
  static double getMaxExposureTimeMsForFPS(double fps) { return 1000.0 / fps; }
  static double getERSRatio() { return 0.9615; }
  static double getfFrameReadoutMicroSecondWithFPS(double fps) { return getERSRatio() * (1000000.0 / fps); }

 private:
  platform::gpu::DevicePtr device_;
  platform::gpu::BufferPtr stabilizationBuffer_;
  platform::gpu::BufferPtr workingERSUniformsBuffer_;
  platform::gpu::BufferPtr cumulativeQuatsBuffer_;
  platform::gpu::BufferPtr startStabilizationBuffer_;
  bool ersWrittenForFrame_ = false;
};
