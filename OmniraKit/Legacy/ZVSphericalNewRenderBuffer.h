#pragma once
// One frame's worth of GPU work of the older renderer, pooled by its state manager: handed out for
// one stitch or render pass with the snapshot, command queue and completion delegate of that
// moment, and returned to its pool through the delegate when the pass has finished or failed.
// It takes a frame's pixel buffers in as texture views (front/back, top/bottom or one buffer),
// keeps the frame's uniform blocks (punch, stabilization, orientation, rolling shutter, EAC
// overlap scales), draws the stitched cube map through the snapshot's output pipeline into the
// on-screen drawable or the writer's texture, copies that texture into the writer's pixel buffer,
// and hands its working textures back to the texture manager in free(). A stitched single
// equirectangular buffer or a dual-track EAC pair is converted into the working cube map here;
// overlapped EAC tracks and dual-fisheye frames are projected onto two lens cubes, blended on one
// level or with the multiband pyramids, then stabilized or given the image-quality post-stitch
// step. Every frame ends in exactly one report to the delegate, which returns the buffer to its
// pool.
// A buffer is used by one pass at a time: set up on the requesting thread, then finished on the
// pass's thread (a GPU completion thread). The snapshot and the render texture, which the pool
// hands over, are guarded; the rest belongs to the pass that holds the buffer.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "OmniraKit/Legacy/PunchState.h"
#include "OmniraKit/Legacy/ZVRendererStateOld.h"
#include "OmniraKit/Legacy/ZVSphericalRenderBufferCompletionDelegate.h"
#include "OmniraKit/Renderer/ZVFrameData.h"
#include "OmniraKit/Renderer/ZVNewIQPostStitchParams.h"
#include "OmniraKit/Renderer/ZVRenderTexture.h"
#include "OmniraKit/Renderer/ZVRendererStabilizationUniforms.h"
#include "OmniraKit/Renderer/ZVSphericalImageParams.h"
#include "OmniraKit/Renderer/ZVTexturePyramid.h"
#include "OmniraKit/Seams/ZVNadirPointSearch.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/Buffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/RenderPassDescriptor.h"
#include "platform/gpu/SIMD.h"

class ZVConvertPixelFormat;
class ZVIQThumbnailKernel;
class ZVERSStabilizationParser;
class ZVWarpSerializer;
class ZVNadirSerializer;

// Intake.
inline constexpr int64_t kZVSphericalNewRenderBufferMissingPixelBuffers = 1;
inline constexpr int64_t kZVSphericalNewRenderBufferInvalidStitchedCount = 2;
inline constexpr int64_t kZVSphericalNewRenderBufferMissingPixelBuffer = 3;
inline constexpr int64_t kZVSphericalNewRenderBufferInvalidUnstitchedCount = 4;
inline constexpr int64_t kZVSphericalNewRenderBufferNoPixelBuffer = 11;
inline constexpr int64_t kZVSphericalNewRenderBufferInvalidMediaCount = 14;
// Render pass and writer output.
inline constexpr int64_t kZVSphericalNewRenderBufferNoRenderTexture = 5;
inline constexpr int64_t kZVSphericalNewRenderBufferNoDrawableTexture = 6;
inline constexpr int64_t kZVSphericalNewRenderBufferNoWriterTexture = 7;
inline constexpr int64_t kZVSphericalNewRenderBufferWrongPixelBufferSize = 8;
inline constexpr int64_t kZVSphericalNewRenderBufferNoWriterPixelBuffer = 9;
inline constexpr int64_t kZVSphericalNewRenderBufferNoWriterProvider = 10;
// The GPU did not finish the pass, or the snapshot has no pipeline state for it.
inline constexpr int64_t kZVSphericalNewRenderBufferGPUFailed = 16;
inline constexpr int64_t kZVSphericalNewRenderBufferNoPipelineState = 17;
// The media's EAC overlap scales give no seam strip inside the texture.
inline constexpr int64_t kZVSphericalNewRenderBufferInvalidOverlapEdges = 18;
// A stitch start with no frame source, or without the input textures of its layout: the frame
// ends with this error so that the pool gets its buffer back.
inline constexpr int64_t kZVSphericalNewRenderBufferNoPixelBufferProvider = 19;
inline constexpr int64_t kZVSphericalNewRenderBufferMissingInputTextures = 20;
// A dual-fisheye start whose calibration has no record of both lenses.
inline constexpr int64_t kZVSphericalNewRenderBufferNoLensCalibration = 21;

// How the single-level blend goes on, by writer, image-quality part B and stabilization.
enum class ZVNoMultibandContinuation {
  StabilizeThenRender,    // stabilization pass into the working cube, hand it over, output pass
  HandOverBlendThenRender,
  PostStitch,             // the image-quality post-stitch step on the blend
  StabilizeThenReport,    // stabilization pass, hand-over and report once the GPU is done
  HandOverBlendThenReport,
};

// Pixel-buffer slots of the intake.
enum ZVRenderBufferSlot : int32_t {
  ZVRenderBufferSlotFront = 0,
  ZVRenderBufferSlotBack = 1,
  ZVRenderBufferSlotTop = 2,
  ZVRenderBufferSlotBottom = 3,
  ZVRenderBufferSlotSingle = 4,
};

// The pooled working textures: (field, setter suffix).
#define ZV_RENDER_BUFFER_TEXTURES(X)                                                        \
  X(textureYFront, TextureYFront)                                                           \
  X(textureCbCrFront, TextureCbCrFront)                                                     \
  X(textureYBack, TextureYBack)                                                             \
  X(textureCbCrBack, TextureCbCrBack)                                                       \
  X(textureRGBFront, TextureRGBFront)                                                       \
  X(textureRGBBack, TextureRGBBack)                                                         \
  X(textureYTop, TextureYTop)                                                               \
  X(textureCbCrTop, TextureCbCrTop)                                                         \
  X(textureYBottom, TextureYBottom)                                                         \
  X(textureCbCrBottom, TextureCbCrBottom)                                                   \
  X(textureRGBTop, TextureRGBTop)                                                           \
  X(textureRGBBottom, TextureRGBBottom)                                                     \
  X(sheerTexture, SheerTexture)                                                             \
  X(writerFinalOutputTexture, WriterFinalOutputTexture)                                     \
  X(frontDerivativeOutput, FrontDerivativeOutput)                                           \
  X(backDerivativeOutput, BackDerivativeOutput)                                             \
  X(costMapOutputTexture, CostMapOutputTexture)                                             \
  X(testDisplacementMapOutputTexture, TestDisplacementMapOutputTexture)                     \
  X(noMultibandAdditionOutput, NoMultibandAdditionOutput)                                   \
  X(iqPostStitchIntermediate, IqPostStitchIntermediate)                                     \
  X(iqPostStitchIntermediateBlurred, IqPostStitchIntermediateBlurred)                       \
  X(iqPostStitchLumaTexture, IqPostStitchLumaTexture)                                       \
  X(iqPostStitchEdgeTexture, IqPostStitchEdgeTexture)                                       \
  X(iqPostStitchDilatedEdgeTexture, IqPostStitchDilatedEdgeTexture)                         \
  X(workingStitchedTexture, WorkingStitchedTexture)                                         \
  X(frontExposureCompensationOutputTexture, FrontExposureCompensationOutputTexture)         \
  X(backExposureCompensationOutputTexture, BackExposureCompensationOutputTexture)           \
  X(eacStatsEstimationOutputTexture, EacStatsEstimationOutputTexture)                       \
  X(nadirFixTexture, NadirFixTexture)                                                       \
  X(nadirFrontCubeMapTexture, NadirFrontCubeMapTexture)                                     \
  X(nadirBackCubeMapTexture, NadirBackCubeMapTexture)

#define ZV_RENDER_BUFFER_PYRAMIDS(X)              \
  X(frontTexturePyramid, FrontTexturePyramid)     \
  X(backTexturePyramid, BackTexturePyramid)       \
  X(finalLaplacianPyramid, FinalLaplacianPyramid) \
  X(warpOverlapArrayFront, WarpOverlapArrayFront) \
  X(warpOverlapArrayBack, WarpOverlapArrayBack)

class ZVSphericalNewRenderBuffer : public std::enable_shared_from_this<ZVSphericalNewRenderBuffer> {
 public:
  // Makes the stabilization (64 B) and orientation (128 B) buffers on the snapshot's device, the
  // image parameters and empty post-stitch parameters.
  static std::shared_ptr<ZVSphericalNewRenderBuffer> initWithState(std::shared_ptr<ZVRendererStateOld> state);

  // The textures of a stitch pass: the white-balance thumbnail and the writer's output texture
  // (not for a data-file run, stitch levels 3 and 4), and the warp seam's textures with warp on.
  // A texture still held from an earlier set-up goes back to the pool first.
  void setupForStitch();
  // A FinalOutput texture of the writer's pixel-buffer size, labelled "finalOutputTexture".
  void setupWriterFinalOutputTexture();
  // Copies the punch record into the uniform buffer of its kind (96 bytes for a single view, 2272
  // for motion blur), made on first use and rewritten in place; the other buffer is dropped.
  void updatePunchState(const std::shared_ptr<PunchState>& punchState);

  // Per-frame inputs, in the facade's order.
  void setStabilizationMatrix(const platform::simd_float4x4& m);
  // Bytes 0–63 the matrix, 64–127 its inverse (the identity for a singular matrix).
  void setIORIMatrix(const platform::simd_float4x4& m);
  void setStabilizationParser(std::shared_ptr<ZVERSStabilizationParser> p) { stabilizationParser_ = std::move(p); }
  void setERSStabilizationArrayIndex(std::optional<int64_t> i) { ersStabilizationArrayIndex_ = i; }
  // Three scales, the overlap size a and the overlap width b. Fewer than three entries change
  // nothing; the scales go to the 12-byte buffer; the seam strip's edges b/2 − a − 8 and
  // a + b/2 + 8 are kept only for a full set with a ≥ 0 and b > 0, else there is no strip.
  void setEACOverlapScales(platform::Value v);
  void setWarpSerializer(std::shared_ptr<ZVWarpSerializer> s) { warpSerializer_ = std::move(s); }
  void setWarpFileFrameIndex(std::optional<int64_t> i) { warpFileFrameIndex_ = i; }
  void setNadirSerializer(std::shared_ptr<ZVNadirSerializer> s) { nadirSerializer_ = std::move(s); }
  void setNadirFileFrameIndex(std::optional<int64_t> i) { nadirFileFrameIndex_ = i; }

  // The rolling-shutter block from the lenses' exposure (zeros with stabilization off).
  void updateERSUniformsWithImageParams(const ZVSphericalImageParams* imageParams);
  void updateWorkingERSUniformWithERSUniform(const ZVERSUniform& uniform);
  // The frame's 1020 rolling-shutter floats in a new buffer; none (rolling shutter off for the
  // frame) without an index, a parser, or a parser holding no frame.
  void fillCumulativeQuatsForIndex(std::optional<int64_t> index, const ZVERSStabilizationParser* parser);
  static double getERSRatio() { return ZVRendererStabilizationUniforms::getERSRatio(); }
  static double getMaxExposureTimeMsForFPS(double fps) { return ZVRendererStabilizationUniforms::getMaxExposureTimeMsForFPS(fps); }
  static double getfFrameReadoutMicroSecondWithFPS(double fps) {
    return ZVRendererStabilizationUniforms::getfFrameReadoutMicroSecondWithFPS(fps);
  }
  static float computeErsExposureShiftForExposureTime(uint32_t exposureTime, float fps) {
    return ZVRendererStabilizationUniforms::computeErsExposureShiftForExposureTime(exposureTime, fps);
  }

  // The frame intake: wraps the frame's buffers in their slots and starts the stitch pipeline of
  // its layout. An empty frame finishes with no error; a failed intake reports its error to the
  // completion delegate and returns it.
  platform::ErrorPtr processPixelBuffersFromFrameData(const std::shared_ptr<ZVFrameData>& frameData, bool stitched);
  // One pixel buffer as the RGB view, or Y and CbCr views, of the slot; a slot above 4 stores
  // nothing.
  platform::ErrorPtr displayPixelBuffer(const platform::media::PixelBufferPtr& pixelBuffer, int32_t descriptor);
  void processTextures();
  // The layouts that need no stitching: one equirectangular buffer, or two EAC tracks (top and
  // bottom), converted into the working cube map. With a writer the conversion and the output pass
  // share one command buffer, so a failed conversion is never written.
  void singleBufferStart();
  void singleBufferWithYCbCrInput(bool yCbCr);
  void dualTrackEACStart();
  void dualTrackEACWithYCbCrInput(bool yCbCr);
  // EAC tracks with overlap: each lens projected into level 0 of its pyramid (through the nadir
  // cubes and their correction when the nadir is corrected), then blended.
  void dualTrackEACOverlapStart();
  void dualTrackEACOverlapWithYCbCrInput(bool yCbCr);
  // The single-level blend of the two lens cubes through the mask, and its continuation.
  void noMultibandStitchIQ8();
  static ZVNoMultibandContinuation noMultibandContinuation(bool writer, bool useIQB, bool useStabilization);
  // Whether the post-stitch step sharpens: by the settings with a writer or for a photo, else not.
  static bool postStitchSharpening(bool writer, bool useSharpening, bool photoPipeline) {
    return (writer || photoPipeline) && useSharpening;
  }
  // A stitched cube of the working size and its six-face pass descriptor, when missing.
  void createWorkingStitchedTexture();
  void createNoMultibandAdditionOutput();
  void createFrontTexturePyramid();
  void createBackTexturePyramid();
  const platform::gpu::RenderPassDescriptorPtr& workingStitchedTexturePassDesc() const {
    return workingStitchedTexturePassDesc_;
  }
  // Null, or an error, when the seam strip between the edges does not lie inside a texture of
  // this width.
  platform::ErrorPtr overlapEdgesErrorForTextureWidth(int64_t width) const;

  // The output pass of `renderTexture` into the drawable (on screen), or the writer's texture
  // (offline, and in debug mode at the working size). A command buffer given is committed on
  // success and left uncommitted on failure. Errors go to the completion delegate and back.
  platform::ErrorPtr render() { return renderWithCommandBuffer(nullptr); }
  platform::ErrorPtr renderWithCommandBuffer(platform::gpu::CommandBufferPtr commandBuffer);
  void setupRenderPassDescriptorForTexture(const platform::gpu::TexturePtr& texture);
  // Copies the writer's texture into a pixel buffer of the writer; the delegate hears of the
  // result before the writer gets the buffer back.
  void write();
  void readyToRenderExample();
  // Returns the frame's working textures to the texture manager and clears them; the inputs of
  // the top/bottom slots, the sheer, sharpening and exposure textures, the uniform buffers and the
  // pass descriptors stay with the buffer.
  void free();

  std::shared_ptr<ZVRendererStateOld> renderState() const;
  // Also hands the snapshot's calibration to the image parameters.
  void setRenderState(std::shared_ptr<ZVRendererStateOld> state);
  const platform::gpu::CommandQueuePtr& commandQueue() const { return commandQueue_; }
  void setCommandQueue(platform::gpu::CommandQueuePtr queue) { commandQueue_ = std::move(queue); }
  bool debugExport() const { return debugExport_; }
  void setDebugExport(bool v) { debugExport_ = v; }
  bool stitch() const { return stitch_; }
  void setStitch(bool v) { stitch_ = v; }
  bool needsToBeStitched() const { return needsToBeStitched_; }
  bool photoPipeline() const { return photoPipeline_; }
  void setPhotoPipeline(bool v) { photoPipeline_ = v; }
  float nadirShiftAmount() const { return nadirShiftAmount_; }
  void setNadirShiftAmount(float v) { nadirShiftAmount_ = v; }
  int32_t leftEdge() const { return leftEdge_; }
  int32_t rightEdge() const { return rightEdge_; }
  bool hasOverlapEdges() const { return hasOverlapEdges_; }
  std::shared_ptr<ZVSphericalRenderBufferCompletionDelegate> completionDelegate() const {
    return completionDelegate_.lock();
  }
  void setCompletionDelegate(std::weak_ptr<ZVSphericalRenderBufferCompletionDelegate> d) {
    completionDelegate_ = std::move(d);
  }
  std::shared_ptr<ZVRenderTexture> renderTexture() const;
  void setRenderTexture(std::shared_ptr<ZVRenderTexture> texture);
  bool setReadyToPresent() const { return setReadyToPresent_; }
  void setSetReadyToPresent(bool v) { setReadyToPresent_ = v; }
  const std::string& debugOutputDirectory() const { return debugOutputDirectory_; }
  void setDebugOutputDirectory(std::string d) { debugOutputDirectory_ = std::move(d); }
  const std::shared_ptr<ZVSphericalImageParams>& sphericalImageParams() const { return sphericalImageParams_; }
  const std::shared_ptr<ZVNewIQPostStitchParams>& workingPostStitchParams() const { return workingPostStitchParams_; }
  const std::shared_ptr<ZVSphericalFrameMetadata>& frameMetadata() const { return frameMetadata_; }

  const platform::gpu::BufferPtr& punchUniformsBuffer() const { return punchUniformsBuffer_; }
  const platform::gpu::BufferPtr& motionBlurPunchUniformsBuffer() const { return motionBlurPunchUniformsBuffer_; }
  const platform::gpu::BufferPtr& stabilizationBuffer() const { return stabilization_.stabilizationBuffer(); }
  const platform::gpu::BufferPtr& ioriBuffer() const { return ioriBuffer_; }
  const platform::gpu::BufferPtr& workingERSUniformsBuffer() const { return stabilization_.workingERSUniformsBuffer(); }
  const platform::gpu::BufferPtr& cumulativeQuatsBuffer() const { return stabilization_.cumulativeQuatsBuffer(); }
  const platform::gpu::BufferPtr& eacOverlapScalesBuffer() const { return eacOverlapScalesBuffer_; }
  const platform::gpu::RenderPassDescriptorPtr& renderPassDescriptor() const { return renderPassDescriptor_; }
  const platform::gpu::TexturePtr& displacementMapOutputTexture() const { return displacementMapOutputTexture_; }
  void setDisplacementMapOutputTexture(platform::gpu::TexturePtr t) { displacementMapOutputTexture_ = std::move(t); }

  const platform::simd_float4x4& stabilizationMatrix() const { return stabilizationMatrix_; }
  const platform::simd_float4x4& IORIMatrix() const { return IORIMatrix_; }
  const std::shared_ptr<ZVERSStabilizationParser>& stabilizationParser() const { return stabilizationParser_; }
  std::optional<int64_t> ERSStabilizationArrayIndex() const { return ersStabilizationArrayIndex_; }
  const platform::Value& EACOverlapScales() const { return eacOverlapScales_; }
  const std::shared_ptr<ZVWarpSerializer>& warpSerializer() const { return warpSerializer_; }
  std::optional<int64_t> warpFileFrameIndex() const { return warpFileFrameIndex_; }
  const std::shared_ptr<ZVNadirSerializer>& nadirSerializer() const { return nadirSerializer_; }
  std::optional<int64_t> nadirFileFrameIndex() const { return nadirFileFrameIndex_; }

#define ZV_RENDER_BUFFER_ACCESSORS(name, Name)            \
  const ZVTexturePtr& name() const { return name##_; }    \
  void set##Name(ZVTexturePtr t) { name##_ = std::move(t); }
  ZV_RENDER_BUFFER_TEXTURES(ZV_RENDER_BUFFER_ACCESSORS)
#undef ZV_RENDER_BUFFER_ACCESSORS
#define ZV_RENDER_BUFFER_ACCESSORS(name, Name)                 \
  const ZVTexturePyramidPtr& name() const { return name##_; }  \
  void set##Name(ZVTexturePyramidPtr p) { name##_ = std::move(p); }
  ZV_RENDER_BUFFER_PYRAMIDS(ZV_RENDER_BUFFER_ACCESSORS)
#undef ZV_RENDER_BUFFER_ACCESSORS

  // Nadir correction
  // Chooses the road of an overlap frame with nadir correction on: the snapshot's fix buffer is
  // taken (the smoothing carries over), then offsets from a reading nadir file at the frame's
  // index, or searched in the frame. A reading file without an index ends the frame without a
  // report, as its caller expects.
  void nadirStartWithYCbCrInput(bool yCbCr);
  // The search road: the seam strip rendered, read back and searched. At stitch level 4 the 40
  // offsets go to a writing serializer and the frame ends (the writer hears of no buffer);
  // otherwise they become the fix texture and the frame goes on. No strip inside the bottom
  // track is error 18; a strip pass that fails on the GPU, 16.
  void dualTrackEACOverlapSheerCalculationWithYCbCrInput(bool yCbCr);
  // The file road. A file whose header cannot be used (no samples, a search range or source
  // height of 0) gives no correction: the frame goes on uncorrected and the refusal is logged.
  void nadirStartWithSerializer(const std::shared_ptr<ZVNadirSerializer>& serializer, int64_t frameIndex, bool yCbCr);
  // Searched offsets (0 … 80 rows): the raw share into a new fix buffer, 15 % blended into 85 %
  // of an existing one; uploaded, handed to the delegate, then the projection.
  void oldProcessNadirOffsets(std::span<const int32_t> offsets, bool yCbCr);
  // Offsets from a file as shares of `searchRange`, clamped to 0 … 1; fewer than 40 leave zeros.
  void processNadirOffsets(std::span<const float> offsets, uint32_t searchRange, bool yCbCr);
  // Both lens cubes corrected into level 0 of their pyramids, then the blend.
  void nadirCubeMapCorrection();
  // Whether this frame's projection goes through the nadir cubes.
  bool nadirPassOn() const;
  void createNadirFrontTexture();
  void createNadirBackTexture();
  const platform::gpu::BufferPtr& nadirFixBuffer() const { return nadirFixBuffer_; }
  void setNadirFixBuffer(platform::gpu::BufferPtr b) { nadirFixBuffer_ = std::move(b); }
  const platform::gpu::RenderPassDescriptorPtr& nadirFrontCubeMapPassDesc() const { return nadirFrontCubeMapPassDesc_; }
  const platform::gpu::RenderPassDescriptorPtr& nadirBackCubeMapPassDesc() const { return nadirBackCubeMapPassDesc_; }
  // The search's record of the last searched frame.
  const ZVNadirPointSearch::PointRecord& nadirPointRecord() const { return nadirPointRecord_; }

  // Warp seam
  // The warp of a dual-lens frame: the seam of a reading warp file at the frame's index, else
  // computed from the lenses' planes (Y/CbCr) or RGB textures.
  void warpStartWithYCbCrInput(bool yCbCr);
  // The file road: the frame's 1024 rows (the index clamped by the file, rows above the cost
  // map's last row held at it; a file without frames gives the neutral row everywhere).
  void warpStartWithSerializer(const std::shared_ptr<ZVWarpSerializer>& serializer, int64_t frameIndex);
  // The computed road, each step calling the next: band reprojection of each lens, its blur
  // pyramid, the derivative of its last level, and the cost map read back and searched for the
  // closed seam. At stitch level 3 the seam goes to a writing serializer and the frame ends (the
  // writer hears of no buffer); otherwise it becomes the displacement map. A missing warp
  // texture or kernel is error 17; a warp pass that fails on the GPU, 16.
  void warpPipelineStartYUV();
  void warpPipelineStartRGB();
  void warpPipelineBandGaussian();
  void warpPipelineImageDerivative();
  void warpComputeCostMap();

  // Warp seam displacement map
  // The seam as displacement uniforms (the lens offset of the snapshot; none for a zero offset)
  // and the kernel's 1024 × 65 map, then the frame goes on.
  void processShortestPath(const std::vector<int32_t>& path);
  // The CPU form, offered beside the kernel's: one disparity per column smoothed on the CPU into
  // `displacementMapOutputTexture` (1024 × 128, RG32Float, "displacementTexture"), then the frame
  // goes on; false, with the frame ended in error 17, when the texture cannot be made.
  bool computeDisplacementMapFromShortestPath(std::span<const float> disparities);
  bool computeDisplacementMapIntegralImageCpu(std::span<const float> pairs, int width, int height);
  const platform::gpu::BufferPtr& workingWarpDisplacementUniformsBuffer() const {
    return workingWarpDisplacementUniformsBuffer_;
  }

  // Multiband blend and image-quality analysis
  // The Gaussian pyramid of each lens cube (level 0 holds the lens), each on its own command
  // buffer, then the blend.
  void multiBandPipelineGaussianPyramid();
  // The blended Laplacian pyramid collapsed coarsest level first into level 0 of
  // `finalLaplacianPyramid`, then the post-stitch step on that level. A missing kernel, pipeline,
  // mask or pyramid ends the frame with code 17 and nothing blended.
  void multiBandPipelineLaplacian();
  // The blended pyramid and one pass descriptor per level, when missing.
  void createLaplacianPyramid();
  const std::vector<platform::gpu::RenderPassDescriptorPtr>& finalLaplacianPyramidPassDescriptors() const {
    return finalLaplacianPyramidPassDescriptors_;
  }
  // White balance from the statistics image `texture` when the frame is more than 0.09 s of media
  // time from the last analysed one (or in debug export), else the last result carried over; then
  // the LUT choice. Reports nothing: a thumbnail pass that fails leaves the last result in place.
  void iqAnalysisOnTexture(const platform::gpu::TexturePtr& texture);
  // Tone mapping runs with the settings' switch for a writer or a photo, never for video on screen.
  bool willRunGTM() const;
  void iqGTMAnalysisGPUWithImageParams(const std::shared_ptr<ZVSphericalImageParams>& imageParams,
                                       const platform::gpu::TexturePtr& texture);
  // The multiband blend sharpens as the single-level one does, and never on a small-memory device.
  static bool multibandSharpening(bool writer, bool useSharpening, bool photoPipeline, bool smallMemoryDevice) {
    return postStitchSharpening(writer, useSharpening, photoPipeline) && !smallMemoryDevice;
  }

  // Dual-fisheye projection and the IQ8 chain
  // A version 2 calibration's lenses projected onto the two lens cubes, then blended. A Y/CbCr
  // frame without back planes, or an RGB frame without a back image, carries both lenses side by
  // side in the front input.
  void stitchFramesStartOmbrel();
  void ombrelFisheyeProjectionWithYCbCrInput(bool yCbCr, bool sideBySide);
  // Any other calibration: exposure compensation, the statistics image, the analysis, then each
  // lens onto its cube through the colour chain, then the blend. Needs all four planes or both
  // images. A start without a frame source, input or lens calibration, or a step without its
  // pipeline or kernel, ends the frame with an error.
  void stitchFramesStartIQ8();
  void exposureCompensationIQ8WithYCbCrInput(bool yCbCr);
  void IQ8StatsEstimation();
  void IQ8AWBAnalysisOnTexture(const platform::gpu::TexturePtr& texture);
  void IQ8FishEyeToProjection();
  // How a chain starts: the exposure step, or first the warp seam from its file (a read-mode
  // serializer and a frame index) or searched in the frame.
  enum class IQ8Start { ExposureCompensation, WarpFromFile, WarpSearch };
  static IQ8Start iq8Start(bool warpEnabled, bool readModeSerializer, bool hasFrameIndex);
  // The cube pipeline of the chain, by warp and tone mapping.
  static ZVRendererStateOld::Pipeline iq8CubePipeline(bool warp, bool gtm);

  // Stabilization, post-stitch image quality and the limited test pipeline
  // The single-level blend's stabilization pass into the working cube, then the output pass (with a
  // writer) or, once the GPU is done, the hand-over and the report.
  void stabilizeNoMultibandBlend(bool writer);
  // The blended cube stabilized (rolling-shutter corrected when the frame has quaternions) and, when
  // asked, sharpened into the working cube, which is then handed over: with a writer the output
  // pass follows at once; without one the frame is reported once the GPU has finished it.
  void iq8PostStitchOnInputTexture(const platform::gpu::TexturePtr& inputTexture, bool sharpening);
  // Returns the post-stitch intermediate and sharpening textures to the pool.
  void iq8PostStitchOnInputTextureCleanup();
  void createIqPostStitchIntermediate();
  void createIqPostStitchIntermediateBlurred();
  void createIqPostStitchLumaTexture();
  void createIqPostStitchEdgeTexture();
  void createIqPostStitchDilatedEdgeTexture();
  // A developer's shortest path for a dual-fisheye frame: each lens straight into level 0 of its
  // pyramid, one masked blend, optional stabilization, then the output pass or the report. Nothing
  // in the system calls it.
  void limitedTestPipelineWithYCbCrInput(bool yCbCr);
  void limitedNoMultibandStitchOnCommandBuffer(const platform::gpu::CommandBufferPtr& commandBuffer);

 private:
  explicit ZVSphericalNewRenderBuffer(platform::gpu::DevicePtr device) : stabilization_(std::move(device)) {}
  // Tells the delegate (when there is one) and hands the error back.
  // Ends the frame with one report to the delegate; an offline frame that fails before its writer
  // step also ends at the writer (`doneWithPixelBuffer(nullptr, error)`), so no client waits.
  platform::ErrorPtr finish(platform::ErrorPtr error);
  // The frame source a start needs, or the frame ends with an error (null then).
  bool checkPixelBufferProvider(const ZVRendererStateOld* state);
  // Moves `field` into renderTexture and marks it ready to present.
  void handOver(ZVTexturePtr& field);
  // The end of a conversion into `workingStitchedTexture`: with a writer, the output pass on the
  // same command buffer; else, once the GPU is done, the hand-over and the report.
  void finishConversion(const platform::gpu::CommandBufferPtr& commandBuffer, const ZVRendererStateOld& state);
  // The working cube, the converter and a labelled command buffer for a conversion; none, with the
  // frame ended in an error, when one of them or the pipeline is missing.
  platform::gpu::CommandBufferPtr beginConversion(const ZVRendererStateOld& state,
                                                  const platform::gpu::RenderPipelineStatePtr& pipeline,
                                                  const char* label, std::shared_ptr<ZVConvertPixelFormat>& kernel);
  // A command buffer of this frame committed before the last one did not complete.
  bool earlierPassFailed() const;
  // A cube of the given usage whose face is the working size times `faceScale`, truncated.
  void createCube(ZVTexturePtr& field, platform::gpu::RenderPassDescriptorPtr& descriptor,
                  uint64_t usage = ZVTextureUsageStitched, double faceScale = 1.0);
  void createPyramid(ZVTexturePyramidPtr& field, std::vector<platform::gpu::RenderPassDescriptorPtr>& descriptors,
                     uint64_t usage = 1);
  // The output pass's completion: checks the GPU's result, then writes or reports.
  void renderCompleted(platform::gpu::CommandBuffer& commandBuffer);
  // `texture` goes back to the pool (when it came from one) and the field is cleared.
  void freeTexture(ZVTexturePtr& texture, ZVTextureManager* manager);
  void replaceTexture(ZVTexturePtr& field, ZVTexturePtr texture);

  // The snapshot and render texture are handed over between the pool and the pass's thread.
  mutable std::mutex mutex_;
  std::shared_ptr<ZVRendererStateOld> renderState_;
  std::shared_ptr<ZVRenderTexture> renderTexture_;

  platform::gpu::CommandQueuePtr commandQueue_;
  bool debugExport_ = false;
  bool stitch_ = false;
  bool setReadyToPresent_ = false;
  bool needsToBeStitched_ = false;
  bool photoPipeline_ = false;
  float nadirShiftAmount_ = 0;
  int32_t leftEdge_ = 0;
  int32_t rightEdge_ = 0;
  bool hasOverlapEdges_ = false;
  std::weak_ptr<ZVSphericalRenderBufferCompletionDelegate> completionDelegate_;
  std::shared_ptr<ZVSphericalImageParams> sphericalImageParams_;
  std::shared_ptr<ZVNewIQPostStitchParams> workingPostStitchParams_;
  std::shared_ptr<ZVSphericalFrameMetadata> frameMetadata_;
  std::string debugOutputDirectory_;

  ZVRendererStabilizationUniforms stabilization_;
  platform::gpu::BufferPtr punchUniformsBuffer_;
  platform::gpu::BufferPtr motionBlurPunchUniformsBuffer_;
  platform::gpu::BufferPtr ioriBuffer_;
  platform::gpu::BufferPtr eacOverlapScalesBuffer_;
  platform::gpu::RenderPassDescriptorPtr renderPassDescriptor_;
  platform::gpu::RenderPassDescriptorPtr workingStitchedTexturePassDesc_;
  platform::gpu::RenderPassDescriptorPtr noMultibandAdditionOutputPassDesc_;
  std::vector<platform::gpu::RenderPassDescriptorPtr> frontTexturePyramidPassDescriptors_;
  std::vector<platform::gpu::RenderPassDescriptorPtr> backTexturePyramidPassDescriptors_;
  std::vector<platform::gpu::CommandBufferPtr> earlierPasses_;
  platform::gpu::TexturePtr displacementMapOutputTexture_;

#define ZV_RENDER_BUFFER_FIELD(name, Name) ZVTexturePtr name##_;
  ZV_RENDER_BUFFER_TEXTURES(ZV_RENDER_BUFFER_FIELD)
#undef ZV_RENDER_BUFFER_FIELD
#define ZV_RENDER_BUFFER_FIELD(name, Name) ZVTexturePyramidPtr name##_;
  ZV_RENDER_BUFFER_PYRAMIDS(ZV_RENDER_BUFFER_FIELD)
#undef ZV_RENDER_BUFFER_FIELD

  platform::simd_float4x4 stabilizationMatrix_;
  platform::simd_float4x4 IORIMatrix_;
  std::shared_ptr<ZVERSStabilizationParser> stabilizationParser_;
  std::optional<int64_t> ersStabilizationArrayIndex_;
  platform::Value eacOverlapScales_;
  std::shared_ptr<ZVWarpSerializer> warpSerializer_;
  std::optional<int64_t> warpFileFrameIndex_;
  std::shared_ptr<ZVNadirSerializer> nadirSerializer_;
  std::optional<int64_t> nadirFileFrameIndex_;

  // Nadir correction
  // The end of a frame that writes a data file: the delegate, then the writer with no buffer.
  void finishDataFileFrame();
  // Copies the fix buffer's first 40 values into the fix texture (made when missing) and waits.
  bool uploadNadirFix(size_t bytesPerRow);
  platform::gpu::BufferPtr nadirFixBuffer_;
  platform::gpu::RenderPassDescriptorPtr nadirFrontCubeMapPassDesc_;
  platform::gpu::RenderPassDescriptorPtr nadirBackCubeMapPassDesc_;
  ZVNadirPointSearch::PointRecord nadirPointRecord_;

  // Warp seam
  // The band reprojection of both lenses (plane pairs, or RGB textures with no second plane).
  void warpPipelineStartWithLenses(const ZVTexturePtr& frontFirst, const ZVTexturePtr& frontSecond,
                                   const ZVTexturePtr& backFirst, const ZVTexturePtr& backSecond);
  // Ends the frame with `error`; at stitch level 3 the writer hears of it too.
  void failWarp(platform::ErrorPtr error);
  // Where the warp hands the frame back to the dual-lens chain.
  void continueAfterWarp();
  platform::gpu::BufferPtr workingWarpDisplacementUniformsBuffer_;
  std::vector<platform::gpu::CommandBufferPtr> warpPasses_;

  // Multiband blend and image-quality analysis
  // Where the blend goes on: the post-stitch step on the blended cube.
  void multibandPostStitch(const platform::gpu::TexturePtr& texture, bool sharpening);
  std::vector<platform::gpu::RenderPassDescriptorPtr> finalLaplacianPyramidPassDescriptors_;
  std::shared_ptr<ZVIQThumbnailKernel> thumbnailKernel_;

  // Dual-fisheye projection and the IQ8 chain
  // Commits the two lens cubes' command buffers, front first, then the multiband or the
  // single-level blend.
  void blendLensCubes(const platform::gpu::CommandBufferPtr& front, const platform::gpu::CommandBufferPtr& back);
  // The frame source, the input and the lens calibration of a dual-fisheye start, or the frame
  // ends with an error (false then).
  bool checkDualFisheyeStart(bool hasInput);

  // Stitch wiring
  // Whether a dual-fisheye frame came as Y/CbCr planes of both lenses (else as RGB images): the
  // warp seam reads the same input as the chain it hands the frame back to.
  bool dualFisheyeYCbCrInput() const;

  // Stabilization, post-stitch image quality and the limited test pipeline
  // Encodes the stabilization pass of `input` into `target`; false (nothing encoded) without its
  // kernel or pipeline.
  bool encodeStabilizationPass(const ZVRendererStateOld& state, const platform::gpu::CommandBufferPtr& commandBuffer,
                               const platform::gpu::RenderPassDescriptorPtr& target,
                               const platform::gpu::TexturePtr& input);
  // Once `commandBuffer` and the frame's earlier passes have completed: `done` runs, then `field`
  // is handed over and the frame reported; after a GPU failure the frame ends with code 16.
  void handOverWhenCompleted(const platform::gpu::CommandBufferPtr& commandBuffer, ZVTexturePtr ZVSphericalNewRenderBuffer::*field,
                             std::function<void(ZVSphericalNewRenderBuffer&, bool failed)> done = nullptr);
  // Commits the pass that wrote the working cube, hands the cube over and runs the output pass
  // behind it; in debug mode after writing the cube as `debugImageName`.
  void commitThenRenderWorkingCube(const platform::gpu::CommandBufferPtr& commandBuffer, const char* debugImageName);
  platform::gpu::RenderPassDescriptorPtr iqPostStitchIntermediatePassDesc_;
  platform::gpu::RenderPassDescriptorPtr iqPostStitchIntermediateBlurredPassDesc_;
  platform::gpu::RenderPassDescriptorPtr iqPostStitchLumaTexturePassDesc_;
  platform::gpu::RenderPassDescriptorPtr iqPostStitchEdgeTexturePassDesc_;
  platform::gpu::RenderPassDescriptorPtr iqPostStitchDilatedEdgeTexturePassDesc_;
  // The limited test pipeline's equirectangular frame as a cube, and the identity rotation the
  // conversion applies (the frame is stabilized already, or not at all).
  ZVTexturePtr limitedTestCube_;
  platform::gpu::RenderPassDescriptorPtr limitedTestCubePassDesc_;
  platform::gpu::BufferPtr identityStabilizationBuffer_;
  // The writer heard of the current frame: set by every step that tells it, cleared at each intake.
  std::atomic<bool> writerTold_{false};
};
