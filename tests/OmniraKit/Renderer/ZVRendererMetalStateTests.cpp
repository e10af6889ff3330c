/*
 * Checks the shared GPU state object: the window size and the aspect ratio derived from it, the
 * queues, quads and depth state made from a device, and the static helpers that build render pass
 * descriptors. The ratio is stored apart from the size, so which setter is called decides whether
 * it changes. The descriptor helpers need no state object, only a texture.
 */
#include "OmniraKit/Renderer/ZVRendererMetalState.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ZVRendererMetalState, AspectRatioFollowsUpdateWindowSizeOnly) {
  auto state = ZVRendererMetalState::initWithDevice(platform::gpu::Device::createSystemDefault());
  EXPECT_EQ(state->windowSize(), (platform::Size{1000, 500}));
  EXPECT_EQ(state->screenLandscapeAspectRatio(), 2.0);
  // Changes the size alone. The ratio stays at 1000 / 500 = 2 until updateWindowSize is called
  // with the same size and makes it 800 / 800 = 1.
  state->setWindowSize({800, 800});
  EXPECT_EQ(state->windowSize(), (platform::Size{800, 800}));
  EXPECT_EQ(state->screenLandscapeAspectRatio(), 2.0);
  state->updateWindowSize({800, 800});
  EXPECT_EQ(state->screenLandscapeAspectRatio(), 1.0);
  // A height of zero cannot be divided by, so the ratio of 1 from the previous call has to
  // survive.
  state->updateWindowSize({640, 0});
  EXPECT_EQ(state->screenLandscapeAspectRatio(), 1.0) << "a zero height keeps the last ratio";
  EXPECT_FALSE(state->lowGPUDevice());
  EXPECT_FALSE(state->twoGBOrLessMemoryDevice());
}

TEST(ZVRendererMetalState, MakesItsQueuesQuadsDepthStateAndLibrary) {
  auto state = ZVRendererMetalState::initWithDevice(platform::gpu::Device::createSystemDefault());
  ASSERT_TRUE(state->stitchCommandQueue() && state->renderCommandQueue());
  EXPECT_NE(state->stitchCommandQueue(), state->renderCommandQueue());
  EXPECT_EQ(state->stitchCommandQueue()->label(), "stitchCommandQueue");
  EXPECT_EQ(state->renderCommandQueue()->label(), "renderCommandQueue");
  EXPECT_TRUE(state->defaultLibrary());
  ASSERT_TRUE(state->depthState());
  EXPECT_EQ(state->depthState()->depthCompareFunction(), platform::gpu::CompareFunction::Always);
  EXPECT_FALSE(state->depthState()->depthWriteEnabled());

  struct Quad {
    const platform::gpu::BufferPtr& buffer;
    const char* label;
    float vertices[16];
  };
  // A vertex is four floats, position x and y and then texture u and v, with the corners in
  // triangle strip order. The flipped quad has the same positions with v exchanged: its lower left
  // corner reads v = 1 where the standard quad reads 0.
  const Quad quads[] = {
      {state->vertexBufferStandard(), "vertexBufferStandard", {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1}},
      {state->vertexBufferFlip(), "vertexBufferFlip", {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0}},
  };
  for (const Quad& q : quads) {
    ASSERT_TRUE(q.buffer);
    EXPECT_EQ(q.buffer->label(), q.label);
    // Four vertices of four 4-byte floats make 64 bytes. The length is asserted first because the
    // comparison below reads that many.
    ASSERT_EQ(q.buffer->length(), 64u);
    EXPECT_EQ(std::memcmp(q.buffer->contents(), q.vertices, 64), 0) << q.label;
  }
}

TEST(ZVRendererMetalState, ANullDeviceLeavesEveryObjectEmpty) {
  auto state = ZVRendererMetalState::initWithDevice(nullptr);
  EXPECT_FALSE(state->stitchCommandQueue());
  EXPECT_FALSE(state->vertexBufferFlip());
  // The ratio needs no device, so it has its starting value even when no GPU object could be made.
  EXPECT_EQ(state->screenLandscapeAspectRatio(), 2.0);
}

TEST(ZVRendererMetalState, PassDescriptors) {
  auto device = platform::gpu::Device::createSystemDefault();
  auto flat = device->newTexture(platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::BGRA8Unorm, 4, 4));
  auto descriptor = ZVRendererMetalState::renderPassDescriptorForDestinationTexture(flat);
  ASSERT_TRUE(descriptor);
  const auto& a = descriptor->colorAttachments[0];
  EXPECT_EQ(a.texture, flat);
  EXPECT_EQ(a.loadAction, platform::gpu::LoadAction::Clear);
  EXPECT_EQ(a.storeAction, platform::gpu::StoreAction::Store);
  // The clear colour comes from a float widened to double. 0.65f is about 0.64999998, so it
  // differs from the double 0.65, and the inequality below pins that down.
  const double grey = static_cast<double>(0.65f);
  EXPECT_EQ(a.clearColor, (platform::gpu::ClearColor{grey, grey, grey, 1.0}));
  EXPECT_NE(a.clearColor.red, 0.65);
  EXPECT_FALSE(descriptor->colorAttachments[1].texture);

  auto cube = device->newTexture(platform::gpu::TextureDescriptor::textureCube(platform::gpu::PixelFormat::RGBA8Unorm, 4));
  auto cubeDescriptor = ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(cube);
  ASSERT_TRUE(cubeDescriptor);
  // One pass draws to all six faces, with attachment i bound to slice i of the same cube. DontCare
  // leaves the old contents undefined, so a pass using this descriptor must cover its faces
  // completely.
  for (uint32_t face = 0; face < 6; ++face) {
    EXPECT_EQ(cubeDescriptor->colorAttachments[face].texture, cube);
    EXPECT_EQ(cubeDescriptor->colorAttachments[face].slice, face);
    EXPECT_EQ(cubeDescriptor->colorAttachments[face].loadAction, platform::gpu::LoadAction::DontCare);
  }
  EXPECT_FALSE(cubeDescriptor->colorAttachments[6].texture);
  EXPECT_FALSE(ZVRendererMetalState::renderPassDescriptorForDestinationCubeMap(nullptr));
}

}  // namespace
