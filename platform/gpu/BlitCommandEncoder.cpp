/*
 * Turns copy requests into steps that the command buffer runs later on its queue's worker. Each
 * public method first offers the copy to recordedCopy(), and only when nothing is recording adds a
 * lambda that checks its arguments and then moves the bytes. The lambdas hold the resources by
 * shared pointer and use no member, so a step can outlive both its encoder and the caller's
 * references. Bounds are checked before the first byte moves, and a refusal is returned as text,
 * which fails the command buffer.
 */
#include "platform/gpu/BlitCommandEncoder.h"

#include <cstring>
#include <vector>

namespace platform::gpu {
namespace {

// The bytes a copy of `size` texels of `texel` bytes reads from a buffer laid out with the given
// strides, or 0 when the strides cannot hold it.
size_t bufferSpan(Size3 size, size_t texel, size_t bytesPerRow, size_t bytesPerImage) {
  const size_t rowBytes = size.width * texel;
  if (bytesPerRow < rowBytes) return 0;
  // A single slice never steps by bytesPerImage, so any value, even 0, is accepted for it.
  if (size.depth > 1 && bytesPerImage < bytesPerRow * size.height) return 0;
  // The last row counts without its padding: 4x3x2 texels of 4 bytes with strides 20 and 60 span
  // 60 + 2 * 20 + 16 = 116 bytes, not 120.
  return (size.depth - 1) * bytesPerImage + (size.height - 1) * bytesPerRow + rowBytes;
}

// Whether `region` of the texture's `slice` and the bytes it spans in the buffer from `offset`,
// laid out with the given strides, are both inside.
bool bufferCopyFits(const Texture& texture, const Region& region, uint32_t slice, uint32_t level, const Buffer& buffer,
                    size_t offset, size_t bytesPerRow, size_t bytesPerImage) {
  const size_t span = bufferSpan(region.size, bytesPerPixel(texture.pixelFormat()), bytesPerRow, bytesPerImage);
  // The offset is compared with the length first, so the subtraction below cannot wrap; adding
  // offset and span instead could overflow. A span of 0 means unusable strides, and only level 0
  // is accepted.
  return level == 0 && texture.contains(region, slice) && span != 0 && offset <= buffer.length() &&
         buffer.length() - offset >= span;
}

}  // namespace

void BlitCommandEncoder::copyFromTexture(TexturePtr source, uint32_t sourceSlice, uint32_t sourceLevel,
                                         Origin3 sourceOrigin, Size3 size, TexturePtr destination,
                                         uint32_t destinationSlice, uint32_t destinationLevel,
                                         Origin3 destinationOrigin) {
  if (recordedCopy(labelOf(source), labelOf(destination))) return;
  buffer_->addStep([=]() -> std::string {
    if (!source || !destination) return "copy without a texture";
    const size_t texel = bytesPerPixel(source->pixelFormat());
    // Only the texel sizes must agree, since the bytes are moved as they are, without conversion.
    if (texel != bytesPerPixel(destination->pixelFormat())) return "copy between texel sizes";
    const Region from{sourceOrigin, size}, to{destinationOrigin, size};
    if (sourceLevel != 0 || destinationLevel != 0 || !source->contains(from, sourceSlice) ||
        !destination->contains(to, destinationSlice)) {
      return "copy outside a texture";
    }
    const size_t rowBytes = size.width * texel;
    // Rows are packed with no padding: 4x2x3 texels of 4 bytes take 16 bytes a row, 32 a slice and
    // 96 in all.
    std::vector<uint8_t> staging(rowBytes * size.height * size.depth);  // the two may be one texture
    source->getBytes(staging.data(), rowBytes, rowBytes * size.height, from, 0, sourceSlice);
    destination->replaceRegion(to, 0, destinationSlice, staging.data(), rowBytes, rowBytes * size.height);
    return {};
  });
}

void BlitCommandEncoder::copyFromBuffer(BufferPtr source, size_t offset, size_t bytesPerRow, size_t bytesPerImage,
                                        Size3 size, TexturePtr destination, uint32_t slice, uint32_t level,
                                        Origin3 origin) {
  if (recordedCopy(labelOf(source), labelOf(destination))) return;
  buffer_->addStep([=]() -> std::string {
    if (!source || !destination) return "copy without a buffer or texture";
    const Region to{origin, size};
    // Dereferences both pointers, so it must follow the null check.
    if (!bufferCopyFits(*destination, to, slice, level, *source, offset, bytesPerRow, bytesPerImage))
      return "copy outside a buffer or texture";
    destination->replaceRegion(to, 0, slice, static_cast<const uint8_t*>(source->contents()) + offset, bytesPerRow,
                               bytesPerImage);
    return {};
  });
}

void BlitCommandEncoder::copyFromTextureToBuffer(TexturePtr source, uint32_t slice, uint32_t level, Origin3 origin,
                                                 Size3 size, BufferPtr destination, size_t offset, size_t bytesPerRow,
                                                 size_t bytesPerImage) {
  if (recordedCopy(labelOf(source), labelOf(destination))) return;
  buffer_->addStep([=]() -> std::string {
    if (!source || !destination) return "copy without a buffer or texture";
    const Region from{origin, size};
    if (!bufferCopyFits(*source, from, slice, level, *destination, offset, bytesPerRow, bytesPerImage))
      return "copy outside a buffer or texture";
    source->getBytes(static_cast<uint8_t*>(destination->contents()) + offset, bytesPerRow, bytesPerImage, from, 0,
                     slice);
    return {};
  });
}

// The callers return on true, before any step is built. A null resource is logged by the
// placeholder labelOf() gives.
bool BlitCommandEncoder::recordedCopy(const std::string& source, const std::string& destination) {
  if (!recording()) return false;
  recordWork("copy " + source + " to " + destination);
  return true;
}

}  // namespace platform::gpu
