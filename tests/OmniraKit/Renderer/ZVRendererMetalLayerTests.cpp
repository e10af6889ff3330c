// The on-screen destination: its type, the layer it wraps and when it counts a first frame.
#include "OmniraKit/Renderer/ZVRendererMetalLayer.h"

#include <gtest/gtest.h>

namespace {

TEST(ZVRendererMetalLayer, DrawnFirstFrameOnlyOnceADrawableWasHandedOut) {
  ZVRendererMetalLayer destination(platform::gpu::Device::createSystemDefault(), platform::gpu::PixelFormat::BGRA8Unorm);
  EXPECT_EQ(destination.type(), ZVRendererDestinationTypeLayer);
  EXPECT_TRUE(destination.hasCurrentDrawable());
  EXPECT_FALSE(destination.hasPixelBuffer());
  ASSERT_TRUE(destination.CAMetalLayer());
  EXPECT_EQ(destination.CAMetalLayer()->pixelFormat(), platform::gpu::PixelFormat::BGRA8Unorm);
  EXPECT_FALSE(destination.currentDrawable());  // no drawable size yet
  EXPECT_FALSE(destination.drawnFirstFrame());
  destination.CAMetalLayer()->setDrawableSize({8, 4});
  const auto drawable = destination.currentDrawable();
  ASSERT_TRUE(drawable);
  EXPECT_EQ(drawable->texture()->height(), 4u);
  EXPECT_TRUE(destination.drawnFirstFrame());
  drawable->present();
  EXPECT_EQ(destination.CAMetalLayer()->presentedFrameCount(), 1u);
}

}  // namespace
