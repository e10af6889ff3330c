// The warp seam of dual-lens frames: a band round the seam ring unrolled from each lens, a cost
// map of how well the bands agree at each depth, the cheapest closed seam through it, and the
// displacement map the fisheye projection samples. The seam search and the displacement maths are
// the seam library's; the GPU passes are the renderer's kernels.

#include <algorithm>
#include <string>
#include <vector>

#include "OmniraKit/AssetProviders/SideFiles/ZVWarpSerializer.h"
#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"
#include "OmniraKit/Legacy/ZVSphericalNewRenderBuffer.h"
#include "OmniraKit/Renderer/Kernels/ZVBandReprojectionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVCostMapKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVGaussianBlurKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVImageDerivativeKernel.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererUtilities.h"
#include "OmniraKit/Seams/ZVSeamSearch.h"
#include "OmniraKit/Seams/ZVWarpDisplacement.h"
#include "platform/gpu/BlitCommandEncoder.h"
#include "platform/gpu/Region.h"
#include "platform/gpu/TextureDescriptor.h"

namespace {

// Bytes per cost map texel, used for the row pitch of the read-back: a map 1024 texels wide gives
// 1024 * 8 = 8192 bytes a row. It has to agree with the texel format of the cost map texture, or
// the blit and the cost decoding would read shifted rows.
constexpr int kTexelBytes = 8;

platform::ErrorPtr warpError(int64_t code, std::string_view description) {
  return ZVRendererUtilities::errorWithDescription(kZVSphericalRenderBufferErrorDomain, code, description);
}

platform::ErrorPtr noPipeline() {
  return warpError(kZVSphericalNewRenderBufferNoPipelineState, "No pipeline state to stitch with.");
}

platform::gpu::TexturePtr texture(const ZVTexturePtr& t) { return t ? t->texture() : nullptr; }

// A reference is returned, so the case without a pyramid needs an object that outlives the call:
// the static empty vector. Callers may test empty() or size() without a null check, but must do so
// before they index or call back().
const std::vector<platform::gpu::TexturePtr>& levels(const ZVTexturePyramidPtr& pyramid) {
  static const std::vector<platform::gpu::TexturePtr> none;
  return pyramid ? pyramid->textureArray() : none;
}

struct PassPair {
  platform::gpu::CommandBufferPtr front, back;
  explicit operator bool() const { return front && back; }
};

// A labelled command buffer for each lens, or none.
PassPair passPair(const platform::gpu::CommandQueuePtr& queue, const char* frontLabel, const char* backLabel) {
  PassPair pair{queue ? queue->commandBuffer() : nullptr, queue ? queue->commandBuffer() : nullptr};
  // With one buffer missing the other is dropped too, so a caller is not left with half a pair.
  if (!pair) return {};
  pair.front->setLabel(frontLabel);
  pair.back->setLabel(backLabel);
  return pair;
}

// Commits front, then back; their results are checked once the cost map is read back. A debug
// run waits for them, to export what they drew.
void commit(const PassPair& pair, std::vector<platform::gpu::CommandBufferPtr>& passes, bool wait) {
  pair.front->commit();
  pair.back->commit();
  passes.push_back(pair.front);
  passes.push_back(pair.back);
  if (wait) pair.front->waitUntilCompleted(), pair.back->waitUntilCompleted();
}

ZVWarpDisplacement::LensShift lensShift(const ZVRendererStateOld& state) {
  return {state.m_Xshift(), state.m_Yshift(), state.m_Zshift()};
}

}  // namespace

// Ends the frame with an error on behalf of the warp steps. The writer is fetched before finish,
// because the delegate that finish calls may put this buffer to other use at once.
void ZVSphericalNewRenderBuffer::failWarp(platform::ErrorPtr error) {
  // At the warp data-file level the writer hears here; otherwise the frame's end tells it.
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  const bool dataFile = state && state->stitchSettings() && state->stitchSettings()->stitchLevel() == 3 && state->providers();
  const std::shared_ptr<ZVWriterProvider> writer = dataFile ? state->providers()->writerProvider() : nullptr;
  // Claimed before finish, which tells the writer itself when the flag is still clear; without
  // this the writer would hear of the same error twice.
  if (writer) writerTold_ = true;
  finish(error);
  if (writer) writer->doneWithPixelBuffer(nullptr, error);
}

// Where the two ways of making a displacement map meet again: processShortestPath on the GPU and
// computeDisplacementMapIntegralImageCpu on the processor both go on with the frame from here.
void ZVSphericalNewRenderBuffer::continueAfterWarp() {
  exposureCompensationIQ8WithYCbCrInput(dualFisheyeYCbCrInput());
}

// A stored seam is used when the serializer is in read mode and the frame has an index in the
// file; in the other cases, a serializer in write mode among them, the seam is worked out from the
// lens images.
void ZVSphericalNewRenderBuffer::warpStartWithYCbCrInput(bool yCbCr) {
  if (warpSerializer_ && warpSerializer_->readMode() && warpFileFrameIndex_)
    return warpStartWithSerializer(warpSerializer_, *warpFileFrameIndex_);
  if (yCbCr) return warpPipelineStartYUV();
  warpPipelineStartRGB();
}

void ZVSphericalNewRenderBuffer::warpStartWithSerializer(const std::shared_ptr<ZVWarpSerializer>& serializer,
                                                         int64_t frameIndex) {
  // A file without frames leaves the rows as they start: the neutral seam.
  std::vector<int32_t> path(ZVWarpSerializer::kPathLength, ZVWarpDisplacement::kNeutralSeamRow);
  // The index is clamped before the cast, since a 64-bit value could wrap in an int: -1 reads
  // frame 0 and 3000000000 reads frame 2147483647.
  if (serializer) serializer->fillIntArray(path, static_cast<int>(std::clamp<int64_t>(frameIndex, 0, INT32_MAX)));
  // A stored byte can name a row past the cost map's last one, a depth outside the searched range.
  for (int32_t& row : path) row = std::clamp(row, 0, ZVWarpDisplacement::kCostMapHeight - 1);
  // The stored path joins the computed one here, so the band, blur, derivative and cost map passes
  // are skipped for this frame.
  processShortestPath(path);
}

void ZVSphericalNewRenderBuffer::warpPipelineStartYUV() {
  warpPipelineStartWithLenses(textureYFront_, textureCbCrFront_, textureYBack_, textureCbCrBack_);
}

void ZVSphericalNewRenderBuffer::warpPipelineStartRGB() {
  warpPipelineStartWithLenses(textureRGBFront_, nullptr, textureRGBBack_, nullptr);
}

// First of four GPU steps: it draws the band of each lens into level 0 of its overlap pyramid,
// then the chain goes on through blur, derivative and cost map. Outside a debug run the first
// three steps are committed without waiting, and their order rests on the shared command queue.
void ZVSphericalNewRenderBuffer::warpPipelineStartWithLenses(const ZVTexturePtr& frontFirst,
                                                            const ZVTexturePtr& frontSecond,
                                                            const ZVTexturePtr& backFirst,
                                                            const ZVTexturePtr& backSecond) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState()) return failWarp(noPipeline());
  const auto kernel = state->kernels() ? state->kernels()->bandReprojectionKernel() : nullptr;
  const PassPair pair =
      passPair(commandQueue_, "BandReprojectionFrontCommandBuffer", "BandReprojectionBackCommandBuffer");
  if (!kernel || !pair || levels(warpOverlapArrayFront_).empty() || levels(warpOverlapArrayBack_).empty() ||
      !texture(frontFirst) || !texture(backFirst))
    return failWarp(noPipeline());
  // Both lenses must bring a second texture for the two-plane encoding; with one missing, both are
  // encoded from their first texture alone.
  const bool planes = frontSecond && backSecond;
  // One row per lens, so the loop below encodes both the same way. The references point into the
  // pair, the parameters and the pyramids, which outlive the loop; the calibration buffer is kept
  // as a pointer of its own.
  const struct {
    const platform::gpu::CommandBufferPtr& commandBuffer;
    const ZVTexturePtr& first;
    const ZVTexturePtr& second;
    const platform::gpu::TexturePtr& destination;
    platform::gpu::BufferPtr calibration;
  } lenses[] = {
      {pair.front, frontFirst, frontSecond, levels(warpOverlapArrayFront_)[0], state->frontCalibrationDataBuffer()},
      {pair.back, backFirst, backSecond, levels(warpOverlapArrayBack_)[0], state->backCalibrationDataBuffer()}};
  for (const auto& lens : lenses) {
    if (planes)
      kernel->encodeToCommandBuffer(lens.commandBuffer, texture(lens.first), texture(lens.second), lens.destination,
                                    state->colorConversionBuffer(), lens.calibration);
    else
      kernel->encodeToCommandBuffer(lens.commandBuffer, texture(lens.first), lens.destination, lens.calibration);
  }
  // Passes left by a frame that failed midway are dropped here; otherwise warpComputeCostMap would
  // judge this frame by their status too.
  warpPasses_.clear();
  commit(pair, warpPasses_, debugExport_);
  if (debugExport_) {
    ZVSphericalUtilities::exportPNGForMTLTexture(lenses[0].destination,
                                                 planes ? "frontYUVWarpOverlayStart" : "frontRGBWarpOverlayStart",
                                                 debugOutputDirectory_);
    ZVSphericalUtilities::exportPNGForMTLTexture(lenses[1].destination,
                                                 planes ? "backYUVWarpOverlayStart" : "backRGBWarpOverlayStart",
                                                 debugOutputDirectory_);
  }
  warpPipelineBandGaussian();
}

void ZVSphericalNewRenderBuffer::warpPipelineBandGaussian() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState()) return failWarp(noPipeline());
  const auto blur = state->kernels() ? state->kernels()->gaussianBlurKernel() : nullptr;
  const PassPair pair =
      passPair(commandQueue_, "frontWarpGaussianPyramidCommandBuffer", "backWarpGaussianPyramidCommandBuffer");
  const auto& frontLevels = levels(warpOverlapArrayFront_);
  const auto& backLevels = levels(warpOverlapArrayBack_);
  // The loop runs to the front pyramid's size and indexes the back one with the same i, so the
  // back pyramid must have at least as many levels.
  if (!blur || !pair || backLevels.size() < frontLevels.size()) return failWarp(noPipeline());
  // Level i is blurred from level i - 1, which was written just before on the same command buffer,
  // so the levels must be encoded in rising order. With 4 levels that is three blurs per lens;
  // with a single level nothing is encoded and the band goes on unblurred.
  for (size_t i = 1; i < frontLevels.size(); ++i) {
    blur->encode5x5BlurCommandBuffer(pair.front, frontLevels[i - 1], frontLevels[i], false);
    blur->encode5x5BlurCommandBuffer(pair.back, backLevels[i - 1], backLevels[i], false);
  }
  commit(pair, warpPasses_, debugExport_);
  if (debugExport_) {
    for (size_t i = 0; i < frontLevels.size(); ++i) {
      ZVSphericalUtilities::exportPNGForMTLTexture(frontLevels[i], "warpOverlapArrayFront_" + std::to_string(i),
                                                   debugOutputDirectory_);
      ZVSphericalUtilities::exportPNGForMTLTexture(backLevels[i], "warpOverlapArrayBack_" + std::to_string(i),
                                                   debugOutputDirectory_);
    }
  }
  warpPipelineImageDerivative();
}

void ZVSphericalNewRenderBuffer::warpPipelineImageDerivative() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState()) return failWarp(noPipeline());
  const auto derivative = state->kernels() ? state->kernels()->imageDerivativeKernel() : nullptr;
  const PassPair pair =
      passPair(commandQueue_, "frontWarpImageDerivativeCommandBuffer", "backWarpImageDerivativeCommandBuffer");
  if (!derivative || !pair || !texture(frontDerivativeOutput_) || !texture(backDerivativeOutput_))
    return failWarp(noPipeline());
  // The derivative is taken from the last, most blurred level. back() needs a pyramid with levels,
  // which warpPipelineStartWithLenses has checked at the head of the chain.
  derivative->encodeToCommandBuffer(pair.front, levels(warpOverlapArrayFront_).back(), texture(frontDerivativeOutput_));
  derivative->encodeToCommandBuffer(pair.back, levels(warpOverlapArrayBack_).back(), texture(backDerivativeOutput_));
  commit(pair, warpPasses_, debugExport_);
  if (debugExport_) {
    ZVSphericalUtilities::exportPNGForMTLTexture(texture(frontDerivativeOutput_), "frontWarpDerivativeOutput",
                                                 debugOutputDirectory_);
    ZVSphericalUtilities::exportPNGForMTLTexture(texture(backDerivativeOutput_), "backWarpDerivativeOutput",
                                                 debugOutputDirectory_);
  }
  warpComputeCostMap();
}

// The step of the chain that waits even in a normal run, because the seam search runs on the
// processor and needs the finished cost map. It also gathers the status of the passes before it,
// so their failures surface here.
void ZVSphericalNewRenderBuffer::warpComputeCostMap() {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState()) return failWarp(noPipeline());
  const auto cost = state->kernels() ? state->kernels()->costMapKernel() : nullptr;
  const platform::gpu::TexturePtr map = texture(costMapOutputTexture_);
  const platform::gpu::CommandBufferPtr commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  if (!cost || !map || !commandBuffer || !state->metalState()) return failWarp(noPipeline());
  commandBuffer->setLabel("costMapComputeCommandBuffer");
  cost->encodeToCommandBuffer(commandBuffer, texture(frontDerivativeOutput_), texture(backDerivativeOutput_), map,
                              state->backCalibrationDataBuffer());
  const uint32_t width = map->width(), height = map->height();
  // size_t keeps the products out of 32-bit arithmetic. A map of 1024 by 148 texels takes 8192
  // bytes a row and 8192 * 148 = 1212416 bytes in all.
  const size_t bytesPerRow = size_t{width} * kTexelBytes;
  const platform::gpu::BufferPtr readBack = state->metalState()->device()->newBuffer(bytesPerRow * height, 0);
  if (!readBack) return failWarp(noPipeline());
  const auto blit = commandBuffer->blitCommandEncoder();
  // The copy is encoded behind the cost kernel on the same command buffer, so it reads the
  // finished map.
  blit->copyFromTextureToBuffer(map, 0, 0, {0, 0, 0}, {width, height, 1}, readBack, 0, bytesPerRow,
                                bytesPerRow * height);
  blit->endEncoding();
  commandBuffer->commit();
  // The queue runs in commit order, so this wait covers every warp pass of the frame.
  commandBuffer->waitUntilCompleted();
  warpPasses_.push_back(commandBuffer);
  const bool failed = std::any_of(warpPasses_.begin(), warpPasses_.end(), [](const auto& pass) {
    return pass->status() != platform::gpu::CommandBufferStatus::Completed;
  });
  warpPasses_.clear();
  if (failed) return failWarp(warpError(kZVSphericalNewRenderBufferGPUFailed, "The stitch pass failed on the GPU."));
  if (debugExport_) ZVSphericalUtilities::exportPNGForMTLTexture(map, "costMapOutputTexture", debugOutputDirectory_);

  const std::vector<double> costs = ZVSeamSearch::costsFromCostMapTexels(
      {static_cast<const uint8_t*>(readBack->contents()), readBack->length()}, static_cast<int>(width),
      static_cast<int>(height));
  const std::vector<int32_t> path = ZVSeamSearch::computeShortestCircularPath(
      costs, static_cast<int>(width), static_cast<int>(height), ZVSeamSearch::kMaxDy);

  // At this level the seam itself is the product: no displacement map is made and
  // continueAfterWarp is not reached. A serializer in read mode gets nothing added.
  if (state->stitchSettings() && state->stitchSettings()->stitchLevel() == 3) {
    // Writing the warp data file: the frame ends with its seam stored.
    if (warpSerializer_ && !warpSerializer_->readMode()) warpSerializer_->addShortestPathArray(path);
    return finishDataFileFrame();
  }
  processShortestPath(path);
}

// Turns a seam, stored or just found, into the displacement map: the seam library fills the
// uniforms on the processor and the kernel draws from them into testDisplacementMapOutputTexture_.
// Outside a debug run the frame goes on without waiting for that pass.
void ZVSphericalNewRenderBuffer::processShortestPath(const std::vector<int32_t>& path) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState()) return failWarp(noPipeline());
  const auto kernel = state->kernels() ? state->kernels()->costMapKernel() : nullptr;
  const platform::gpu::CommandBufferPtr commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  if (!workingWarpDisplacementUniformsBuffer_ && state->metalState())
    workingWarpDisplacementUniformsBuffer_ =
        state->metalState()->device()->newBuffer(sizeof(ZVWarpDisplacement::Uniforms), 0);
  const platform::gpu::BufferPtr& uniforms = workingWarpDisplacementUniformsBuffer_;
  // The library call has to stay last in this chain: the tests before it make sure that the
  // uniform buffer exists and is long enough for the struct written through contents().
  if (!kernel || !commandBuffer || !uniforms || uniforms->length() < sizeof(ZVWarpDisplacement::Uniforms) ||
      !texture(testDisplacementMapOutputTexture_) ||
      !ZVWarpDisplacement::processShortestPath(path, lensShift(*state),
                                               *static_cast<ZVWarpDisplacement::Uniforms*>(uniforms->contents())))
    return failWarp(noPipeline());
  commandBuffer->setLabel("warpDisplacementCommandBuffer");
  kernel->encodeToCommandBuffer(commandBuffer, texture(testDisplacementMapOutputTexture_), uniforms);
  commandBuffer->commit();
  // The frame's end checks it with the lens passes.
  earlierPasses_.push_back(commandBuffer);
  if (debugExport_) {
    commandBuffer->waitUntilCompleted();
    ZVSphericalUtilities::exportPNGForMTLTexture(texture(testDisplacementMapOutputTexture_),
                                                 "displacementMapOutputTexture", debugOutputDirectory_);
  }
  continueAfterWarp();
}

// The processor's way to a displacement map, from one disparity per cost map column. The comma
// expressions report the failure and return false, so the frame has already been ended when false
// comes back.
bool ZVSphericalNewRenderBuffer::computeDisplacementMapFromShortestPath(std::span<const float> disparities) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState()) return failWarp(noPipeline()), false;
  const int width = texture(costMapOutputTexture_) ? static_cast<int>(texture(costMapOutputTexture_)->width())
                                                   : ZVWarpDisplacement::kCostMapWidth;
  // The count has to match the columns exactly: a map 1024 wide takes 1024 disparities, and the
  // field is then built for 1024 by 512.
  if (disparities.size() != static_cast<size_t>(width)) return failWarp(noPipeline()), false;
  const std::vector<float> pairs = ZVWarpDisplacement::displacementPairs(disparities, lensShift(*state));
  return computeDisplacementMapIntegralImageCpu(pairs, width, width / 2);
}

bool ZVSphericalNewRenderBuffer::computeDisplacementMapIntegralImageCpu(std::span<const float> pairs, int width,
                                                                       int height) {
  const std::shared_ptr<ZVRendererStateOld> state = renderState();
  if (!state || !state->metalState()) return failWarp(noPipeline()), false;
  const std::vector<float> field = ZVWarpDisplacement::integralImageDisplacementMap(pairs, width, height);
  platform::gpu::TexturePtr map;
  if (!field.empty() && state->metalState()) {
    // The row count comes from the field, two floats to a texel, and not from the height passed
    // in: 524288 floats at a width of 1024 give 524288 / 2048 = 256 rows.
    const auto rows = static_cast<uint32_t>(field.size() / (2 * static_cast<size_t>(width)));
    auto descriptor = platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::RG32Float,
                                                                  static_cast<uint32_t>(width), rows);
    descriptor.usage = platform::gpu::kTextureUsageShaderRead | platform::gpu::kTextureUsageShaderWrite;
    map = state->metalState()->device()->newTexture(descriptor);
    // The row pitch is width * 2 floats, 8192 bytes at a width of 1024. A failed upload clears
    // map, so a texture without its data takes the same failure path as a missing one.
    if (map && !map->replaceRegion(platform::gpu::Region::make2D(0, 0, static_cast<uint32_t>(width), rows), 0,
                                   field.data(), static_cast<size_t>(width) * 2 * sizeof(float)))
      map = nullptr;
  }
  if (!map) return failWarp(noPipeline()), false;
  map->setLabel("displacementTexture");
  // Stored only after the upload has succeeded. This texture comes straight from the device and
  // not from the texture manager, which is why free just drops it.
  displacementMapOutputTexture_ = map;
  if (debugExport_)
    ZVSphericalUtilities::exportPNGForMTLTexture(map, "displacementMapOutputTexture", debugOutputDirectory_);
  continueAfterWarp();
  return true;
}
