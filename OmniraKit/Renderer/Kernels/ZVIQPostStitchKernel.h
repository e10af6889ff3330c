#pragma once
// The image-quality passes over the stitched image: the colour chain applied after stitching
// (with tone mapping, white balance and LUTs only, or the display curve alone), each with or
// without the rolling-shutter correction, and the stabilization rotation, as compute passes or as
// cube-map render passes. Pipelines are built on first use (a failed build is logged and tried
// again next time); a compute pass into an empty destination encodes nothing. No fences. Used
// from the thread that encodes the frame.

#include "OmniraKit/Renderer/ZVRenderKernel.h"

class ZVIQPostStitchKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;
  using TexturePtr = platform::gpu::TexturePtr;
  using BufferPtr = platform::gpu::BufferPtr;
  using PipelinePtr = platform::gpu::ComputePipelineStatePtr;

  const PipelinePtr& computePipelineERS() const { return computePipelineERS_; }
  const PipelinePtr& computePipelineERSDefault() const { return computePipelineERSDefault_; }
  const PipelinePtr& computePipelineERSAWB() const { return computePipelineERSAWB_; }
  const PipelinePtr& computePipeline() const { return computePipeline_; }
  const PipelinePtr& computePipelineDefault() const { return computePipelineDefault_; }
  const PipelinePtr& computePipelineAWB() const { return computePipelineAWB_; }
  const PipelinePtr& stabilizationPipelineERS() const { return stabilizationPipelineERS_; }
  const PipelinePtr& stabilizationPipeline() const { return stabilizationPipeline_; }
  void generateComputePipelineERS();
  void generateComputePipelineERSDefault();
  void generateComputePipelineERSAWB();
  void generateComputePipeline();
  void generateComputePipelineDefault();
  void generateComputePipelineAWB();
  void generateStabilizationPipelineERS();
  void generateStabilizationPipeline();

  // The rolling-shutter data of a frame: the stabilization rotation, the ERS uniforms, the front
  // (master) and back (slave) lens calibrations and the ERS quaternions.
  struct ERSBuffers {
    BufferPtr stabilization, ersUniforms, masterCalibration, slaveCalibration, ersQuaternions;
  };

  void encodeERS(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                 const TexturePtr& gtmLutTexture, const TexturePtr& left3DLutTexture,
                 const TexturePtr& right3DLutTexture, const TexturePtr& toneCurveDisplayLutTexture,
                 const TexturePtr& staticToneMappingTexture, const TexturePtr& destinationTexture,
                 const BufferPtr& awbParamsBuffer, const BufferPtr& lumaCoeffsBuffer,
                 const BufferPtr& blackpointParamsBuffer, const BufferPtr& interpolationWeightsBuffer,
                 const ERSBuffers& ers);
  void encodeERSDefault(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                        const TexturePtr& toneCurveDisplayLutTexture, const TexturePtr& destinationTexture,
                        const ERSBuffers& ers);
  void encodeERSAWB(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                    const TexturePtr& left3DLutTexture, const TexturePtr& right3DLutTexture,
                    const TexturePtr& toneCurveDisplayLutTexture, const TexturePtr& destinationTexture,
                    const BufferPtr& awbParamsBuffer, const BufferPtr& interpolationWeightsBuffer,
                    const ERSBuffers& ers);
  void encode(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
              const TexturePtr& gtmLutTexture, const TexturePtr& left3DLutTexture, const TexturePtr& right3DLutTexture,
              const TexturePtr& toneCurveDisplayLutTexture, const TexturePtr& staticToneMappingTexture,
              const TexturePtr& destinationTexture, const BufferPtr& awbParamsBuffer,
              const BufferPtr& lumaCoeffsBuffer, const BufferPtr& blackpointParamsBuffer,
              const BufferPtr& interpolationWeightsBuffer, const BufferPtr& stabilizationBuffer);
  void encodeDefault(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                     const TexturePtr& toneCurveDisplayLutTexture, const TexturePtr& destinationTexture,
                     const BufferPtr& stabilizationBuffer);
  void encodeAWB(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                 const TexturePtr& left3DLutTexture, const TexturePtr& right3DLutTexture,
                 const TexturePtr& toneCurveDisplayLutTexture, const TexturePtr& destinationTexture,
                 const BufferPtr& awbParamsBuffer, const BufferPtr& interpolationWeightsBuffer,
                 const BufferPtr& stabilizationBuffer);
  void encodeStabilizationERS(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                              const TexturePtr& destinationTexture, const ERSBuffers& ers);
  void encodeStabilization(const platform::gpu::CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                           const TexturePtr& destinationTexture, const BufferPtr& stabilizationBuffer);

  // The cube-map stabilization passes, on the caller's descriptor, pipeline state and quad.
  void encodeStabilizationERSCube(const platform::gpu::CommandBufferPtr& commandBuffer,
                                  const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                                  const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                                  const BufferPtr& vertexBuffer, const TexturePtr& inputCubeTexture,
                                  const ERSBuffers& ers) const;
  void encodeStabilizationCube(const platform::gpu::CommandBufferPtr& commandBuffer,
                               const platform::gpu::RenderPassDescriptorPtr& passDescriptor,
                               const platform::gpu::RenderPipelineStatePtr& renderPipelineState,
                               const BufferPtr& vertexBuffer, const TexturePtr& inputCubeTexture,
                               const BufferPtr& stabilizationBuffer) const;

 private:
  PipelinePtr computePipelineERS_, computePipelineERSDefault_, computePipelineERSAWB_, computePipeline_,
      computePipelineDefault_, computePipelineAWB_, stabilizationPipelineERS_, stabilizationPipeline_;
};
