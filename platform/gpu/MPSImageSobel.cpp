#include "platform/gpu/MPSImageSobel.h"

#include <algorithm>
#include <cmath>

#include "platform/gpu/ComputeCommandEncoder.h"
#include "platform/gpu/Function.h"

// Wider vectors where the processor has them, chosen at load time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define ZELVO_SOBEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZELVO_SOBEL_CLONES
#endif

namespace platform::gpu {

namespace {

bool isColour8(const Texture* t) {
  return t && (t->pixelFormat() == PixelFormat::RGBA8Unorm || t->pixelFormat() == PixelFormat::BGRA8Unorm);
}

inline uint8_t magnitude(int gx, int gy) {
  const float m = std::sqrt(static_cast<float>(gx * gx + gy * gy)) + 0.5f;
  return static_cast<uint8_t>(std::min(m, 255.0f));
}

// One texel at column x, neighbours clamped to the row (the edge columns).
void edgeTexel(const uint8_t* r0, const uint8_t* r1, const uint8_t* r2, uint32_t width, uint32_t x, uint8_t* out) {
  const size_t l = 4 * size_t(x == 0 ? 0 : x - 1), c = 4 * size_t(x), r = 4 * size_t(std::min(x + 1, width - 1));
  for (size_t ch = 0; ch < 3; ++ch) {
    const int gx = (r0[r + ch] + 2 * r1[r + ch] + r2[r + ch]) - (r0[l + ch] + 2 * r1[l + ch] + r2[l + ch]);
    const int gy = (r2[l + ch] + 2 * r2[c + ch] + r2[r + ch]) - (r0[l + ch] + 2 * r0[c + ch] + r0[r + ch]);
    out[c + ch] = magnitude(gx, gy);
  }
  out[c + 3] = 255;
}

// Inner columns of one row: every byte at once (alpha too, overwritten by the caller), so the
// loop has no branch and vectorises.
ZELVO_SOBEL_CLONES void innerRow(const uint8_t* __restrict r0, const uint8_t* __restrict r1,
                                 const uint8_t* __restrict r2, uint8_t* __restrict out, size_t end) {
  for (size_t i = 4; i < end; ++i) {
    const int gx = (r0[i + 4] + 2 * r1[i + 4] + r2[i + 4]) - (r0[i - 4] + 2 * r1[i - 4] + r2[i - 4]);
    const int gy = (r2[i - 4] + 2 * r2[i] + r2[i + 4]) - (r0[i - 4] + 2 * r0[i] + r0[i + 4]);
    const float m = std::sqrt(static_cast<float>(gx * gx + gy * gy)) + 0.5f;
    out[i] = static_cast<uint8_t>(m < 255.0f ? m : 255.0f);
  }
}

}  // namespace

void MPSImageSobel::filterRows(const uint8_t* source, size_t sourceBytesPerRow, uint8_t* destination,
                               size_t destinationBytesPerRow, uint32_t width, uint32_t height, uint32_t firstRow,
                               uint32_t endRow) {
  if (width == 0 || height == 0) return;
  for (uint32_t y = firstRow; y < endRow; ++y) {
    const uint8_t* r0 = source + size_t(y == 0 ? 0 : y - 1) * sourceBytesPerRow;
    const uint8_t* r1 = source + size_t(y) * sourceBytesPerRow;
    const uint8_t* r2 = source + size_t(std::min(y + 1, height - 1)) * sourceBytesPerRow;
    uint8_t* out = destination + size_t(y) * destinationBytesPerRow;
    innerRow(r0, r1, r2, out, width > 1 ? 4 * size_t(width - 1) : 0);
    for (uint32_t x = 1; x + 1 < width; ++x) out[4 * size_t(x) + 3] = 255;
    edgeTexel(r0, r1, r2, width, 0, out);
    if (width > 1) edgeTexel(r0, r1, r2, width, width - 1, out);
  }
}

MPSImageSobel::MPSImageSobel(DevicePtr device) : device_(std::move(device)) {
  if (!device_) return;
  const FunctionPtr function = Function::kernel("MPSImageSobel", [](const ArgumentTable& a, const ComputeRows& rows) {
    const Texture* source = a.texture(0);
    Texture* destination = a.texture(1);
    if (!isColour8(source) || !isColour8(destination) || source->width() != destination->width() ||
        source->height() != destination->height() || source == destination)
      return a.fail("MPSImageSobel: needs two different 8-bit RGBA or BGRA textures of one size");
    const uint32_t end = std::min(rows.endRow, destination->height());
    if (rows.slice != 0 || rows.firstRow >= end) return;
    filterRows(source->row(0), source->bytesPerRow(), destination->row(0), destination->bytesPerRow(),
               destination->width(), destination->height(), rows.firstRow, end);
  });
  pipeline_ = device_->newComputePipelineState(function);
}

void MPSImageSobel::encodeToCommandBuffer(const CommandBufferPtr& commandBuffer, const TexturePtr& sourceTexture,
                                          const TexturePtr& destinationTexture) const {
  if (!commandBuffer) return;
  const std::shared_ptr<ComputeCommandEncoder> encoder = commandBuffer->computeCommandEncoder();
  encoder->setLabel("MPSImageSobel");
  encoder->setComputePipelineState(pipeline_);
  encoder->setTexture(sourceTexture, 0);
  encoder->setTexture(destinationTexture, 1);
  const uint32_t width = destinationTexture ? destinationTexture->width() : 1;
  const uint32_t height = destinationTexture ? destinationTexture->height() : 1;
  encoder->dispatchThreads({width, height, 1}, {16, 16, 1});
  encoder->endEncoding();
}

}  // namespace platform::gpu
