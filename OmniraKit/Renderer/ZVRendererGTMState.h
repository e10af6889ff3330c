#pragma once
// Global tone mapping of the dual-fisheye image-quality chain. One analysis measures the
// colour-corrected statistics image on the GPU (an RGB histogram, a 45 × 30 luma thumbnail, a
// luma histogram after black-point compensation) and, between those passes, hands the figures to
// the image-quality library on a serial queue of its own while the command buffer waits on a
// shared event: the luma coefficients at 1 → 2, the black points at 3 → 4, the 4096-entry LUT at
// 5 → 6. Each stage advances the event even when the state is gone, so the GPU never waits for
// ever. One analysis in flight at a time; encoding runs on the stitch thread.

#include <cstdint>
#include <memory>

#include "OmniraKit/Renderer/Kernels/ZVIQGTMCompensateBpKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQImageHistogram.h"
#include "OmniraKit/Renderer/Kernels/ZVIQWBParamsKernel.h"
#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVRendererAWBState.h"
#include "OmniraKit/Renderer/ZVRendererMetalState.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "OmniraKit/Renderer/ZVTextureManager.h"
#include "ZelvoIQ_QMR/research/libs/c/wrappers/ToneMappingWrapper.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/SharedEvent.h"
#include "platform/ui/Geometry.h"

class ZVRendererGTMState : public std::enable_shared_from_this<ZVRendererGTMState> {
 public:
  static std::shared_ptr<ZVRendererGTMState> initWithMetalState(std::shared_ptr<ZVRendererMetalState> metalState,
                                                                uint16_t gtmIntensitySliderValue);
  ZVRendererGTMState(const ZVRendererGTMState&) = delete;
  ZVRendererGTMState& operator=(const ZVRendererGTMState&) = delete;

  // A bin count as the library's 16-bit statistics take it: held at 65535.
  static uint16_t saturatedBin(uint32_t count) { return count > 65535 ? 65535 : static_cast<uint16_t>(count); }

  // A 4096-entry LUT of 1.0 (no tone change) into the parameters.
  void setupDefaultGTMLutTextureInPostStitchParams(const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams,
                                                   ZVTextureManager& textureManager);
  // Gain and exposure time as the lenses' means, the slider, the inputs for an analysis of that
  // size and fresh results. Missing image parameters count as zero.
  void updateGTMParamsWithSphericalImageParams(const std::shared_ptr<ZVSphericalImageParams>& imageParams,
                                               int32_t downsampleWidth, int32_t downsampleHeight);
  void updateSkynessCorrectionWithAWBWrapper(const AWBWrapper& awbWrapper,
                                             const std::shared_ptr<ZVSphericalImageParams>& imageParams);
  // Encodes one analysis of `texture` (the statistics image) into the command buffer. The
  // parameters must hold ccDownsampled, gtmBpCompensated, ccLumaThumb, awbThumb, awbParamsBuffer
  // and gtmLutTexture. False, and nothing encoded, when one is missing.
  bool computeGTMLutOnTexture(const platform::gpu::TexturePtr& texture, const std::shared_ptr<ZVRendererAWBState>& awbState,
                              const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams,
                              const platform::gpu::CommandBufferPtr& commandBuffer,
                              const platform::gpu::DevicePtr& device);

  // The three CPU stages.
  void computeYConvCoeffsAndUpdateLumaCoeefsWithAWBState(const std::shared_ptr<ZVRendererAWBState>& awbState,
                                                         const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);
  void computeGTMCPUPart1();
  void computeGTMCPUPart2();
  // 16-bit levels over 65535 into the black-point buffer (made once).
  void updateBlackpointParams(uint16_t bpR, uint16_t bpG, uint16_t bpB,
                              const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParams);
  void updateGTMLutWithGTMLutTexture(const ZVTexturePtr& texture);

  uint16_t gtmIntensitySliderValue() const { return gtmIntensitySliderValue_; }
  void setGtmIntensitySliderValue(uint16_t v) { gtmIntensitySliderValue_ = v; }
  ToneMappingWrapper& gtmWrapper() { return gtmWrapper_; }
  const std::shared_ptr<ZVNewIQPostStitchParams>& postStitchParamsCPU() const { return postStitchParamsCPU_; }
  const platform::gpu::SharedEventPtr& coordinationEvent() const { return coordinationEvent_; }
  const platform::DispatchQueuePtr& gtmDispatchQueue() const { return gtmDispatchQueue_; }
  platform::Size imageSize() const { return imageSize_; }
  const gltm::stats& gtmStats() const { return *gtmStats_; }
  void setGtmStats(const gltm::stats& s) { *gtmStats_ = s; }

 private:
  ZVRendererGTMState(std::shared_ptr<ZVRendererMetalState> metalState, uint16_t slider);
  platform::gpu::BufferPtr newBuffer(size_t length) const;

  uint16_t gtmIntensitySliderValue_ = 128;
  ToneMappingWrapper gtmWrapper_;
  std::shared_ptr<ZVRendererMetalState> metalState_;
  ZVIQWBParamsKernel wbParamsKernel_;
  ZVIQGTMCompensateBpKernel compensateBpKernel_;
  ZVIQImageHistogram histogram_;
  std::shared_ptr<ZVNewIQPostStitchParams> postStitchParamsCPU_;
  platform::gpu::SharedEventPtr coordinationEvent_;
  platform::DispatchQueuePtr gtmDispatchQueue_;
  platform::gpu::SharedEventListenerPtr sharedEventListener_;
  platform::Size imageSize_;
  std::unique_ptr<gltm::stats> gtmStats_ = std::make_unique<gltm::stats>();
};
