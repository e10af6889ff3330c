#pragma once
// The warp seam correction of the dual-fisheye stitch. Per frame it builds a cost map of the two
// lenses' overlap band on the GPU (1024 positions round the seam by 148 displacement hypotheses),
// copies it into shared memory and, on its own serial queue while the command buffer waits on a
// shared event, finds the closed seam with the seam library; the seam becomes displacement
// uniforms from which the GPU writes the 1024 × 65 displacement texture. For the warp-file
// destination the seam is appended to the writing serializer instead and no texture is made; a
// reading serializer supplies stored seams without any cost map.
// Starts and free() run on the stitch thread (one stitch in flight, so the one uniforms buffer
// serves one frame at a time); the seam search on the warp queue between the GPU's signal 1 and
// its wait for 2. The event always reaches 2, even when the step is gone.

#include <array>
#include <utility>
#include <memory>
#include <optional>
#include <vector>

#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/Renderer/ZVTexture.h"
#include "OmniraKit/Renderer/ZVTexturePyramid.h"
#include "OmniraKit/Seams/ZVWarpDisplacement.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/SharedEvent.h"
#include "platform/gpu/SharedEventListener.h"

class ZVBandReprojectionKernel;
class ZVCostMapKernel;
class ZVImageDerivativeKernel;
class ZVRendererStateManager;

class ZVRendererStepWarp : public std::enable_shared_from_this<ZVRendererStepWarp> {
 public:
  static constexpr int kCostMapWidth = ZVWarpDisplacement::kCostMapWidth;
  static constexpr int kCostMapHeight = ZVWarpDisplacement::kCostMapHeight;
  static constexpr int kDisplacementHeight = 65;
  static constexpr size_t kUniformsLength = sizeof(ZVWarpDisplacement::Uniforms);

  // The lenses' calibration as the warp reads it: their calibration data buffers and the offset
  // between them. Without a known calibration there is nothing to warp by.
  struct LensCalibration {
    platform::gpu::BufferPtr frontCalibrationDataBuffer;
    platform::gpu::BufferPtr backCalibrationDataBuffer;
    ZVWarpDisplacement::LensShift shift;
    int version = 0;  // 0: none read
  };

  static std::shared_ptr<ZVRendererStepWarp> initWithStateManager(
      const std::shared_ptr<ZVRendererStateManager>& stateManager);

  // A computed frame from both lenses' Y and CbCr planes, or RGB textures: the displacement
  // texture, or none while the warp file is generated or without a known calibration.
  ZVTexturePtr startWithTextureYFront(const ZVTexturePtr& textureYFront, const ZVTexturePtr& textureCbCrFront,
                                      const ZVTexturePtr& textureYBack, const ZVTexturePtr& textureCbCrBack,
                                      std::shared_ptr<ZVWarpSerializer> warpSerializer,
                                      const platform::gpu::CommandBufferPtr& commandBuffer);
  ZVTexturePtr startWithTextureRGBFront(const ZVTexturePtr& textureRGBFront, const ZVTexturePtr& textureRGBBack,
                                        std::shared_ptr<ZVWarpSerializer> warpSerializer,
                                        const platform::gpu::CommandBufferPtr& commandBuffer);
  // A stored frame, the index clamped by the serializer; a file without frames renders the
  // neutral seam (row 118, about −0.14 texels everywhere).
  ZVTexturePtr startWithSerializer(const std::shared_ptr<ZVWarpSerializer>& serializer, int frameIndex,
                                   const platform::gpu::CommandBufferPtr& commandBuffer);
  void free();
  bool generatingWarpFile() const;

  // The CPU stage over the read-back cost map.
  void processDepthImageBuffer(const platform::gpu::BufferPtr& buffer, int width, int height);
  // Fills the uniforms buffer (made when absent) from a seam of 1024 rows.
  void processShortestPath(const std::vector<int32_t>& seam);

  // The renderer's lens calibration and colour matrix are read from the state manager on the
  // first frame; a calibration or matrix set here is used instead.
  void setLensCalibration(LensCalibration calibration) { calibration_ = std::move(calibration); }
  const LensCalibration& lensCalibration() const { return calibration_; }
  // The 4 × 4 Y/CbCr-to-RGB matrix the band pass of plane input reads.
  void setColorConversionBuffer(platform::gpu::BufferPtr buffer) { colorConversion_ = std::move(buffer); }

  const std::shared_ptr<ZVWarpSerializer>& warpSerializer() const { return warpSerializer_; }
  const ZVTexturePyramidPtr& warpOverlapArrayFront() const { return bandFront_; }
  const ZVTexturePyramidPtr& warpOverlapArrayBack() const { return bandBack_; }
  const ZVTexturePtr& frontDerivativeOutput() const { return derivativeFront_; }
  const ZVTexturePtr& backDerivativeOutput() const { return derivativeBack_; }
  const ZVTexturePtr& costMapOutputTexture() const { return costMap_; }
  const ZVTexturePtr& testDisplacementMapOutputTexture() const { return displacement_; }
  const platform::gpu::BufferPtr& workingWarpDisplacementUniformsBuffer() const { return uniforms_; }
  const platform::gpu::BufferPtr& depthImageBuffer() const { return depthImage_; }
  const platform::gpu::SharedEventPtr& coordinationEvent() const { return coordinationEvent_; }
  const platform::DispatchQueuePtr& warpDispatchQueue() const { return warpQueue_; }

 private:
  explicit ZVRendererStepWarp(std::weak_ptr<ZVRendererStateManager> stateManager);
  // One lens's input: an RGB texture, or Y and CbCr planes.
  using LensInput = std::pair<ZVTexturePtr, ZVTexturePtr>;
  // The GPU stages and the hand-off, front lens first.
  ZVTexturePtr computeOrGenerate(const platform::gpu::CommandBufferPtr& commandBuffer,
                                 const std::array<LensInput, 2>& lenses);
  void generateDisplacementMapOutputTextureOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer);
  bool createUniformsBuffer();
  // The state manager's calibration and Y/CbCr matrix where none was set.
  void readRendererCalibration(ZVRendererStateManager& stateManager);

  std::weak_ptr<ZVRendererStateManager> stateManager_;
  LensCalibration calibration_;
  platform::gpu::BufferPtr colorConversion_;
  std::shared_ptr<ZVWarpSerializer> warpSerializer_;
  ZVTexturePyramidPtr bandFront_, bandBack_;
  ZVTexturePtr derivativeFront_, derivativeBack_, costMap_, displacement_;
  platform::gpu::BufferPtr uniforms_, depthImage_;
  platform::gpu::SharedEventPtr coordinationEvent_;
  platform::gpu::SharedEventListenerPtr sharedEventListener_;
  platform::DispatchQueuePtr warpQueue_;
  std::shared_ptr<ZVBandReprojectionKernel> bandKernel_;
  std::shared_ptr<ZVImageDerivativeKernel> derivativeKernel_;
  std::shared_ptr<ZVCostMapKernel> costMapKernel_;
};
