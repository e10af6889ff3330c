#pragma once
// The per-frame image-quality work of a renderer state that runs on the CPU between GPU passes:
// the white-balance state, the choice of the two 3-D colour LUTs the post-stitch shaders blend for
// the colour temperature white balance found, and the media time of the last full analysis. It
// also owns the tone-mapping and sharpening states, which their own classes drive.
//
// Threads: the render thread makes it and chooses the LUTs; the white-balance update runs on the
// shared event's listener queue (see ZVRendererAWBState), and the LUT choice reads only the
// atomic copy of its colour temperature.

#include <cstdint>
#include <memory>

#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVRendererAWBState.h"
#include "OmniraKit/Renderer/ZVRendererIQTextures.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "OmniraKit/Renderer/ZVTexture.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/Buffer.h"
#include "platform/ui/Geometry.h"

class ZVRendererGTMState;
class ZVRendererSharpenState;

// The four sliders of the renderer options, 128 neutral each.
struct ZVIQSliderValues {
  uint16_t colorTempSliderValue = 128;
  uint16_t tintSliderValue = 128;
  uint16_t gtmIntensitySliderValue = 128;
  uint16_t sharpenSliderValue = 128;
};
static_assert(sizeof(ZVIQSliderValues) == 8);

// Two LUTs and their weights: w0 belongs to the right (higher-temperature) LUT, w1 to the left.
struct ZVLut3DInterpolationParams {
  ZVTexturePtr left;
  ZVTexturePtr right;
  float w0 = 1;
  float w1 = 0;
};

class ZVRendererIQState {
 public:
  // The statistics image is W × 2W/3 with W the EAC height rounded up to a multiple of 45; the
  // EAC width is not used.
  static std::shared_ptr<ZVRendererIQState> initWithMetalState(std::shared_ptr<ZVRendererMetalState> metalState,
                                                               std::shared_ptr<ZVRendererIQTextures> iqLutTextures,
                                                               platform::Size eacTextureSize,
                                                               ZVIQSliderValues sliderValues);
  // The same, with the tone-mapping state (third slider) and the sharpening state over the
  // texture manager (fourth slider) as well: what a renderer runs its image-quality chain with.
  static std::shared_ptr<ZVRendererIQState> initWithMetalState(std::shared_ptr<ZVRendererMetalState> metalState,
                                                               std::shared_ptr<ZVRendererIQTextures> iqLutTextures,
                                                               std::shared_ptr<ZVTextureManager> textureManager,
                                                               platform::Size eacTextureSize,
                                                               ZVIQSliderValues sliderValues);
  ZVRendererIQState(const ZVRendererIQState&) = delete;
  ZVRendererIQState& operator=(const ZVRendererIQState&) = delete;

  // n rounded up to the next multiple of |m| (n itself for m 0 or a multiple).
  static int32_t roundUpNumber(int32_t n, int32_t m);
  void updatePreviousTimeInSeconds(double seconds) { previousTimeInSeconds_ = seconds; }

  // The pair for colour temperature T in kelvin, between the LUTs of A, D50 and D78.
  static ZVLut3DInterpolationParams get3DLutsToInterpolate(uint16_t colorTemperature,
                                                           const ZVRendererIQTextures* iqLutTextures);
  // The pair for the white balance's current colour temperature, into the parameters.
  void iq3DLutAnalysisToPostStitchParams(const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);
  // The weights into the parameters' weights buffer (made once, then rewritten in place) and the
  // two textures. Nothing without parameters or pair.
  void updateLut3DInterpolationParams(const ZVLut3DInterpolationParams* pair,
                                      const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);

  // The white-balance state's operations.
  void createAWBParamsBufferForPostStitchParams(const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);
  void updateAWBScalesAndColorCorrectionMatrixToPostStitchParams(
      const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);
  std::string awbStatsString() const;
  platform::gpu::BufferPtr awbThumbDataBuffer() const;
  platform::Size awbTextureSize() const;
  // White balance with both lens records of the image parameters (all zero without them).
  void updateAWBWithStatsBuffer(const platform::gpu::BufferPtr& statsBuffer,
                                const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams,
                                const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams, bool needsReset);

  // The sharpening state's parameter updates for this frame's lenses (nothing without a
  // sharpening state or parameters), and its enhancement mask (none without).
  void updateNewSharpenParamsWithFrontParams(const vrqpreInputParams& front, const vrqpreInputParams& back,
                                             const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);
  void updateSharpenParamsWithFrontParams(const vrqpreInputParams& front, const vrqpreInputParams& back,
                                          const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);
  ZVTexturePtr sharpeningEnhancementMask() const;

  // The tone-mapping state's operations; nothing without one (an analysis then reports false).
  void setupDefaultGTMLutTextureInPostStitchParams(const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams,
                                                   ZVTextureManager& textureManager);
  void updateGTMParamsWithSphericalImageParams(const std::shared_ptr<ZVSphericalImageParams>& imageParams,
                                               int32_t downsampleWidth, int32_t downsampleHeight);
  // With the white-balance state's wrapper.
  void updateSkynessCorrectionWithSphericalImageParams(const std::shared_ptr<ZVSphericalImageParams>& imageParams);
  // With the white-balance state.
  bool computeGTMLutOnTexture(const platform::gpu::TexturePtr& texture,
                              const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams,
                              const platform::gpu::CommandBufferPtr& commandBuffer,
                              const platform::gpu::DevicePtr& device);

  const std::shared_ptr<ZVRendererIQTextures>& IQLutTextures() const { return IQLutTextures_; }
  void setIQLutTextures(std::shared_ptr<ZVRendererIQTextures> t) { IQLutTextures_ = std::move(t); }
  double previousTimeInSeconds() const { return previousTimeInSeconds_; }
  void setPreviousTimeInSeconds(double t) { previousTimeInSeconds_ = t; }
  const std::shared_ptr<ZVRendererMetalState>& metalState() const { return metalState_; }
  void setMetalState(std::shared_ptr<ZVRendererMetalState> s) { metalState_ = std::move(s); }
  const std::shared_ptr<ZVRendererAWBState>& awbState() const { return awbState_; }
  void setAwbState(std::shared_ptr<ZVRendererAWBState> s) { awbState_ = std::move(s); }
  const std::shared_ptr<ZVRendererGTMState>& gtmState() const { return gtmState_; }
  void setGtmState(std::shared_ptr<ZVRendererGTMState> s) { gtmState_ = std::move(s); }
  const std::shared_ptr<ZVRendererSharpenState>& sharpenState() const { return sharpenState_; }
  void setSharpenState(std::shared_ptr<ZVRendererSharpenState> s) { sharpenState_ = std::move(s); }
  ZVIQSliderValues sliderValues() const { return sliderValues_; }

 private:
  ZVRendererIQState(std::shared_ptr<ZVRendererMetalState> metalState, std::shared_ptr<ZVRendererIQTextures> textures,
                    ZVIQSliderValues sliders)
      : IQLutTextures_(std::move(textures)), metalState_(std::move(metalState)), sliderValues_(sliders) {}

  std::shared_ptr<ZVRendererIQTextures> IQLutTextures_;
  // Far in the past, so that the first frame is always due for a full analysis.
  double previousTimeInSeconds_ = -1000000000.0;
  std::shared_ptr<ZVRendererMetalState> metalState_;
  std::shared_ptr<ZVRendererAWBState> awbState_;
  std::shared_ptr<ZVRendererGTMState> gtmState_;
  std::shared_ptr<ZVRendererSharpenState> sharpenState_;
  ZVIQSliderValues sliderValues_;
};
