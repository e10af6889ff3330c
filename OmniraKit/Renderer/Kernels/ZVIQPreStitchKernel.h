/*
 * Declares two families of passes: compute passes that keep their own pipelines and write a
 * destination texture, and cube render passes that borrow target, pipeline state and quad from the
 * caller. Exposure compensation of both lenses has to come before the statistics pass, which reads
 * both results. For the projection or cube step the caller picks one of four variants, by whether
 * tone mapping and the seam warp are wanted, and calls it once per lens. The object keeps nothing
 * of a frame between calls, only its compute pipelines.
 */
#pragma once
// The image-quality passes over the two fisheye images before they are stitched: each lens's
// exposure compensation (from RGB or from Y and CbCr planes), the statistics image of both lenses
// for white balance and tone mapping, and each lens onto its cube map (render passes) or onto a
// projection (compute passes) with the whole colour chain, with or without tone mapping and the
// seam warp. Pipelines are built on first use (a failed build is logged and tried again next
// time); a compute pass into an empty destination encodes nothing; compute passes wait for every
// fence given before their dispatch and update them all after it. Used from the thread that
// encodes the frame.

#include <vector>

#include "OmniraKit/Renderer/ZVRenderKernel.h"

// Textures, buffers and fences come in with each call, so one object can serve frames of different
// sizes. The inherited constructors leave the pipeline slots empty, which means creating the
// object compiles none of these shaders.
class ZVIQPreStitchKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;
  using TexturePtr = platform::gpu::TexturePtr;
  using BufferPtr = platform::gpu::BufferPtr;
  using Fences = std::vector<platform::gpu::FencePtr>;

  // The getters hand out a reference to the slot itself and never build anything. The pointer is
  // empty until the matching encode or generate method has succeeded, and a reference kept by the
  // caller shows the new pipeline after a rebuild. Copy the pointer to hold on to one particular
  // pipeline.
  const platform::gpu::ComputePipelineStatePtr& rgbExposureCompPipeline() const { return rgbExposureComp_; }
  const platform::gpu::ComputePipelineStatePtr& yCbCrExposureCompPipeline() const { return yCbCrExposureComp_; }
  const platform::gpu::ComputePipelineStatePtr& eacStatsImageCompPipeline() const { return eacStatsImage_; }
  const platform::gpu::ComputePipelineStatePtr& fishEyeToProjectionGTMCompPipeline() const { return projectionGTM_; }
  const platform::gpu::ComputePipelineStatePtr& fishEyeToProjectionGTMWarpCompPipeline() const {
    return projectionGTMWarp_;
  }
  const platform::gpu::ComputePipelineStatePtr& fishEyeToProjectionCompPipeline() const { return projection_; }
  const platform::gpu::ComputePipelineStatePtr& fishEyeToProjectionWarpCompPipeline() const { return projectionWarp_; }
  // The generate methods can be called ahead of the first frame to move the compile time out of
  // encoding. They return nothing, so the matching getter is the way to learn whether a build
  // worked. A call on a filled slot drops that pipeline and builds again.
  void generateRgbExposureCompPipeline();
  void generateYCbCrExposureCompPipeline();
  void generateEacStatsImageCompPipeline();
  void generateFishEyeToProjectionGTMCompPipeline();
  void generateFishEyeToProjectionGTMWarpCompPipeline();
  void generateFishEyeToProjectionCompPipeline();
  // No generate method exists for the cube passes, since their render pipeline states are made and
  // owned outside this class.
  void generateFishEyeToProjectionWarpCompPipeline();

  // Exposure compensation of one lens into `destination`.
  void encodeRgbExposureComp(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                             const TexturePtr& destinationTexture, const TexturePtr& toneCurveFlatInverseLutTexture,
                             const TexturePtr& toneCurveSRGBInverseLutTexture, const BufferPtr& calibrationDataBuffer,
                             const BufferPtr& imageParamsBuffer, const Fences* fences);
  // Takes luma and chroma as separate textures and otherwise the same inputs as the RGB version,
  // so a caller can switch on the source format and keep the LUTs, calibration and image
  // parameters unchanged.
  void encodeYCbCrExposureComp(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                               const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                               const TexturePtr& toneCurveFlatInverseLutTexture,
                               const TexturePtr& toneCurveSRGBInverseLutTexture, const BufferPtr& calibrationDataBuffer,
                               const BufferPtr& imageParamsBuffer, const Fences* fences);
  // The statistics image of both exposure-compensated lenses.
  void encodeEacStatsImage(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& frontFishEyeTexture,
                           const TexturePtr& backFishEyeTexture, const TexturePtr& destinationTexture,
                           const BufferPtr& frontCalibrationDataBuffer, const BufferPtr& backCalibrationDataBuffer,
                           const Fences* fences);

  // The four projection passes.
  void encodeProjectionGTM(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                           const TexturePtr& destinationProjectionTexture, const TexturePtr& gtmLutTexture,
                           const TexturePtr& left3DLutTexture, const TexturePtr& right3DLutTexture,
                           const TexturePtr& rgbToneCurveLutTexture, const TexturePtr& zelvoToneCurveLutTexture,
                           const TexturePtr& staticToneMappingTexture, const BufferPtr& awbParamsBuffer,
                           const BufferPtr& lumaCoeffsBuffer, const BufferPtr& blackpointParamsBuffer,
                           const BufferPtr& interpolationWeightsBuffer, const BufferPtr& calibrationDataBuffer,
                           const Fences* fences);
  // `front` must name the lens that `inputTexture` and `calibrationDataBuffer` belong to: true
  // reaches the shader as a byte of 1, false as 0. The definition calls `zelvoToneCurveLutTexture`
  // `colourCurve`; both are the same parameter. Many neighbouring parameters share a type, so two
  // swapped textures or buffers still compile.
  void encodeProjectionGTMWarp(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                               const TexturePtr& destinationProjectionTexture, const TexturePtr& warpTexture,
                               const TexturePtr& gtmLutTexture, const TexturePtr& left3DLutTexture,
                               const TexturePtr& right3DLutTexture, const TexturePtr& rgbToneCurveLutTexture,
                               const TexturePtr& zelvoToneCurveLutTexture, const TexturePtr& staticToneMappingTexture,
                               const BufferPtr& awbParamsBuffer, const BufferPtr& lumaCoeffsBuffer,
                               const BufferPtr& blackpointParamsBuffer, const BufferPtr& interpolationWeightsBuffer,
                               const BufferPtr& calibrationDataBuffer, bool front, const Fences* fences);
  // Use this variant when there is no tone mapping: white balance, the two 3D LUTs with their
  // interpolation weights and the tone curves are still applied, so those inputs remain required.
  void encodeProjection(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                        const TexturePtr& destinationProjectionTexture, const TexturePtr& left3DLutTexture,
                        const TexturePtr& right3DLutTexture, const TexturePtr& rgbToneCurveLutTexture,
                        const TexturePtr& zelvoToneCurveLutTexture, const BufferPtr& awbParamsBuffer,
                        const BufferPtr& interpolationWeightsBuffer, const BufferPtr& calibrationDataBuffer,
                        const Fences* fences);
  // Warp without tone mapping. It has a pipeline of its own, so switching the warp on in the
  // middle of a stream causes one more build at the first warped frame unless
  // generateFishEyeToProjectionWarpCompPipeline was called before.
  void encodeProjectionWarp(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                            const TexturePtr& destinationProjectionTexture, const TexturePtr& warpTexture,
                            const TexturePtr& left3DLutTexture, const TexturePtr& right3DLutTexture,
                            const TexturePtr& rgbToneCurveLutTexture, const TexturePtr& zelvoToneCurveLutTexture,
                            const BufferPtr& awbParamsBuffer, const BufferPtr& interpolationWeightsBuffer,
                            const BufferPtr& calibrationDataBuffer, bool front, const Fences* fences);

  // The four cube passes, on the caller's pass descriptor, pipeline state and quad.
  void encodeCubeGTM(const platform::gpu::CommandBufferPtr& commandBuffer,
                     const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                     const platform::gpu::RenderPipelineStatePtr& renderPipelineState, const BufferPtr& vertexBuffer,
                     const TexturePtr& inputTexture, const TexturePtr& gtmLutTexture, const TexturePtr& left3DLutTexture,
                     const TexturePtr& right3DLutTexture, const TexturePtr& rgbToneCurveLutTexture,
                     const TexturePtr& zelvoToneCurveLutTexture, const TexturePtr& staticToneMappingTexture,
                     const BufferPtr& awbParamsBuffer, const BufferPtr& lumaCoeffsBuffer,
                     const BufferPtr& blackpointParamsBuffer, const BufferPtr& interpolationWeightsBuffer,
                     const BufferPtr& calibrationDataBuffer) const;
  // The cube methods are const because they neither build nor store a pipeline. The caller has to
  // pair each method with a state made for the same variant: a state for the shader without warp
  // would read the LUT places one off from what is bound here.
  void encodeCubeGTMWarp(const platform::gpu::CommandBufferPtr& commandBuffer,
                         const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                         const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                         const BufferPtr& vertexBuffer, const TexturePtr& inputTexture, const TexturePtr& warpTexture,
                         const TexturePtr& gtmLutTexture, const TexturePtr& left3DLutTexture,
                         const TexturePtr& right3DLutTexture, const TexturePtr& rgbToneCurveLutTexture,
                         const TexturePtr& zelvoToneCurveLutTexture, const TexturePtr& staticToneMappingTexture,
                         const BufferPtr& awbParamsBuffer, const BufferPtr& lumaCoeffsBuffer,
                         const BufferPtr& blackpointParamsBuffer, const BufferPtr& interpolationWeightsBuffer,
                         const BufferPtr& calibrationDataBuffer, bool front) const;
  // Needs the same colour inputs as encodeProjection, so a caller can move between cube and
  // projection output with one set of LUTs and parameter buffers.
  void encodeCube(const platform::gpu::CommandBufferPtr& commandBuffer,
                  const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                  const platform::gpu::RenderPipelineStatePtr& renderPipelineState, const BufferPtr& vertexBuffer,
                  const TexturePtr& inputTexture, const TexturePtr& left3DLutTexture,
                  const TexturePtr& right3DLutTexture, const TexturePtr& rgbToneCurveLutTexture,
                  const TexturePtr& zelvoToneCurveLutTexture, const BufferPtr& awbParamsBuffer,
                  const BufferPtr& interpolationWeightsBuffer, const BufferPtr& calibrationDataBuffer) const;
  // The warp texture comes directly after the input, as in encodeCubeGTMWarp, and `front` follows
  // the same rule as in the projection passes with warp.
  void encodeCubeWarp(const platform::gpu::CommandBufferPtr& commandBuffer,
                      const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                      const platform::gpu::RenderPipelineStatePtr& renderPipelineState, const BufferPtr& vertexBuffer,
                      const TexturePtr& inputTexture, const TexturePtr& warpTexture,
                      const TexturePtr& left3DLutTexture, const TexturePtr& right3DLutTexture,
                      const TexturePtr& rgbToneCurveLutTexture, const TexturePtr& zelvoToneCurveLutTexture,
                      const BufferPtr& awbParamsBuffer, const BufferPtr& interpolationWeightsBuffer,
                      const BufferPtr& calibrationDataBuffer, bool front) const;

 private:
  // One slot per compute pass; empty means not built yet or failed. The encode methods test and
  // fill them without a lock, which is why encoding has to stay on one thread. Keeping the
  // variants apart means only those really used are ever compiled.
  platform::gpu::ComputePipelineStatePtr rgbExposureComp_, yCbCrExposureComp_, eacStatsImage_, projectionGTM_,
      projectionGTMWarp_, projection_, projectionWarp_;
};
