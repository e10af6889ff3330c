/*
 * Turns each pre-stitch pass into one call of the base class's encodeCompute or encodeRender,
 * giving it a label, a pipeline and ordered lists of textures and arguments. The compute methods
 * share one path: leave early on an empty destination, build the pipeline if its slot is empty,
 * then dispatch over the destination's width and height. The render methods are const, take the
 * pass descriptor and pipeline state from the caller, and touch none of the slots. The lists carry
 * no indices, so an element's place is all that ties it to a shader argument, and a reordering
 * here needs the same change in the shader.
 */
#include "OmniraKit/Renderer/Kernels/ZVIQPreStitchKernel.h"

using platform::gpu::CommandBufferPtr;
using platform::gpu::RenderPassDescriptorPtr;
using platform::gpu::RenderPipelineStatePtr;
using BufferPtr = platform::gpu::BufferPtr;
using TexturePtr = platform::gpu::TexturePtr;

namespace {
// The `front` flag is one byte of constant data.
ZVRenderKernel::Argument frontFlag(bool front) { return ZVRenderKernel::Argument::value(uint8_t{front ? uint8_t{1} : uint8_t{0}}); }
}  // namespace

// Each builder empties its slot before asking the base class to fill it. A direct call therefore
// replaces a pipeline that already exists, and a failed rebuild does not leave the old one in use.
// A new compute pass needs a line here as well as a slot and a declaration in the header.
#define ZV_BUILDER(method, slot, function, message) \
  void ZVIQPreStitchKernel::method() {              \
    slot.reset();                                   \
    pipeline(slot, function, message);              \
  }
// The quoted function names are looked up at run time, so the C++ compiler cannot catch a misspelt
// or renamed one; it shows up only as the logged message when the pipeline is first built.
ZV_BUILDER(generateRgbExposureCompPipeline, rgbExposureComp_, "rgbExposureCompIQ8",
           "Error occurred when compiling RgbExposureCompPipeline %@")
ZV_BUILDER(generateYCbCrExposureCompPipeline, yCbCrExposureComp_, "yCbCrExposureCompIQ8",
           "Error occurred when compiling YCbCrExposureCompPipeline %@")
ZV_BUILDER(generateEacStatsImageCompPipeline, eacStatsImage_, "eacStatsImageGenerate",
           "Error occurred when compiling EacStatsImageCompPipeline %@")
ZV_BUILDER(generateFishEyeToProjectionGTMCompPipeline, projectionGTM_, "fishEyeToProjectionIQ8GTM",
           "Error occurred when compiling FishEyeToProjectionGTMCompPipeline %@")
ZV_BUILDER(generateFishEyeToProjectionGTMWarpCompPipeline, projectionGTMWarp_, "fishEyeToProjectionIQ8GTMWarp",
           "Error occurred when compiling FishEyeToProjectionGTMWarpCompPipeline %@")
ZV_BUILDER(generateFishEyeToProjectionCompPipeline, projection_, "fishEyeToProjectionIQ8",
           "Error occurred when compiling FishEyeToProjectionCompPipeline %@")
ZV_BUILDER(generateFishEyeToProjectionWarpCompPipeline, projectionWarp_, "fishEyeToProjectionIQ8Warp",
           "Error occurred when compiling FishEyeToProjectionWarpCompPipeline %@")
#undef ZV_BUILDER

void ZVIQPreStitchKernel::encodeRgbExposureComp(const CommandBufferPtr& commandBuffer, const TexturePtr& inputTexture,
                                                const TexturePtr& destinationTexture, const TexturePtr& flatInverse,
                                                const TexturePtr& sRGBInverse, const BufferPtr& calibration,
                                                const BufferPtr& imageParams, const Fences* fences) {
  // The test comes before the build, so a pass with nothing to write never costs a compilation. On
  // this path the fences are neither waited on nor updated by this call, which matters to a later
  // pass that expects an update from here.
  if (!hasTexels(destinationTexture)) return;
  // The slot doubles as the "already built" flag. After a successful build later calls skip this
  // line; after a failed one the slot is still empty, so a lasting failure costs one build attempt
  // per call.
  if (!rgbExposureComp_) generateRgbExposureCompPipeline();
  // Texture places are 0 input, 1 destination, 2 flatInverse, 3 sRGBInverse; the arguments are 0
  // calibration and 1 imageParams. The size comes from the destination, so a 2000 by 1000
  // destination is dispatched as 2000 by 1000 whatever the input measures.
  encodeCompute(commandBuffer, "RGBExposuerCompensationCommandEncoder", rgbExposureComp_,
                {inputTexture, destinationTexture, flatInverse, sRGBInverse},
                {Argument::of(calibration), Argument::of(imageParams)}, fences, destinationTexture->width(),
                destinationTexture->height());
}

// Does the same job as encodeRgbExposureComp for a source that arrives as two planes. It has its
// own pipeline, so using one source format never compiles the shader of the other.
void ZVIQPreStitchKernel::encodeYCbCrExposureComp(const CommandBufferPtr& commandBuffer, const TexturePtr& textureY,
                                                  const TexturePtr& textureCbCr, const TexturePtr& destinationTexture,
                                                  const TexturePtr& flatInverse, const TexturePtr& sRGBInverse,
                                                  const BufferPtr& calibration, const BufferPtr& imageParams,
                                                  const Fences* fences) {
  if (!hasTexels(destinationTexture)) return;
  if (!yCbCrExposureComp_) generateYCbCrExposureCompPipeline();
  // The second source plane pushes every later texture up by one place compared with the RGB pass:
  // destination is 2, flatInverse 3 and sRGBInverse 4. Chroma planes are often smaller than luma
  // planes, and taking the size from the destination keeps that from shrinking the dispatch.
  encodeCompute(commandBuffer, "YCbCrExposuerCompensationCommandEncoder", yCbCrExposureComp_,
                {textureY, textureCbCr, destinationTexture, flatInverse, sRGBInverse},
                {Argument::of(calibration), Argument::of(imageParams)}, fences, destinationTexture->width(),
                destinationTexture->height());
}

// One call covers both lenses, where the other compute methods handle one lens per call. The front
// and back textures must hold their compensated images before this runs; passing the fences those
// passes updated makes this dispatch wait for them.
void ZVIQPreStitchKernel::encodeEacStatsImage(const CommandBufferPtr& commandBuffer, const TexturePtr& front,
                                              const TexturePtr& back, const TexturePtr& destinationTexture,
                                              const BufferPtr& frontCalibration, const BufferPtr& backCalibration,
                                              const Fences* fences) {
  if (!hasTexels(destinationTexture)) return;
  if (!eacStatsImage_) generateEacStatsImageCompPipeline();
  // Front precedes back in both lists, so texture 0 goes with calibration 0 and texture 1 with
  // calibration 1. Swapping the pair in one list alone would match each lens with the other's
  // calibration.
  encodeCompute(commandBuffer, "EacStatsImageGeneratorCommandEncoder", eacStatsImage_,
                {front, back, destinationTexture}, {Argument::of(frontCalibration), Argument::of(backCalibration)},
                fences, destinationTexture->width(), destinationTexture->height());
}

// Projects one lens and applies the colour chain in a single dispatch, with no texture in between.
// It is called once per lens, each time with that lens's input and calibration.
void ZVIQPreStitchKernel::encodeProjectionGTM(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                              const TexturePtr& destination, const TexturePtr& gtmLut,
                                              const TexturePtr& left, const TexturePtr& right,
                                              const TexturePtr& rgbCurve, const TexturePtr& colourCurve,
                                              const TexturePtr& staticToneMapping, const BufferPtr& awb,
                                              const BufferPtr& luma, const BufferPtr& blackpoint,
                                              const BufferPtr& weights, const BufferPtr& calibration,
                                              const Fences* fences) {
  if (!hasTexels(destination)) return;
  if (!projectionGTM_) generateFishEyeToProjectionGTMCompPipeline();
  // Texture places are 0 input, 1 destination, 2 gtmLut, 3 left, 4 right, 5 rgbCurve, 6
  // colourCurve, 7 staticToneMapping. The arguments run 0 awb, 1 luma, 2 blackpoint, 3 weights, 4
  // calibration. The three other projection variants differ from this layout, so their lists
  // cannot be copied from here unchanged.
  encodeCompute(commandBuffer, "fishEyeToProjectionIQ8GTMCommandEncoder", projectionGTM_,
                {input, destination, gtmLut, left, right, rgbCurve, colourCurve, staticToneMapping},
                {Argument::of(awb), Argument::of(luma), Argument::of(blackpoint), Argument::of(weights),
                 Argument::of(calibration)},
                fences, destination->width(), destination->height());
}

// Differs from encodeProjectionGTM by the warp texture and the front flag, which tells the shader
// which lens it is working on. The flag has to agree with the input and calibration passed in the
// same call, since nothing here compares them.
void ZVIQPreStitchKernel::encodeProjectionGTMWarp(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                                  const TexturePtr& destination, const TexturePtr& warp,
                                                  const TexturePtr& gtmLut, const TexturePtr& left,
                                                  const TexturePtr& right, const TexturePtr& rgbCurve,
                                                  const TexturePtr& colourCurve, const TexturePtr& staticToneMapping,
                                                  const BufferPtr& awb, const BufferPtr& luma,
                                                  const BufferPtr& blackpoint, const BufferPtr& weights,
                                                  const BufferPtr& calibration, bool front, const Fences* fences) {
  if (!hasTexels(destination)) return;
  if (!projectionGTMWarp_) generateFishEyeToProjectionGTMWarpCompPipeline();
  // The warp sits at place 2, right after the destination, and moves the rest up by one: gtmLut
  // goes from 2 to 3 and staticToneMapping from 7 to 8. The front flag is appended after the
  // buffers as argument 5, so places 0 to 4 stay as in the pass without warp.
  encodeCompute(commandBuffer, "fishEyeToProjectionIQ8GTMWarpCommandEncoder", projectionGTMWarp_,
                {input, destination, warp, gtmLut, left, right, rgbCurve, colourCurve, staticToneMapping},
                {Argument::of(awb), Argument::of(luma), Argument::of(blackpoint), Argument::of(weights),
                 Argument::of(calibration), frontFlag(front)},
                fences, destination->width(), destination->height());
}

// The variant without tone mapping takes no gtmLut, staticToneMapping, luma or blackpoint, so a
// caller need not create them when tone mapping is off.
void ZVIQPreStitchKernel::encodeProjection(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                           const TexturePtr& destination, const TexturePtr& left,
                                           const TexturePtr& right, const TexturePtr& rgbCurve,
                                           const TexturePtr& colourCurve, const BufferPtr& awb,
                                           const BufferPtr& weights, const BufferPtr& calibration,
                                           const Fences* fences) {
  if (!hasTexels(destination)) return;
  if (!projection_) generateFishEyeToProjectionCompPipeline();
  // Leaving out the tone-mapping inputs closes the gaps instead of keeping empty places. The left
  // LUT moves from 3 to 2, weights from argument 3 to 1, and calibration from 4 to 2, so this
  // shader needs its own numbering.
  encodeCompute(commandBuffer, "fishEyeToProjectionIQ8CommandEncoder", projection_,
                {input, destination, left, right, rgbCurve, colourCurve},
                {Argument::of(awb), Argument::of(weights), Argument::of(calibration)}, fences, destination->width(),
                destination->height());
}

void ZVIQPreStitchKernel::encodeProjectionWarp(const CommandBufferPtr& commandBuffer, const TexturePtr& input,
                                               const TexturePtr& destination, const TexturePtr& warp,
                                               const TexturePtr& left, const TexturePtr& right,
                                               const TexturePtr& rgbCurve, const TexturePtr& colourCurve,
                                               const BufferPtr& awb, const BufferPtr& weights,
                                               const BufferPtr& calibration, bool front, const Fences* fences) {
  if (!hasTexels(destination)) return;
  if (!projectionWarp_) generateFishEyeToProjectionWarpCompPipeline();
  // With warp at place 2 the LUTs follow at 3 and 4 and the curves at 5 and 6. The flag is
  // argument 3 here, against 5 in the tone-mapped pass, because only three buffers come before it.
  encodeCompute(commandBuffer, "fishEyeToProjectionIQ8WarpCommandEncoder", projectionWarp_,
                {input, destination, warp, left, right, rgbCurve, colourCurve},
                {Argument::of(awb), Argument::of(weights), Argument::of(calibration), frontFlag(front)}, fences,
                destination->width(), destination->height());
}

// The caller's descriptor decides the target, so there is no destination parameter, no empty check
// and no size to pass. The method takes no fences either, so any ordering against compute passes
// has to be arranged by the caller.
void ZVIQPreStitchKernel::encodeCubeGTM(const CommandBufferPtr& commandBuffer, const RenderPassDescriptorPtr& pass,
                                        const RenderPipelineStatePtr& state, const BufferPtr& vertexBuffer,
                                        const TexturePtr& input, const TexturePtr& gtmLut, const TexturePtr& left,
                                        const TexturePtr& right, const TexturePtr& rgbCurve,
                                        const TexturePtr& colourCurve, const TexturePtr& staticToneMapping,
                                        const BufferPtr& awb, const BufferPtr& luma, const BufferPtr& blackpoint,
                                        const BufferPtr& weights, const BufferPtr& calibration) const {
  // Without a destination in the list, each texture after the input sits one place lower than in
  // encodeProjectionGTM: gtmLut is 1 instead of 2 and staticToneMapping 6 instead of 7. The
  // argument order is the same in both.
  encodeRender(commandBuffer, pass, "fishEyeToCubeIQ8GTMCommandEncoder", state, vertexBuffer,
               {input, gtmLut, left, right, rgbCurve, colourCurve, staticToneMapping},
               {Argument::of(awb), Argument::of(luma), Argument::of(blackpoint), Argument::of(weights),
                Argument::of(calibration)});
}

void ZVIQPreStitchKernel::encodeCubeGTMWarp(const CommandBufferPtr& commandBuffer, const RenderPassDescriptorPtr& pass,
                                            const RenderPipelineStatePtr& state, const BufferPtr& vertexBuffer,
                                            const TexturePtr& input, const TexturePtr& warp, const TexturePtr& gtmLut,
                                            const TexturePtr& left, const TexturePtr& right,
                                            const TexturePtr& rgbCurve, const TexturePtr& colourCurve,
                                            const TexturePtr& staticToneMapping, const BufferPtr& awb,
                                            const BufferPtr& luma, const BufferPtr& blackpoint,
                                            const BufferPtr& weights, const BufferPtr& calibration, bool front) const {
  // Here the warp is texture 1, not 2 as in the compute pass, and gtmLut follows at 2. The front
  // flag is again argument 5, after the five buffers.
  encodeRender(commandBuffer, pass, "fishEyeToCubeIQ8GTMWarpCommandEncoder", state, vertexBuffer,
               {input, warp, gtmLut, left, right, rgbCurve, colourCurve, staticToneMapping},
               {Argument::of(awb), Argument::of(luma), Argument::of(blackpoint), Argument::of(weights),
                Argument::of(calibration), frontFlag(front)});
}

// The state passed in must have been built for the shader without tone mapping, because this
// method only chooses the lists and the label and does not look at the state.
void ZVIQPreStitchKernel::encodeCube(const CommandBufferPtr& commandBuffer, const RenderPassDescriptorPtr& pass,
                                     const RenderPipelineStatePtr& state, const BufferPtr& vertexBuffer,
                                     const TexturePtr& input, const TexturePtr& left, const TexturePtr& right,
                                     const TexturePtr& rgbCurve, const TexturePtr& colourCurve, const BufferPtr& awb,
                                     const BufferPtr& weights, const BufferPtr& calibration) const {
  // Places are 0 input, 1 left, 2 right, 3 rgbCurve and 4 colourCurve, with awb, weights and
  // calibration as arguments 0 to 2.
  encodeRender(commandBuffer, pass, "fishEyeToCubeIQ8CommandEncoder", state, vertexBuffer,
               {input, left, right, rgbCurve, colourCurve},
               {Argument::of(awb), Argument::of(weights), Argument::of(calibration)});
}

// Warp takes place 1 and the LUTs and curves move to 2 through 5, while the front flag becomes
// argument 3. As the label is shared, a capture tells this pass from encodeCube by its bindings,
// not by its name.
void ZVIQPreStitchKernel::encodeCubeWarp(const CommandBufferPtr& commandBuffer, const RenderPassDescriptorPtr& pass,
                                         const RenderPipelineStatePtr& state, const BufferPtr& vertexBuffer,
                                         const TexturePtr& input, const TexturePtr& warp, const TexturePtr& left,
                                         const TexturePtr& right, const TexturePtr& rgbCurve,
                                         const TexturePtr& colourCurve, const BufferPtr& awb,
                                         const BufferPtr& weights, const BufferPtr& calibration, bool front) const {
  // The label is the one of the pass without warp.
  encodeRender(commandBuffer, pass, "fishEyeToCubeIQ8CommandEncoder", state, vertexBuffer,
               {input, warp, left, right, rgbCurve, colourCurve},
               {Argument::of(awb), Argument::of(weights), Argument::of(calibration), frontFlag(front)});
}
