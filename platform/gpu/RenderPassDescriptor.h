#pragma once
// The colour attachments a render pass draws into: a texture, its slice (cube face), what happens
// to it at the start (load) and end (store) of the pass, and the clear colour.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/gpu/Texture.h"

namespace platform::gpu {

enum class LoadAction : uint32_t { DontCare = 0, Load = 1, Clear = 2 };
enum class StoreAction : uint32_t { DontCare = 0, Store = 1 };

struct ClearColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
  bool operator==(const ClearColor&) const = default;
};

struct RenderPassColorAttachment {
  TexturePtr texture;
  uint32_t level = 0;
  uint32_t slice = 0;
  LoadAction loadAction = LoadAction::DontCare;
  StoreAction storeAction = StoreAction::DontCare;
  ClearColor clearColor;
};

struct RenderPassDescriptor {
  static constexpr size_t kMaxColorAttachments = 8;
  std::array<RenderPassColorAttachment, kMaxColorAttachments> colorAttachments;
};
using RenderPassDescriptorPtr = std::shared_ptr<RenderPassDescriptor>;

}  // namespace platform::gpu
