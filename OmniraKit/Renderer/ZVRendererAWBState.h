#pragma once
// The renderer's automatic white balance: takes the 45 × 30 window statistics the GPU gathered
// from the stitched statistics image, hands the library's AWB wrapper both lenses' shooting
// records and the two white-balance sliders, runs the engine, and turns its fixed-point results
// into the 80-byte float block the post-stitch shaders read (gains, colour matrix, threshold).
//
// Threads: made on the render thread; updateAWBWithStatsBuffer() runs on the serial queue that
// receives the GPU's shared-event notification, so two updates never overlap. The render thread
// reads colorTemperature() (an atomic copy) while an update may be in flight; everything else is
// touched by one thread at a time, as the stitch pipeline keeps one frame in flight.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "ZelvoIQ_QMR/research/libs/c/headers/common/blockutils/blockutils.h"
#include "ZelvoIQ_QMR/research/libs/c/sources/libawb/awb.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/AWBWrapper.h"
#include "platform/gpu/Buffer.h"
#include "platform/ui/Geometry.h"

// The block the post-stitch shaders read, byte for byte.
struct ZVAWBAndColorCorrection {
  float rgbScales[4];     // red gain, 1, blue gain, 0
  float colorMatrix[12];  // three columns of four; the fourth of each is padding
  float thresh;
  float padding[3];
};
static_assert(sizeof(ZVAWBAndColorCorrection) == 80);
static_assert(offsetof(ZVAWBAndColorCorrection, colorMatrix) == 16);
static_assert(offsetof(ZVAWBAndColorCorrection, thresh) == 64);

// The 16 bytes the statistics-thumbnail kernel reads.
struct ZVAWBThumbData {
  uint32_t nPixPerWinX;
  uint32_t nPixPerWinY;
  uint32_t nPixPerWin;
  float normalisation;
};
static_assert(sizeof(ZVAWBThumbData) == 16);

class ZVRendererAWBState {
 public:
  static constexpr uint32_t kWindowsAcross = 45;
  static constexpr uint32_t kWindowsDown = 30;
  // The statistics thumbnail: 30 rows of 45 texels of four 16-bit channels, no padding.
  static constexpr size_t kStatsBufferLength = kWindowsAcross * kWindowsDown * 4 * sizeof(uint16_t);
  // The thumbnail kernel's normalisation (bit pattern 0x3F6580E5).
  static constexpr float kThumbNormalisation = 0.896498f;
  // What the threshold is when the smaller gain leaves no headroom: 65535/65536.
  static constexpr float kFullThreshold = 65535.0f / 65536.0f;

  static std::shared_ptr<ZVRendererAWBState> initWithMetalState(std::shared_ptr<ZVRendererMetalState> metalState,
                                                                platform::Size eacTextureSize,
                                                                uint16_t colorTempSliderValue,
                                                                uint16_t tintSliderValue);
  ZVRendererAWBState(const ZVRendererAWBState&) = delete;
  ZVRendererAWBState& operator=(const ZVRendererAWBState&) = delete;

  // A fresh wrapper, the block back to the identity record (unit gains, identity matrix, full
  // threshold) and a new thumbnail-data buffer.
  void setupAWBParams();
  // Gives the parameters an AWB buffer made from the current block when they have none.
  void createAWBParamsBufferForPostStitchParams(const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);
  // De-interleaves the statistics (a buffer without contents, or too short, keeps the last
  // statistics), resets the engine when asked, runs white balance and writes the block.
  void updateAWBWithStatsBuffer(const platform::gpu::BufferPtr& statsBuffer, const vrqpreInputParams& frontParams,
                                const vrqpreInputParams& backParams,
                                const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams, bool needsReset);
  // The wrapper's results into the block, and the block into the parameters' AWB buffer.
  // Nothing at all without parameters.
  void updateAWBScalesAndColorCorrectionMatrixWithPostStitchParams(
      const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);
  std::string awbStatsString() const;
  platform::Size awbTextureSize() const { return eacTextureSize_; }

  // The block's threshold for the smaller of the two gains (256 = 1.0).
  static float thresholdForSmallerGain(uint16_t smallerGain);
  // Row y of the interleaved thumbnail into the four planes.
  static void deinterleaveStatsRow(const uint16_t* interleaved, uint32_t row, awb::stats& stats);

  // The wrapper's colour temperature after the last white balance, safe to read from any thread.
  uint16_t colorTemperature() const { return colorTemperature_.load(std::memory_order_acquire); }

  bool isFirstRender() const { return isFirstRender_; }
  void setIsFirstRender(bool v) { isFirstRender_ = v; }
  uint16_t nPixPerWinX() const { return nPixPerWinX_; }
  void setNPixPerWinX(uint16_t v) { nPixPerWinX_ = v; }
  uint16_t nPixPerWinY() const { return nPixPerWinY_; }
  void setNPixPerWinY(uint16_t v) { nPixPerWinY_ = v; }
  uint16_t colorTempSliderValue() const { return colorTempSliderValue_; }
  void setColorTempSliderValue(uint16_t v) { colorTempSliderValue_ = v; }
  uint16_t tintSliderValue() const { return tintSliderValue_; }
  void setTintSliderValue(uint16_t v) { tintSliderValue_ = v; }
  const std::shared_ptr<AWBWrapper>& awbWrapper() const { return awbWrapper_; }
  void setAwbWrapper(std::shared_ptr<AWBWrapper> w);
  const platform::gpu::BufferPtr& awbThumbDataBuffer() const { return awbThumbDataBuffer_; }
  void setAwbThumbDataBuffer(platform::gpu::BufferPtr b) { awbThumbDataBuffer_ = std::move(b); }
  const std::shared_ptr<ZVRendererMetalState>& metalState() const { return metalState_; }
  void setMetalState(std::shared_ptr<ZVRendererMetalState> s) { metalState_ = std::move(s); }
  platform::Size eacTextureSize() const { return eacTextureSize_; }
  void setEacTextureSize(platform::Size s) { eacTextureSize_ = s; }
  ZVAWBAndColorCorrection awbAndColorCorrection() const { return awbAndColorCorrection_; }
  void setAwbAndColorCorrection(const ZVAWBAndColorCorrection& b) { awbAndColorCorrection_ = b; }
  awb::stats awbStats() const { return *awbStats_; }
  void setAwbStats(const awb::stats& s) { *awbStats_ = s; }

 private:
  ZVRendererAWBState(std::shared_ptr<ZVRendererMetalState> metalState, platform::Size size)
      : metalState_(std::move(metalState)), eacTextureSize_(size) {}
  platform::gpu::BufferPtr newBuffer(const void* bytes, size_t length) const;
  platform::gpu::BufferPtr awbParamsBufferOf(ZVNewIQPostStitchParams& postStitchParams) const;

  bool isFirstRender_ = true;
  uint16_t nPixPerWinX_ = 0;
  uint16_t nPixPerWinY_ = 0;
  uint16_t colorTempSliderValue_ = 0;
  uint16_t tintSliderValue_ = 0;
  std::shared_ptr<AWBWrapper> awbWrapper_;
  platform::gpu::BufferPtr awbThumbDataBuffer_;
  std::shared_ptr<ZVRendererMetalState> metalState_;
  platform::Size eacTextureSize_;
  ZVAWBAndColorCorrection awbAndColorCorrection_{};
  std::unique_ptr<awb::stats> awbStats_ = std::make_unique<awb::stats>();  // 10800 bytes, zero at first
  std::atomic<uint16_t> colorTemperature_{0};
};
