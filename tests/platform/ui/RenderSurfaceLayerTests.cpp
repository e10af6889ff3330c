// The render surface: which drawables it hands out, and what a presented drawable leaves for the
// backend to paint; layers keep their sublayers once; gesture recognisers report each step.
#include "platform/ui/RenderSurfaceLayer.h"

#include <gtest/gtest.h>

#include "platform/gpu/Region.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/View.h"

namespace {

using platform::RenderSurfaceLayer;
using platform::gpu::PixelFormat;

TEST(RenderSurfaceLayer, DrawablesNeedADeviceASizeAndBGRA) {
  const auto layer = RenderSurfaceLayer::create();
  // The size is valid from the start, so the missing device alone explains the first refusal.
  layer->setDrawableSize({4, 2});
  EXPECT_FALSE(layer->nextDrawable());  // no device
  layer->setDevice(platform::gpu::Device::createSystemDefault());
  EXPECT_TRUE(layer->nextDrawable());
  layer->setDrawableSize({0, 2});
  EXPECT_FALSE(layer->nextDrawable());
  // A positive size can be refused too: a width of 1e9 yields no drawable, just as the zero width
  // above does.
  layer->setDrawableSize({1e9, 2});
  EXPECT_FALSE(layer->nextDrawable());
  // The good size goes back first, so that the pixel format is the one thing left to refuse.
  layer->setDrawableSize({4, 2});
  layer->setPixelFormat(PixelFormat::RGBA8Unorm);
  EXPECT_FALSE(layer->nextDrawable());
}

TEST(RenderSurfaceLayer, APresentedDrawableIsTheLatestFrame) {
  const auto layer = RenderSurfaceLayer::create();
  layer->setDevice(platform::gpu::Device::createSystemDefault());
  layer->setDrawableSize({2, 2});
  int presented = 0;
  layer->setPresentationHandler([&] { ++presented; });
  // Before anything is presented, latestFrame() gives an empty frame of width 0 instead of
  // failing.
  EXPECT_EQ(layer->latestFrame().width, 0u);
  const auto drawable = layer->nextDrawable();
  ASSERT_TRUE(drawable);
  ASSERT_EQ(drawable->texture()->width(), 2u);
  const uint8_t pixels[16] = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
  // The last argument is the bytes per row: 2 pixels of 4 bytes make 8, and two such rows use all
  // 16 bytes of `pixels`.
  ASSERT_TRUE(drawable->texture()->replaceRegion(platform::gpu::Region::make2D(0, 0, 2, 2), 0, pixels, 8));
  EXPECT_EQ(layer->latestFrame().serial, 0u);  // drawn, not yet presented
  drawable->present();
  const auto frame = layer->latestFrame();
  EXPECT_EQ(frame.serial, 1u);
  EXPECT_EQ(frame.height, 2u);
  // The bytes come back in the order they were written, with no padding between rows and no
  // channel swapped.
  EXPECT_EQ(frame.bgra, std::vector<uint8_t>(pixels, pixels + 16));
  EXPECT_EQ(presented, 1);
  // Nothing is drawn into this drawable, yet presenting it counts as a frame, so the total goes to
  // 2.
  layer->nextDrawable()->present();
  EXPECT_EQ(layer->presentedFrameCount(), 2u);
}

TEST(LayerTree, SublayersAreKeptOnce) {
  platform::Layer parent;
  const auto child = RenderSurfaceLayer::create();
  parent.addSublayer(child);
  // Adding the same layer again changes nothing, so the one removal below is enough to empty the
  // list.
  parent.addSublayer(child);
  EXPECT_EQ(parent.sublayers().size(), 1u);
  parent.removeSublayer(child);
  EXPECT_TRUE(parent.sublayers().empty());
}

TEST(GestureRecognizers, StepsReachTheActionAndAViewKeepsEachOnce) {
  auto pinch = std::make_shared<platform::MagnificationGestureRecognizer>();
  std::vector<platform::GestureRecognizerState> steps;
  // The action runs inside update(), once for each step that is let through, and reads the state
  // that step has just set.
  pinch->setAction([&](platform::GestureRecognizer& r) { steps.push_back(r.state()); });
  pinch->update(platform::GestureRecognizerState::Began);
  // Setting the magnification isn't a step by itself; the action hears nothing until the next
  // update().
  pinch->setMagnification(0.5);
  pinch->update(platform::GestureRecognizerState::Changed);
  pinch->setEnabled(false);
  // A disabled recogniser drops the step, so Ended never reaches the action and `steps` stays at
  // two entries.
  pinch->update(platform::GestureRecognizerState::Ended);
  EXPECT_EQ(steps, (std::vector{platform::GestureRecognizerState::Began, platform::GestureRecognizerState::Changed}));
  EXPECT_DOUBLE_EQ(pinch->magnification(), 0.5);
  platform::View view;
  view.addGestureRecognizer(pinch);
  view.addGestureRecognizer(pinch);
  view.addGestureRecognizer(std::make_shared<platform::RotationGestureRecognizer>());
  // Two adds of the pinch count once and the rotation recogniser counts once, which makes 2;
  // removing the pinch leaves 1.
  EXPECT_EQ(view.gestureRecognizers().size(), 2u);
  view.removeGestureRecognizer(pinch);
  EXPECT_EQ(view.gestureRecognizers().size(), 1u);
}

}  // namespace
