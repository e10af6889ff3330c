#pragma once
// What the player views share about the surface they render into: the punch aspect codes and
// their ratios, fitting a layer frame to a ratio inside the view, and the render layer, made once
// for the life of a view and hung under its layer.

#include <memory>
#include <optional>

#include "OmniraKit/Renderer/ZVRendererMetalLayer.h"
#include "platform/gpu/Device.h"
#include "platform/ui/Geometry.h"

namespace platform {
class Layer;
}

class ZVPlayerRenderLayout {
 public:
  struct Ratios {
    double wide;  // width over height of the landscape form
    double tall;  // width over height of the portrait form
  };

  // The ratios of a punch aspect code: 1 1:1, 2 4:3, 3 and 4 16:9, 5 and 6 5:4; none for any other.
  static std::optional<Ratios> ratiosForAspectCode(uint64_t code);

  // The frame unchanged when its ratio is within 0.1 of the target (the tall ratio when vertical,
  // else the wide one) or when either has no usable ratio; else the centred frame of the target
  // ratio that keeps the frame's height (too wide) or width (too tall).
  static platform::Rect fitFrame(platform::Rect frame, Ratios ratios, bool isVertical);
  // fitFrame with the ratios of a punch aspect code; a code without ratios of its own is 16:9.
  static platform::Rect fitFrameToAspectCode(platform::Rect frame, uint64_t code, bool isVertical);

  // Makes the render layer the first time (BGRA, readable) and hangs it under `parent` once; a
  // later call, as after a change of media, reuses it.
  static void attachRenderLayer(std::shared_ptr<ZVRendererMetalLayer>& renderLayer,
                                const platform::gpu::DevicePtr& device, const std::shared_ptr<platform::Layer>& parent);

  // Turns the layer a quarter turn back for vertical media, or straight again.
  static void orientLayer(platform::Layer& layer, bool isVertical);
};
