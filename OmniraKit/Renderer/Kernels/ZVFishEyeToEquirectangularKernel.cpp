/*
 * Turns each projection variant into one compute or render pass. The compute overloads only choose
 * a Pipeline value and lay out textures and arguments; compute() then checks the destination, gets
 * the pipeline from built() and encodes. built() fills pipelines_ on demand under buildMutex_,
 * using the function name from kPipelineRows. The render overloads bypass all of this and pass the
 * caller's pipeline straight to encodeRender. List order matters throughout, since textures and
 * arguments are handed over by position.
 */
#include "OmniraKit/Renderer/Kernels/ZVFishEyeToEquirectangularKernel.h"

namespace {

// The shader function to look up and the message for a failed build, kept together so that one
// index selects both.
struct PipelineRow {
  const char* function;
  const char* failure;
};
// Indexed by the Pipeline enum, so rows must stay in enum order: kRGBWarp is 2 and picks the third
// row, fishEyeToEquirectangularRGBWarp. In the test and side-by-side pairs RGB comes before YUV.
// An extra row fails to compile, but a missing one does not: the last entry would silently hold
// null pointers.
constexpr std::array<PipelineRow, ZVFishEyeToEquirectangularKernel::kPipelineCount> kPipelineRows = {{
    {"fishEyeToEquirectangularSingle", "Error occurred when compiling SingleComputePipeline %@"},
    {"fishEyeToEquirectangularPhoto", "Error occurred when compiling PhotoPipeline %@"},
    {"fishEyeToEquirectangularRGBWarp", "Error occurred when compiling RgbWarpPipeline %@"},
    {"fishEyeToEquirectangularRGBWarpExtraLut", "Error occurred when compiling RgbWarpExtraLutPipeline %@"},
    {"fishEyeToEquirectangularYUVWarp", "Error occurred when compiling YuvWarpPipeline %@"},
    {"testLimitedRGBFunction", "Error occurred when compiling TestLimitedRGBPipeline %@"},
    {"testLimitedYUVFunction", "Error occurred when compiling TestLimitedYUVPipeline %@"},
    {"testLimitedRGBFunctionV2", "Error occurred when compiling TestLimitedRGBPipelineV2 %@"},
    {"testLimitedYUVFunctionV2", "Error occurred when compiling TestLimitedYUVPipelineV2 %@"},
    {"sideBySideFisheyeRGBFunctionV2", "Error occurred when compiling SideBySideFisheyeRGBPipelineV2 %@"},
    {"sideBySideFisheyeYUVFunctionV2", "Error occurred when compiling SideBySideFisheyeYUVPipelineV2 %@"},
}};

constexpr const char* kEncoderLabel = "FishEyeEncoder";

// Gives the shader a flag of exactly one byte holding 0 or 1; C++ leaves the size of bool to the
// implementation.
uint8_t byte(bool v) { return v ? 1 : 0; }

}  // namespace

using Kernel = ZVFishEyeToEquirectangularKernel;
using platform::gpu::RenderPassDescriptorPtr;
using platform::gpu::RenderPipelineStatePtr;

// Takes no lock, because built() calls it with buildMutex_ held and a std::mutex cannot be locked
// twice by one thread. A direct caller must therefore keep it from overlapping with encoders that
// use the same pipeline. The value must be below kPipelineCount, as it indexes both arrays
// unchecked.
void Kernel::generatePipeline(Pipeline which) {
  pipelines_[which].reset();
  pipeline(pipelines_[which], kPipelineRows[which].function, kPipelineRows[which].failure);
}

// One mutex covers every slot, so a first build also holds up lookups of other pipelines. The
// result is returned by value and copied before the lock is released, so the caller does not read
// the slot unlocked. If a build leaves the slot empty, the caller gets an empty pointer and the
// next call builds again.
Kernel::PipelinePtr Kernel::built(Pipeline which) {
  std::lock_guard lock(buildMutex_);
  if (!pipelines_[which]) generatePipeline(which);
  return pipelines_[which];
}

// The destination is passed twice, in the texture list for binding and on its own for the size,
// because its list position varies: 2 for kSingle but 1 for kPhoto. Both must be the same texture.
void Kernel::compute(Pipeline which, const CommandBufferPtr& commandBuffer, const char* label,
                     std::initializer_list<TexturePtr> textures, std::initializer_list<Argument> buffers,
                     const Fences* fences, const TexturePtr& destination) {
  if (!hasTexels(destination)) return;
  // The lock inside built() is released before encodeCompute starts, so encoding on several queues
  // is not serialized by it.
  encodeCompute(commandBuffer, label, built(which), textures, buffers, fences, destination->width(),
                destination->height());
}

void Kernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                                   const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                                   const TexturePtr& toneCurveLutTexture, const TexturePtr& toneCurveForwardLutTexture,
                                   const BufferPtr& colorConversionBuffer, const BufferPtr& calibrationDataBuffer,
                                   const BufferPtr& imageParamsBuffer, bool useIQA, const Fences* fences) {
  // Textures run Y 0, CbCr 1, destination 2, then the two tone curves at 3 and 4. No lens flag is
  // passed, unlike in the warp variants.
  compute(kSingle, commandBuffer, kEncoderLabel,
          {textureY, textureCbCr, destinationTexture, toneCurveLutTexture, toneCurveForwardLutTexture},
          {Argument::of(colorConversionBuffer), Argument::of(calibrationDataBuffer), Argument::of(imageParamsBuffer),
           Argument::value(byte(useIQA))},
          fences, destinationTexture);
}

// Has as many parameters as the RGB warp overload below. Only the place of the bool separates
// them: here two buffers come first, then the flag.
void Kernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                   const TexturePtr& destinationTexture, const TexturePtr& toneCurveLutTexture,
                                   const TexturePtr& toneCurveForwardLutTexture, const BufferPtr& calibrationDataBuffer,
                                   const BufferPtr& imageParamsBuffer, bool useIQA, const Fences* fences) {
  compute(kPhoto, commandBuffer, kEncoderLabel,
          {inputTexture, destinationTexture, toneCurveLutTexture, toneCurveForwardLutTexture},
          {Argument::of(calibrationDataBuffer), Argument::of(imageParamsBuffer), Argument::value(byte(useIQA))}, fences,
          destinationTexture);
}

// With the bool between the two buffers, the second texture is the warp map and the third the
// destination; in the photo overload the second is already the destination. Moving the flag at a
// call site would change the meaning of the textures.
void Kernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                   const TexturePtr& warpTexture, const TexturePtr& destinationTexture,
                                   const TexturePtr& toneCurveLutTexture, const BufferPtr& calibrationDataBuffer,
                                   bool front, const BufferPtr& imageParamsBuffer, const Fences* fences) {
  compute(kRGBWarp, commandBuffer, kEncoderLabel, {inputTexture, warpTexture, destinationTexture, toneCurveLutTexture},
          {Argument::of(calibrationDataBuffer), Argument::value(byte(front)), Argument::of(imageParamsBuffer)}, fences,
          destinationTexture);
}

void Kernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                   const TexturePtr& warpTexture, const TexturePtr& destinationTexture,
                                   const TexturePtr& toneCurveLutTexture, const TexturePtr& toneCurveForwardLutTexture,
                                   const BufferPtr& calibrationDataBuffer, bool front,
                                   const BufferPtr& imageParamsBuffer, bool useIQA, const Fences* fences) {
  // Extends the kRGBWarp layout only at the end: the forward curve becomes texture 4 and useIQA
  // the fourth argument, while the earlier entries keep their places.
  compute(kRGBWarpExtraLut, commandBuffer, "FishEyeEncoderExtraLut",
          {inputTexture, warpTexture, destinationTexture, toneCurveLutTexture, toneCurveForwardLutTexture},
          {Argument::of(calibrationDataBuffer), Argument::value(byte(front)), Argument::of(imageParamsBuffer),
           Argument::value(byte(useIQA))},
          fences, destinationTexture);
}

void Kernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                                   const TexturePtr& textureCbCr, const TexturePtr& warpTexture,
                                   const TexturePtr& destinationTexture, const TexturePtr& toneCurveLutTexture,
                                   const TexturePtr& toneCurveForwardLutTexture, const BufferPtr& colorConversionBuffer,
                                   const BufferPtr& calibrationDataBuffer, bool front,
                                   const BufferPtr& imageParamsBuffer, bool useIQA, const Fences* fences) {
  // The second plane moves the warp map to texture 2 and the destination to 3. The color
  // conversion buffer leads the arguments, so calibration is second and the lens flag third.
  compute(kYUVWarp, commandBuffer, "FishEyeEncoderYUVWarp",
          {textureY, textureCbCr, warpTexture, destinationTexture, toneCurveLutTexture, toneCurveForwardLutTexture},
          {Argument::of(colorConversionBuffer), Argument::of(calibrationDataBuffer), Argument::value(byte(front)),
           Argument::of(imageParamsBuffer), Argument::value(byte(useIQA))},
          fences, destinationTexture);
}

// Three textures select this overload and two the RGB one below. Neither takes fences, so ordering
// against other work is up to the caller.
void Kernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                                   const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                                   const BufferPtr& calibrationDataBuffer) {
  compute(kTestLimitedYUV, commandBuffer, kEncoderLabel, {textureY, textureCbCr, destinationTexture},
          {Argument::of(calibrationDataBuffer)}, nullptr, destinationTexture);
}

void Kernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                   const TexturePtr& destinationTexture, const BufferPtr& calibrationDataBuffer) {
  compute(kTestLimitedRGB, commandBuffer, kEncoderLabel, {inputTexture, destinationTexture},
          {Argument::of(calibrationDataBuffer)}, nullptr, destinationTexture);
}

// Needs its own name because its parameter types equal those of the version 1 overload. BufferPtr
// does not carry the record version, so a call with the wrong record would still compile.
void Kernel::encodeV2ToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                                     const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                                     const BufferPtr& calibrationDataV2Buffer) {
  compute(kTestLimitedYUVV2, commandBuffer, kEncoderLabel, {textureY, textureCbCr, destinationTexture},
          {Argument::of(calibrationDataV2Buffer)}, nullptr, destinationTexture);
}

void Kernel::encodeV2ToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                     const TexturePtr& destinationTexture, const BufferPtr& calibrationDataV2Buffer) {
  compute(kTestLimitedRGBV2, commandBuffer, kEncoderLabel, {inputTexture, destinationTexture},
          {Argument::of(calibrationDataV2Buffer)}, nullptr, destinationTexture);
}

// The lens flag follows the calibration buffer. The dispatch still spans the whole destination,
// not half of it; only the flag tells the shader which lens is meant.
void Kernel::encodeSideBySideToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                             const TexturePtr& destinationTexture,
                                             const BufferPtr& calibrationDataV2Buffer, bool front) {
  compute(kSideBySideFisheyeRGBV2, commandBuffer, kEncoderLabel, {inputTexture, destinationTexture},
          {Argument::of(calibrationDataV2Buffer), Argument::value(byte(front))}, nullptr, destinationTexture);
}

void Kernel::encodeSideBySideToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                                             const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                                             const BufferPtr& calibrationDataV2Buffer, bool front) {
  // Same arguments as the RGB form, but CbCr takes texture 1 and pushes the destination to 2.
  compute(kSideBySideFisheyeYUVV2, commandBuffer, kEncoderLabel, {textureY, textureCbCr, destinationTexture},
          {Argument::of(calibrationDataV2Buffer), Argument::value(byte(front))}, nullptr, destinationTexture);
}

// The type of the second parameter, a pass descriptor instead of a texture, separates the render
// overloads from the compute ones. There is no destination to check here, and neither pipelines_
// nor its mutex is touched.
void Kernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const RenderPassDescriptorPtr& passDescriptor,
                                   const RenderPipelineStatePtr& renderPipelineState, const BufferPtr& vertexBuffer,
                                   const TexturePtr& textureY, const TexturePtr& textureCbCr,
                                   const BufferPtr& calibrationDataV2Buffer) {
  encodeRender(commandBuffer, passDescriptor, kEncoderLabel, renderPipelineState, vertexBuffer, {textureY, textureCbCr},
               {Argument::of(calibrationDataV2Buffer)});
}

// The caller's pipeline must expect a single input texture; nothing here ties the pipeline state
// to the overload chosen.
void Kernel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const RenderPassDescriptorPtr& passDescriptor,
                                   const RenderPipelineStatePtr& renderPipelineState, const BufferPtr& vertexBuffer,
                                   const TexturePtr& inputTexture, const BufferPtr& calibrationDataV2Buffer) {
  encodeRender(commandBuffer, passDescriptor, kEncoderLabel, renderPipelineState, vertexBuffer, {inputTexture},
               {Argument::of(calibrationDataV2Buffer)});
}

void Kernel::encodeSideBySideToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                             const RenderPassDescriptorPtr& passDescriptor,
                                             const RenderPipelineStatePtr& renderPipelineState,
                                             const BufferPtr& vertexBuffer, const TexturePtr& textureY,
                                             const TexturePtr& textureCbCr, const BufferPtr& calibrationDataV2Buffer,
                                             bool front) {
  // Arguments keep the order of the side-by-side compute passes, calibration and then the lens
  // byte, but the texture list holds inputs only, as the target comes from the pass descriptor.
  encodeRender(commandBuffer, passDescriptor, kEncoderLabel, renderPipelineState, vertexBuffer, {textureY, textureCbCr},
               {Argument::of(calibrationDataV2Buffer), Argument::value(byte(front))});
}

void Kernel::encodeSideBySideToCommandBuffer(const CommandBufferPtr& commandBuffer,
                                             const RenderPassDescriptorPtr& passDescriptor,
                                             const RenderPipelineStatePtr& renderPipelineState,
                                             const BufferPtr& vertexBuffer, const TexturePtr& inputTexture,
                                             const BufferPtr& calibrationDataV2Buffer, bool front) {
  // Drawing both lenses takes two calls with opposite front values, since each call encodes one
  // lens.
  encodeRender(commandBuffer, passDescriptor, kEncoderLabel, renderPipelineState, vertexBuffer, {inputTexture},
               {Argument::of(calibrationDataV2Buffer), Argument::value(byte(front))});
}
