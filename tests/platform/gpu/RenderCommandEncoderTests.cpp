/*
 * Draws a four-vertex quad through render passes and reads the target textures back texel by
 * texel, then checks what a recording device logs for a similar pass. The shader functions are
 * registered under one library name by a namespace-scope object and looked up by name. In the
 * fixture, pipeline() turns a function name into a pipeline state, and draw() takes that state
 * through encoding, commit and wait, so texels are read only after the buffer has finished. One
 * fragment function adds to what the target holds and the other writes nothing, which makes
 * repeated runs, clears and skipped clears visible in the result.
 */
#include "platform/gpu/RenderCommandEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "platform/gpu/Device.h"
#include "platform/gpu/ShaderLibraryRegistry.h"
#include "tests/platform/gpu/GPUTestSupport.h"

namespace platform::gpu {
namespace {

// The registration below and the newDefaultLibrary calls both use this name; they have to agree
// for the functions to be found.
constexpr char kLibrary[] = "GPURenderTests";

// Writes the interpolated texture coordinate into every attachment (RG32Float), adding the
// attachment's index to u so that each face shows it was written by its own output.
void writeCoordinates(const ArgumentTable&, const FragmentRows& rows) {
  // The range is half-open, and y is a row of the whole target, not an offset from firstRow: both
  // row(y) and the coordinate formula depend on that.
  for (uint32_t y = rows.firstRow; y < rows.endRow; ++y) {
    for (size_t a = 0; a < rows.targets.size(); ++a) {
      float* row = reinterpret_cast<float*>(rows.targets[a].row(y));
      for (uint32_t x = 0; x < rows.width; ++x) {
        // u is added while v is assigned. A texel run twice therefore shows its u twice, and a
        // clear shows as an offset, whereas v reads the same whatever was there before. A u of
        // 0.3125 on attachment 2 adds 2.3125.
        row[2 * x] += rows.u0 + rows.dudx * x + rows.dudy * y + static_cast<float>(a);
        row[2 * x + 1] = rows.v0 + rows.dvdx * x + rows.dvdy * y;
      }
    }
  }
}

// Claims to write every texel and writes none, so that a clear left out shows.
const ShaderLibraryRegistry::Registration kFunctions(
    kLibrary, {Function::vertex("vertexPassthrough"), Function::fragment("writeCoordinates", writeCoordinates),
               Function::fragmentWritingEveryTexel("writeNothing", [](const ArgumentTable&, const FragmentRows&) {})});

// Four vertices of four floats each: x, y, u, v. In strip order the first three vertices make one
// triangle and the last three the other, and together they cover the whole target.
struct Quad {
  float v[16];
};
// Bottom left (-1, -1) carries (0, 0) and top right (1, 1) carries (1, 1), so u grows to the right
// and v grows upwards.
constexpr Quad kStandard{{-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1}};
// The positions are the same with v exchanged: 1 at the bottom and 0 at the top, so v grows with
// the row number.
constexpr Quad kFlipped{{-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0}};

class GPURenderPass : public ::testing::Test {
 protected:
  // Sets a format for attachment 0 only. With the default Invalid, passes with RG32Float
  // attachments still draw, which the cube tests rely on; a concrete format has to match the
  // attachment or the draw fails.
  RenderPipelineStatePtr pipeline(PixelFormat format = PixelFormat::Invalid, const char* fragment = "writeCoordinates") {
    LibraryPtr library = device_->newDefaultLibrary(kLibrary);
    RenderPipelineDescriptor d;
    d.vertexFunction = library->newFunctionWithName("vertexPassthrough");
    d.fragmentFunction = library->newFunctionWithName(fragment);
    d.colorAttachmentPixelFormats[0] = format;
    return device_->newRenderPipelineState(d);
  }

  // Encodes one pass with a single draw and returns the finished buffer, so the caller can look at
  // status and texels straight away. Failure is not asserted here, because some tests expect an
  // Error status. The encoder is used without a null test, so the pass needs at least one
  // attachment.
  CommandBufferPtr draw(const RenderPassDescriptor& pass, const Quad& quad, RenderPipelineStatePtr state) {
    CommandBufferPtr buffer = queue_->commandBuffer();
    auto encoder = buffer->renderCommandEncoder(&pass);
    encoder->setRenderPipelineState(std::move(state));
    // sizeof applied to a reference gives the size of the Quad itself, 16 floats or 64 bytes.
    encoder->setVertexBuffer(device_->newBuffer(&quad, sizeof quad), 0, 0);
    encoder->drawPrimitives(PrimitiveType::TriangleStrip, 0, 4);
    encoder->endEncoding();
    buffer->commit();
    // commit() only hands the work over; the final status and the texels may be read after this
    // wait.
    buffer->waitUntilCompleted();
    return buffer;
  }

  // Members are initialised in declaration order, and queue_ is made from device_, so device_ has
  // to come first.
  DevicePtr device_ = Device::createSystemDefault();
  CommandQueuePtr queue_ = device_->newCommandQueue();
};

// Row 0 is the top (y = +1): the standard quad gives it v near 1, the flipped quad v near 0.
TEST_F(GPURenderPass, AQuadRunsTheFragmentOncePerTexelWithInterpolatedCoordinates) {
  struct Case {
    const char* name;
    const Quad* quad;
    bool flipped;
  };
  for (const Case& c : {Case{"standard", &kStandard, false}, Case{"flipped", &kFlipped, true}}) {
    SCOPED_TRACE(c.name);
    // A new texture holds zeros and the pass asks for no clear, so the added u reads back
    // unchanged if the fragment ran exactly once.
    TexturePtr target = gputest::texture2D(PixelFormat::RG32Float, 8, 4);
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    CommandBufferPtr buffer = draw(pass, *c.quad, pipeline(PixelFormat::RG32Float));
    ASSERT_EQ(buffer->status(), CommandBufferStatus::Completed);
    for (uint32_t y = 0; y < 4; ++y) {
      for (uint32_t x = 0; x < 8; ++x) {
        const simd_float4 uv = gputest::texel(*target, x, y);
        // Coordinates are taken at texel centres. Row 0 of 4 gives 0.125, which the standard quad
        // must report as 1 - 0.125 = 0.875.
        const float v = (y + 0.5f) / 4;
        EXPECT_NEAR(uv.x, (x + 0.5f) / 8, 1e-6) << x << "," << y;  // once: a second run would add
        EXPECT_NEAR(uv.y, c.flipped ? v : 1 - v, 1e-6) << x << "," << y;
      }
    }
  }
}

// Binds the six faces as six attachments and draws once. Texel x = 1 of face 3 must read 1.5 / 4 +
// 3 = 3.375; a face written through another face's output would be off by a whole number.
TEST_F(GPURenderPass, ACubeTargetGetsEveryFaceInOnePass) {
  TexturePtr cube = device_->newTexture(TextureDescriptor::textureCube(PixelFormat::RG32Float, 4));
  cube->setLabel("cube");
  RenderPassDescriptor pass;
  for (uint32_t face = 0; face < 6; ++face) {
    pass.colorAttachments[face].texture = cube;
    pass.colorAttachments[face].slice = face;
  }
  ASSERT_EQ(draw(pass, kStandard, pipeline())->status(), CommandBufferStatus::Completed);
  for (uint32_t face = 0; face < 6; ++face)
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) ASSERT_NEAR(gputest::texel(*cube, x, y, face).x, (x + 0.5f) / 4 + face, 1e-6);
}

// These passes hold no draw at all, so the clear has to come from the pass itself rather than be
// triggered by the first draw.
TEST_F(GPURenderPass, ClearsToItsColourBeforeDrawing) {
  TexturePtr target = gputest::texture2D(PixelFormat::RGBA8Unorm, 2, 2);
  RenderPassDescriptor pass;
  pass.colorAttachments[0].texture = target;
  pass.colorAttachments[0].loadAction = LoadAction::Clear;
  pass.colorAttachments[0].clearColor = {0.65f, 0.65f, 0.65f, 1.0};
  CommandBufferPtr buffer = queue_->commandBuffer();
  buffer->renderCommandEncoder(&pass)->endEncoding();
  buffer->commit();
  buffer->waitUntilCompleted();
  // Bytes 4 and 7 are the red and alpha of the second texel. 0.65 × 255 is 165.75, so truncating
  // instead of rounding would give 165.
  EXPECT_EQ(target->row(1)[4], 166);  // 0.65 × 255 rounded
  EXPECT_EQ(target->row(1)[7], 255);

  // Every texel of every row, for widths that are no power of two and texels of 4 and 8 bytes.
  for (const auto [format, width, height] : {std::tuple{PixelFormat::RGBA8Unorm, 7u, 3u},
                                             std::tuple{PixelFormat::RGBA16Unorm, 5u, 2u}}) {
    // The descriptor is reused: its load action is still Clear from above, and only texture and
    // colour are replaced.
    TexturePtr t = gputest::texture2D(format, width, height);
    pass.colorAttachments[0].texture = t;
    pass.colorAttachments[0].clearColor = {0.25, 0.5, 0.75, 1.0};
    CommandBufferPtr b = queue_->commandBuffer();
    b->renderCommandEncoder(&pass)->endEncoding();
    b->commit();
    b->waitUntilCompleted();
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const auto v = gputest::texel(*t, x, y);
        // The tolerance covers rounding to 8 bits: 0.25 is stored as 64 / 255 = 0.25098. Alpha 1
        // is exact in both formats and is compared without tolerance.
        EXPECT_NEAR(v.x, 0.25f, 0.003f) << x << "," << y;
        EXPECT_NEAR(v.y, 0.5f, 0.003f) << x << "," << y;
        EXPECT_NEAR(v.z, 0.75f, 0.003f) << x << "," << y;
        EXPECT_EQ(v.w, 1.0f) << x << "," << y;
      }
  }
}

// A fragment that adds to what its target holds sees the clear colour on every row of every face,
// at sizes of one band and of many; a second draw of the pass adds to the first's result.
TEST_F(GPURenderPass, DrawsOfAClearedPassStartFromTheClearColourOnce) {
  for (uint32_t size : {1u, 5u, 64u, 200u})
    for (int draws : {1, 2}) {
      TexturePtr cube = device_->newTexture(TextureDescriptor::textureCube(PixelFormat::RG32Float, size));
      RenderPassDescriptor pass;
      for (uint32_t face = 0; face < 6; ++face) {
        pass.colorAttachments[face].texture = cube;
        pass.colorAttachments[face].slice = face;
        pass.colorAttachments[face].loadAction = LoadAction::Clear;
        pass.colorAttachments[face].clearColor = {0.5, 0.25, 0, 1};
      }
      // Filling with 9 first makes a row or face that the clear missed come out 8.5 too high. Each
      // row holds 2 * size floats, two per texel.
      for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < size; ++y) std::fill_n(reinterpret_cast<float*>(cube->row(y, face)), 2 * size, 9.0f);
      CommandBufferPtr buffer = queue_->commandBuffer();
      auto encoder = buffer->renderCommandEncoder(&pass);
      encoder->setRenderPipelineState(pipeline());
      encoder->setVertexBuffer(device_->newBuffer(&kStandard, sizeof kStandard), 0, 0);
      // Both draws go through one encoder and so belong to one pass. Clearing again before the
      // second would leave the clear colour plus one coordinate instead of two.
      for (int i = 0; i < draws; ++i) encoder->drawPrimitives(PrimitiveType::TriangleStrip, 0, 4);
      encoder->endEncoding();
      buffer->commit();
      buffer->waitUntilCompleted();
      ASSERT_EQ(buffer->status(), CommandBufferStatus::Completed);
      // For size 5, two draws, face 3 and x = 1 the sum is 0.5 + 2 * (1.5 / 5 + 3) = 7.1. Values
      // reach about 12.5, where neighbouring floats are already some 1e-6 apart, hence the wider
      // tolerance.
      for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t y = 0; y < size; ++y)
          for (uint32_t x = 0; x < size; ++x)
            ASSERT_NEAR(gputest::texel(*cube, x, y, face).x, 0.5f + draws * ((x + 0.5f) / size + face), 1e-4)
                << "size " << size << ", " << draws << " draws, face " << face << " texel " << x << "," << y;
    }
}

// A function that writes every texel of a one-attachment pass is not preceded by the clear; with
// two attachments, or a function that makes no such claim, the pass is cleared.
TEST_F(GPURenderPass, AFunctionWritingEveryTexelOfItsOneTargetIsNotPrecededByTheClear) {
  struct Case {
    const char* fragment;
    uint32_t attachments;
    // Whether the clear colour must lie under what the function leaves behind.
    bool cleared;
  };
  for (const Case& c : {Case{"writeNothing", 1, false}, Case{"writeNothing", 2, true}, Case{"writeCoordinates", 1, true}}) {
    RenderPassDescriptor pass;
    std::vector<TexturePtr> targets;
    for (uint32_t i = 0; i < c.attachments; ++i) {
      targets.push_back(gputest::texture2D(PixelFormat::RG32Float, 3, 20));
      // Six floats are the three two-channel texels of a row. The 9 survives only where neither a
      // clear nor the fragment replaces it.
      for (uint32_t y = 0; y < 20; ++y) std::fill_n(reinterpret_cast<float*>(targets[i]->row(y)), 6, 9.0f);
      pass.colorAttachments[i].texture = targets[i];
      pass.colorAttachments[i].loadAction = LoadAction::Clear;
      pass.colorAttachments[i].clearColor = {0.5, 0.25, 0, 1};
    }
    ASSERT_EQ(draw(pass, kStandard, pipeline(PixelFormat::Invalid, c.fragment))->status(), CommandBufferStatus::Completed);
    const float expected = c.cleared ? 0.25f : 9.0f;  // the green channel, which writeCoordinates sets to v
    // Green cannot reveal the clear under writeCoordinates, so red is checked there, to which it
    // adds: 0.5 + 2.5 / 3 = 1.333 at x = 2, against 9.833 if the clear had been left out.
    if (std::string(c.fragment) == "writeNothing")
      for (const TexturePtr& t : targets)
        for (uint32_t y = 0; y < 20; ++y) ASSERT_EQ(gputest::texel(*t, 2, y).y, expected) << c.fragment << " row " << y;
    else
      for (uint32_t y = 0; y < 20; ++y) ASSERT_NEAR(gputest::texel(*targets[0], 2, y).x, 0.5f + 2.5f / 3, 1e-5);
  }
}

// Failure shows in two ways: a pass that can be encoded but not drawn ends with its buffer in
// Error, while a missing or empty descriptor yields no encoder at all.
TEST_F(GPURenderPass, DrawsThatCannotRunFailTheirBuffer) {
  TexturePtr a = gputest::texture2D(PixelFormat::RG32Float, 4, 4), b = gputest::texture2D(PixelFormat::RG32Float, 4, 2);
  RenderPassDescriptor sizes;
  sizes.colorAttachments[0].texture = a;
  sizes.colorAttachments[1].texture = b;
  RenderPassDescriptor one;
  one.colorAttachments[0].texture = a;
  EXPECT_EQ(draw(sizes, kStandard, pipeline())->status(), CommandBufferStatus::Error) << "attachments of two sizes";
  EXPECT_EQ(draw(one, kStandard, pipeline(PixelFormat::RGBA8Unorm))->status(), CommandBufferStatus::Error)
      << "attachment not in the pipeline's format";
  EXPECT_EQ(draw(one, kStandard, nullptr)->status(), CommandBufferStatus::Error) << "no pipeline";
  // Value initialisation puts all four vertices at (0, 0), so the triangles have no area to derive
  // coordinate gradients from.
  const Quad degenerate{};
  EXPECT_EQ(draw(one, degenerate, pipeline())->status(), CommandBufferStatus::Error) << "degenerate quad";
  EXPECT_FALSE(queue_->commandBuffer()->renderCommandEncoder(nullptr)) << "no descriptor";
  RenderPassDescriptor empty;
  EXPECT_FALSE(queue_->commandBuffer()->renderCommandEncoder(&empty)) << "no attachment";
}

// The log refers to textures, buffers and encoders by their labels, so the labels set here are
// what the expected strings are made of.
TEST(GPURecordingDevice, LogsARenderPassWithItsAttachmentsAndFragmentBindings) {
  DevicePtr device = Device::createRecording();
  LibraryPtr library = device->newDefaultLibrary(kLibrary);
  RenderPipelineDescriptor d;
  d.vertexFunction = library->newFunctionWithName("vertexPassthrough");
  d.fragmentFunction = library->newFunctionWithName("writeCoordinates");
  TexturePtr cube = Texture::create(TextureDescriptor::textureCube(PixelFormat::RGBA8Unorm, 4));
  cube->setLabel("cube");
  TexturePtr input = gputest::texture2D(PixelFormat::R8Unorm, 4, 4, "textureY");
  BufferPtr quad = device->newBuffer(&kStandard, sizeof kStandard);
  quad->setLabel("vertexBufferStandard");
  RenderPassDescriptor pass;
  for (uint32_t face = 0; face < 6; ++face) {
    pass.colorAttachments[face].texture = cube;
    pass.colorAttachments[face].slice = face;
  }
  CommandBufferPtr buffer = device->newCommandQueue()->commandBuffer();
  auto encoder = buffer->renderCommandEncoder(&pass);
  encoder->setLabel("cube Encoder");
  encoder->setRenderPipelineState(device->newRenderPipelineState(d));
  encoder->setVertexBuffer(quad, 0, 0);
  encoder->setFragmentTexture(input, 0);
  const uint8_t front = 1;
  // One byte at index 1, which the log returns under key 1 of its bytes.
  encoder->setFragmentBytes(&front, 1, 1);
  encoder->drawPrimitives(PrimitiveType::TriangleStrip, 0, 4);
  encoder->endEncoding();
  buffer->commit();
  buffer->waitUntilCompleted();
  const auto passes = device->recording()->passes();
  ASSERT_EQ(passes.size(), 1u);
  EXPECT_EQ(passes[0].kind, "render");
  EXPECT_EQ(passes[0].label, "cube Encoder");
  EXPECT_EQ(passes[0].pipeline, "vertexPassthrough/writeCoordinates");
  // Attachment index and slice are equal in this pass, so the number in brackets matches both.
  EXPECT_EQ(passes[0].attachments,
            (std::vector<std::string>{"cube[0]", "cube[1]", "cube[2]", "cube[3]", "cube[4]", "cube[5]"}));
  EXPECT_EQ(passes[0].vertexBuffers.at(0), "vertexBufferStandard");
  EXPECT_EQ(passes[0].textures.at(0), "textureY");
  EXPECT_EQ(passes[0].bytes.at(1), std::vector<uint8_t>{1});
  EXPECT_EQ(passes[0].work, std::vector<std::string>{"draw triangleStrip 0 4"});
  // The draw is logged but not carried out: the target keeps its initial zero.
  EXPECT_EQ(gputest::texel(*cube, 0, 0, 3).x, 0.0f);
}

}  // namespace
}  // namespace platform::gpu
