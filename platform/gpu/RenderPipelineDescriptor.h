#pragma once
// What a render pipeline is made from: a vertex and a fragment function, the texel formats of the
// colour attachments (Invalid: not checked) and the vertex layout, kept as given.

#include <array>
#include <cstdint>
#include <string>

#include "platform/gpu/Function.h"
#include "platform/gpu/PixelFormat.h"

namespace platform::gpu {

enum class VertexFormat : uint32_t { Invalid = 0, Float2 = 29 };

struct VertexAttribute {
  VertexFormat format = VertexFormat::Invalid;
  uint32_t offset = 0;
  uint32_t bufferIndex = 0;
};

struct VertexDescriptor {
  std::array<VertexAttribute, 4> attributes{};
  uint32_t stride = 0;  // of buffer 0, per vertex
};

struct RenderPipelineDescriptor {
  static constexpr size_t kMaxColorAttachments = 8;
  std::string label;
  FunctionPtr vertexFunction;
  FunctionPtr fragmentFunction;
  std::array<PixelFormat, kMaxColorAttachments> colorAttachmentPixelFormats{};
  VertexDescriptor vertexDescriptor;
};

}  // namespace platform::gpu
