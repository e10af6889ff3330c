/*
 * Compares the Sobel filter with a slow, direct calculation of the same result, texel by texel, on
 * generated images of several sizes. A second test gives it textures that do not fit together and
 * expects the command buffer to fail. Both encode the filter into a command buffer, commit it and
 * wait before looking at anything.
 */
#include "platform/gpu/MPSImageSobel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gpu/CommandQueue.h"

namespace {

using namespace platform::gpu;

// Each channel by the textbook Sobel of that channel alone, the edge texel repeated.
uint8_t golden(const std::vector<uint8_t>& in, int w, int h, int x, int y, int c) {
  // Coordinates outside the image are pulled back to the edge, so at x = 0 the left neighbour is
  // column 0 itself.
  const auto at = [&](int i, int j) {
    i = std::clamp(i, 0, w - 1);
    j = std::clamp(j, 0, h - 1);
    return double(in[4 * (j * w + i) + c]);
  };
  const double gx = at(x + 1, y - 1) + 2 * at(x + 1, y) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x - 1, y) -
                    at(x - 1, y + 1);
  const double gy = at(x - 1, y + 1) + 2 * at(x, y + 1) + at(x + 1, y + 1) - at(x - 1, y - 1) - 2 * at(x, y - 1) -
                    at(x + 1, y - 1);
  // Rounds to the nearest integer and caps at 255: a step from 0 to 255 gives 4 * 255 = 1020,
  // which becomes 255.
  return uint8_t(std::min(255.0, std::floor(std::sqrt(gx * gx + gy * gy) + 0.5)));
}

TEST(MPSImageSobel, FiltersEachChannelWithTheEdgeRepeatedAndLeavesAlphaOpaque) {
  const DevicePtr device = Device::createSystemDefault();
  // Widths that take whole blocks of 32 and 16 bytes and leave tails of every kind.
  for (const auto [w, h] : {std::pair{7, 5}, std::pair{1, 1}, std::pair{2, 3}, std::pair{67, 9}, std::pair{13, 3},
                            std::pair{18, 4}}) {
    std::vector<uint8_t> bytes(4 * w * h);
    uint32_t seed = 12345;
    // A fixed seed gives the same bytes in every run. The shift skips the lowest bits, which
    // repeat quickly in this kind of generator.
    for (auto& b : bytes) b = uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    const TexturePtr source = device->newTexture(TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, w, h));
    const TexturePtr destination = device->newTexture(TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, w, h));
    source->replaceRegion(Region::make2D(0, 0, w, h), 0, bytes.data(), 4 * size_t(w));
    const auto queue = device->newCommandQueue();
    const auto commandBuffer = queue->commandBuffer();
    MPSImageSobel(device).encodeToCommandBuffer(commandBuffer, source, destination);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    ASSERT_EQ(commandBuffer->status(), CommandBufferStatus::Completed);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = destination->row(y) + 4 * x;
        for (int c = 0; c < 3; ++c) EXPECT_EQ(p[c], golden(bytes, w, h, x, y, c)) << w << "x" << h << " " << x << "," << y;
        // Alpha is 255 whatever the source held there, and the source alpha is as random as the
        // colours.
        EXPECT_EQ(p[3], 255);
      }
  }
}

TEST(MPSImageSobel, TexturesOfAnotherSizeOrFormatFailTheCommandBuffer) {
  const DevicePtr device = Device::createSystemDefault();
  const auto queue = device->newCommandQueue();
  const TexturePtr a = device->newTexture(TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, 4, 4));
  const TexturePtr b = device->newTexture(TextureDescriptor::texture2D(PixelFormat::BGRA8Unorm, 4, 5));
  const TexturePtr r8 = device->newTexture(TextureDescriptor::texture2D(PixelFormat::R8Unorm, 4, 4));
  // In turn: heights that differ, a source of another format, and no destination at all. Each
  // failure is expected in the buffer's status after the wait.
  for (const auto& [source, destination] : {std::pair{a, b}, std::pair{r8, a}, std::pair{a, TexturePtr()}}) {
    const auto commandBuffer = queue->commandBuffer();
    MPSImageSobel(device).encodeToCommandBuffer(commandBuffer, source, destination);
    commandBuffer->commit();
    commandBuffer->waitUntilCompleted();
    EXPECT_EQ(commandBuffer->status(), CommandBufferStatus::Error);
  }
}

}  // namespace
