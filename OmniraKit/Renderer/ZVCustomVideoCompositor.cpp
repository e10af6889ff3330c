/*
 * Answers video composition requests by converting the source frame from Y/CbCr planes to BGRA on
 * the GPU and copying the result into a buffer from the render context. Requests queue on a serial
 * rendering queue, where finish() cancels, renders or fails each one. The render context sits
 * behind a second serial queue, so it can be swapped while a frame is being rendered. Cancelling
 * raises an atomic flag that a later block on the rendering queue lowers again.
 */
#include "OmniraKit/Renderer/ZVCustomVideoCompositor.h"

#include <algorithm>
#include <cstdio>

#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/CommandBuffer.h"
#include "platform/gpu/CommandQueue.h"
#include "platform/gpu/ComputeCommandEncoder.h"
#include "platform/gpu/Library.h"

namespace {

using platform::media::AsynchronousVideoCompositionRequest;
using platform::media::PixelBufferAttributes;
using platform::media::PixelBufferPtr;

constexpr std::string_view kConversionFunction = "yuv_to_rgba";

platform::ErrorPtr compositorError(int64_t code, std::string_view description) {
  platform::Dictionary info;
  info[platform::kLocalizedDescriptionKey] = platform::Value(std::string(description));
  return platform::Error::make(std::string(kZVCustomVideoCompositorErrorDomain), code, platform::Value(std::move(info)));
}

}  // namespace

// The device is checked here because the constructor's initialisers already dereference it.
std::shared_ptr<ZVCustomVideoCompositor> ZVCustomVideoCompositor::initWithDevice(platform::gpu::DevicePtr device) {
  if (!device) return nullptr;
  return std::shared_ptr<ZVCustomVideoCompositor>(new ZVCustomVideoCompositor(std::move(device)));
}

// The command queue and texture cache are built from device_, which must therefore be declared
// before them in the class: members initialise in declaration order, whatever the order of this
// list.
ZVCustomVideoCompositor::ZVCustomVideoCompositor(platform::gpu::DevicePtr device)
    : renderingQueue_(platform::DispatchQueue::createSerial("com.zelvo.omnirakit.customvideocompositor.renderingqueue")),
      renderContextQueue_(
          platform::DispatchQueue::createSerial("com.zelvo.omnirakit.customvideocompositor.rendercontextqueue")),
      device_(std::move(device)),
      commandQueue_(device_->newCommandQueue()),
      textureCache_(platform::gpu::TextureCache::create(device_)) {}

ZVCustomVideoCompositor::~ZVCustomVideoCompositor() {
  if (textureCache_) textureCache_->flush();
}

// Asks for the layout the conversion reads: one plane of 8-bit luma and one of interleaved CbCr,
// viewed below as R8Unorm and RG8Unorm.
PixelBufferAttributes ZVCustomVideoCompositor::sourcePixelBufferAttributes() const {
  PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType420YpCbCr8BiPlanarFullRange;
  attributes.metalCompatibility = true;
  return attributes;
}

// Must stay in step with the BGRA8Unorm destination texture, whose bytes are copied into the
// context's buffer without any conversion.
PixelBufferAttributes ZVCustomVideoCompositor::requiredPixelBufferAttributesForRenderContext() const {
  PixelBufferAttributes attributes;
  attributes.pixelFormatType = platform::media::kPixelFormatType32BGRA;
  attributes.metalCompatibility = true;
  return attributes;
}

void ZVCustomVideoCompositor::renderContextChanged(
    std::shared_ptr<platform::media::VideoCompositionRenderContext> newRenderContext) {
  // Synchronous, so the new context is in place for any request that looks it up after this call
  // returns.
  renderContextQueue_->sync([&] { renderContext_ = std::move(newRenderContext); });
}

// Hands out a strong reference, so a context replaced in the middle of a frame lives until that
// frame is done with it.
std::shared_ptr<platform::media::VideoCompositionRenderContext> ZVCustomVideoCompositor::currentRenderContext() {
  std::shared_ptr<platform::media::VideoCompositionRenderContext> context;
  renderContextQueue_->sync([&] { context = renderContext_; });
  return context;
}

void ZVCustomVideoCompositor::startVideoCompositionRequest(std::shared_ptr<AsynchronousVideoCompositionRequest> request) {
  if (!request) return;
  std::weak_ptr<ZVCustomVideoCompositor> weak = weak_from_this();
  renderingQueue_->async([weak, request] {
    // A compositor gone before its turn leaves no request unanswered.
    if (auto self = weak.lock())
      self->finish(request);
    else
      request->finishCancelledRequest();
  });
}

void ZVCustomVideoCompositor::cancelAllPendingVideoCompositionRequests() {
  // Raised at once rather than on the queue, so requests already waiting see it. With A and B
  // queued, then a cancel, then C: A and B finish as cancelled, the block below lowers the flag,
  // and C renders.
  shouldCancelAllRequests_.store(true);
  // Behind every request queued so far: those finish as cancelled, later ones render.
  std::weak_ptr<ZVCustomVideoCompositor> weak = weak_from_this();
  renderingQueue_->async([weak] {
    if (auto self = weak.lock()) self->shouldCancelAllRequests_.store(false);
  });
}

// Gives the request exactly one answer: cancelled, composed or failed. The flag is read once at
// the start, so a request already rendering when a cancel arrives still runs to its end.
void ZVCustomVideoCompositor::finish(const std::shared_ptr<AsynchronousVideoCompositionRequest>& request) {
  if (shouldCancelAllRequests_.load()) {
    request->finishCancelledRequest();
    return;
  }
  platform::ErrorPtr error;
  if (PixelBufferPtr frame = newRenderedPixelBufferForRequest(*request, &error))
    request->finishWithComposedVideoFrame(std::move(frame));
  else
    request->finishWithError(std::move(error));
}

// Returns both textures or null, never a half-filled pair. Null also covers a buffer with fewer
// than two planes, which the caller passes on unconverted.
std::shared_ptr<ZVCustomVideoCompositorImages> ZVCustomVideoCompositor::getLumaAndChromaTexturesFromPixelBufferRef(
    const PixelBufferPtr& pixelBuffer) {
  if (!pixelBuffer || !textureCache_) return nullptr;
  // Paired with the unlock at the end; a return added between the two would leave the buffer
  // locked.
  pixelBuffer->lockBaseAddress();
  textureCache_->flush();
  std::shared_ptr<ZVCustomVideoCompositorImages> images;
  if (pixelBuffer->planeCount() >= 2) {
    auto y = textureCache_->createTextureFromImage(pixelBuffer, platform::gpu::PixelFormat::R8Unorm,
                                                   static_cast<uint32_t>(pixelBuffer->widthOfPlane(0)),
                                                   static_cast<uint32_t>(pixelBuffer->heightOfPlane(0)), 0);
    auto cbcr = textureCache_->createTextureFromImage(pixelBuffer, platform::gpu::PixelFormat::RG8Unorm,
                                                      static_cast<uint32_t>(pixelBuffer->widthOfPlane(1)),
                                                      static_cast<uint32_t>(pixelBuffer->heightOfPlane(1)), 1);
    if (y && cbcr) {
      y->setLabel("textureY");
      cbcr->setLabel("textureCbCr");
      images = std::make_shared<ZVCustomVideoCompositorImages>();
      images->setTextureY(std::move(y));
      images->setTextureCbCr(std::move(cbcr));
    }
  }
  pixelBuffer->unlockBaseAddress();
  return images;
}

bool ZVCustomVideoCompositor::encodeConversion(const platform::gpu::CommandBufferPtr& commandBuffer,
                                               const ZVCustomVideoCompositorImages& images,
                                               const platform::gpu::TexturePtr& destination) {
  // The pipeline is built on first use and kept. A failure caches nothing, so the next frame tries
  // again. There is no lock here: finish() gets here on the serial rendering queue, one request at
  // a time.
  if (!conversionPipeline_) {
    platform::ErrorPtr error;
    const auto library = device_->newDefaultLibrary(kZVShaderLibraryBundle, &error);
    const auto function = library ? library->newFunctionWithName(kConversionFunction) : nullptr;
    if (function) conversionPipeline_ = device_->newComputePipelineState(function, &error);
    if (!conversionPipeline_) {
      // If no error object was set, for instance when the library loads but lacks the function,
      // the message shows the function's name instead.
      std::fprintf(stderr, "Error occurred when compiling YuvToRGBPipeline %s\n",
                   error ? error->localizedDescription().c_str() : std::string(kConversionFunction).c_str());
      return false;
    }
  }
  auto encoder = commandBuffer->computeCommandEncoder();
  encoder->setLabel("ZVConvertPixelFormatEncoder");
  encoder->setComputePipelineState(conversionPipeline_);
  // The indices must match the kernel's texture arguments: 0 luma, 1 chroma, 2 output.
  encoder->setTexture(images.textureY(), 0);
  encoder->setTexture(images.textureCbCr(), 1);
  encoder->setTexture(destination, 2);
  // The grid counts threads, one per output pixel, not groups. At 1920 × 1080 that is 120 groups
  // of 16 across and 67 full rows, plus a last row 8 high.
  encoder->dispatchThreads({destination->width(), destination->height(), 1}, {16, 16, 1});
  // An encoder has to be ended before its command buffer may be committed.
  encoder->endEncoding();
  return true;
}

PixelBufferPtr ZVCustomVideoCompositor::newRenderedPixelBufferForRequest(const AsynchronousVideoCompositionRequest& request,
                                                                         platform::ErrorPtr* error) {
  // Fills the optional error and returns null, so each failure below is a single return statement.
  auto fail = [error](int64_t code, std::string_view description) -> PixelBufferPtr {
    if (error) *error = compositorError(code, description);
    return nullptr;
  };
  const auto& instruction = request.videoCompositionInstruction();
  // Only the first required track is rendered. A missing instruction, or one without required
  // tracks such as the pass-through kind, leaves no source and ends in the error below.
  const auto tracks = instruction ? instruction->requiredSourceTrackIDs() : std::vector<platform::media::TrackID>{};
  PixelBufferPtr source = tracks.empty() ? nullptr : request.sourceFrameByTrackID(tracks.front());
  if (!source) return fail(kZVCustomVideoCompositorNoSourceFrame, "No source frame for the instruction's track.");

  const auto images = getLumaAndChromaTexturesFromPixelBufferRef(source);
  if (!images) {
    textureCache_->flush();
    // A frame that could not be viewed as two planes is returned as it came, in its own pixel
    // format, and counts as a success.
    return source;
  }
  const uint32_t width = images->textureY()->width(), height = images->textureY()->height();
  auto descriptor = platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::BGRA8Unorm, width, height);
  // The kernel writes into this texture, which Metal allows only with the shader-write usage.
  descriptor.usage = platform::gpu::kTextureUsageShaderRead | platform::gpu::kTextureUsageShaderWrite;
  const auto destination = device_->newTexture(descriptor);
  auto commandBuffer = commandQueue_ ? commandQueue_->commandBuffer() : nullptr;
  if (!destination || !commandBuffer) return fail(kZVCustomVideoCompositorNoOutputBuffer, "No destination texture.");
  commandBuffer->setLabel("colorConversionCommandBuffer");
  if (!encodeConversion(commandBuffer, *images, destination))
    return fail(kZVCustomVideoCompositorNoOutputBuffer, "No colour-conversion kernel.");
  commandBuffer->commit();
  // Blocks the rendering queue until the GPU is done: getBytes below reads the texture on the CPU
  // and would otherwise copy unfinished pixels.
  commandBuffer->waitUntilCompleted();

  // Looked up only after the GPU wait, so a context changed in the meantime is the one that
  // supplies the buffer.
  const auto context = currentRenderContext();
  PixelBufferPtr output = context ? context->newPixelBuffer() : nullptr;
  // Comes before the output check, so the cache is flushed on the failing path as well.
  textureCache_->flush();
  if (!output) return fail(kZVCustomVideoCompositorNoOutputBuffer, "The render context gave no pixel buffer.");
  output->lockBaseAddress();
  // A context of another size gets the part both cover, never more than its buffer holds.
  const auto region = platform::gpu::Region::make2D(0, 0, std::min<uint32_t>(width, static_cast<uint32_t>(output->width())),
                                                    std::min<uint32_t>(height, static_cast<uint32_t>(output->height())));
  // Uses the buffer's own row stride, which may exceed width × 4 because of padding. Nothing is
  // scaled: a 3840 × 2160 frame going into a 1920 × 1080 buffer keeps only its top-left quarter.
  destination->getBytes(output->baseAddress(), output->bytesPerRow(), region, 0);
  output->unlockBaseAddress();
  return output;
}
