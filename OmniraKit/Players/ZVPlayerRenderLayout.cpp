/*
 * Works out where a player's picture goes inside its view: aspect codes give ratios, the ratios
 * shrink and centre a frame, and the render layer is made, attached and turned. It keeps no state;
 * the caller owns the layer.
 */
#include "OmniraKit/Players/ZVPlayerRenderLayout.h"

#include <cmath>
#include <numbers>

#include "platform/ui/Layer.h"

std::optional<ZVPlayerRenderLayout::Ratios> ZVPlayerRenderLayout::ratiosForAspectCode(uint64_t code) {
  switch (code) {
    case 1: return Ratios{1.0, 1.0};
    case 2: return Ratios{4.0 / 3.0, 0.75};
    case 3:
    case 4: return Ratios{16.0 / 9.0, 0.5625};
    case 5:
    case 6: return Ratios{1.25, 0.8};
    default: return std::nullopt;
  }
}

platform::Rect ZVPlayerRenderLayout::fitFrame(platform::Rect frame, Ratios ratios, bool isVertical) {
  const double target = isVertical ? ratios.tall : ratios.wide;
  // Multiplied by a width this gives the height, so it has to be the reciprocal of the target, as
  // 0.5625 is of 16:9.
  const double other = isVertical ? ratios.wide : ratios.tall;
  // A zero media or frame size has no ratio to fit: the frame is used as it is.
  if (!std::isfinite(target) || !std::isfinite(other) || target <= 0 || other <= 0 || !(frame.size.height > 0) ||
      !(frame.size.width > 0))
    return frame;
  const double ratio = frame.size.width / frame.size.height;
  // The tolerance is an absolute difference: 1.70 passes for 16:9 (about 1.78), 1.60 does not.
  if (std::abs(ratio - target) <= 0.1) return frame;
  platform::Rect fitted = frame;
  if (ratio > target) {
    fitted.size.width = target * frame.size.height;
    fitted.x = frame.x + frame.size.width / 2 - fitted.size.width / 2;
  } else {
    // A 400 × 300 frame at the origin fitted to 16:9 gets height 0.5625 × 400 = 225 and y = 150 -
    // 112.5 = 37.5.
    fitted.size.height = other * frame.size.width;
    fitted.y = frame.y + frame.size.height / 2 - fitted.size.height / 2;
  }
  return fitted;
}

platform::Rect ZVPlayerRenderLayout::fitFrameToAspectCode(platform::Rect frame, uint64_t code, bool isVertical) {
  return fitFrame(frame, ratiosForAspectCode(code).value_or(Ratios{16.0 / 9.0, 0.5625}), isVertical);
}

void ZVPlayerRenderLayout::attachRenderLayer(std::shared_ptr<ZVRendererMetalLayer>& renderLayer,
                                             const platform::gpu::DevicePtr& device,
                                             const std::shared_ptr<platform::Layer>& parent) {
  // The device matters only on the first call; an existing layer keeps the one it was made with.
  if (!renderLayer) {
    renderLayer = std::make_shared<ZVRendererMetalLayer>(device, platform::gpu::PixelFormat::BGRA8Unorm);
    renderLayer->CAMetalLayer()->setFramebufferOnly(false);
  }
  if (parent) parent->addSublayer(renderLayer->CAMetalLayer());
}

void ZVPlayerRenderLayout::orientLayer(platform::Layer& layer, bool isVertical) {
  if (isVertical) {
    // Any rotation other than 0 counts as already turned and is kept.
    if (layer.rotation() == 0) layer.setRotation(-std::numbers::pi / 2);
  } else if (layer.rotation() != 0) {
    layer.setRotation(0);
  }
}
