/*
 * Checks how a texture size becomes a compute dispatch, and that real encodes through that rule
 * touch each texel once. A table pins the pure calculation; then a small kernel registered here
 * adds one per visit, so a missed texel reads 0 and one covered twice reads 2. The kernel object
 * obtains its pipeline and hands its bindings and destination size to the shared encode step. The
 * tests then read either the texels, once the buffer has completed, or the passes that a recording
 * device kept.
 */
#include "OmniraKit/Renderer/ZVRenderKernelUtilities.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "OmniraKit/Renderer/ZVRenderKernel.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace {

using platform::gpu::Size3;
using Dispatch = ZVRenderKernelUtilities::Dispatch;

// The expected values follow from a group executionWidth wide and maxThreads / executionWidth
// high, cut down to the texture height when that is smaller. The exact grid appears in rows that
// have both support and a full group height; elsewhere the sizes are divided by the group and
// rounded up. For 1920x1080 with 32 and 1024 the group is 32x32, and 1080 / 32 = 33.75 becomes 34
// rows of groups.
TEST(ZVRenderKernelUtilities, DispatchRuleTable) {
  struct Case {
    uint32_t executionWidth, maxThreads;
    uint64_t width, height;
    uint32_t depth;
    bool support;
    Dispatch expected;
  };
  // Height 20 is below the group height of 32, so that row gets 60 groups of 32x20 even with
  // support. Depth 6 passes through unchanged in both modes because the group depth stays 1. A
  // zero width or height gives the default Dispatch.
  const Case cases[] = {
      {32, 1024, 1920, 1080, 1, true, {true, {1920, 1080, 1}, {32, 32, 1}}},
      {32, 1024, 1920, 1080, 1, false, {false, {60, 34, 1}, {32, 32, 1}}},
      {32, 1024, 1920, 20, 1, true, {false, {60, 1, 1}, {32, 20, 1}}},
      {32, 1024, 1920, 32, 1, true, {true, {1920, 32, 1}, {32, 32, 1}}},  // q = H: exact grid
      {32, 512, 100, 100, 1, false, {false, {4, 7, 1}, {32, 16, 1}}},
      {64, 1024, 33, 33, 6, true, {true, {33, 33, 6}, {64, 16, 1}}},
      {32, 1024, 33, 33, 6, false, {false, {2, 2, 6}, {32, 32, 1}}},
      {32, 1024, 0, 1080, 1, true, {}},
      {32, 1024, 1920, 0, 1, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.executionWidth << "/" << c.maxThreads << " " << c.width << "x" << c.height
                                    << "x" << c.depth << (c.support ? " with" : " without") << " support");
    EXPECT_EQ(ZVRenderKernelUtilities::dispatchFor(c.executionWidth, c.maxThreads, c.width, c.height, c.depth, c.support),
              c.expected);
  }
}

TEST(ZVRenderKernelUtilities, DispatchThreadsSupportComesFromTheDevice) {
  EXPECT_TRUE(ZVRenderKernelUtilities::checkForDispatchThreadsSupportForDevice(
      platform::gpu::Device::createSystemDefault()));
  // A null device counts as one without support, not as an error.
  EXPECT_FALSE(ZVRenderKernelUtilities::checkForDispatchThreadsSupportForDevice(nullptr));
}

constexpr char kLibrary[] = "ZVRenderKernelTests";

// Adds one to every texel of texture 0 (R32Float) within its size, whatever the grid.
void countVisits(const platform::gpu::ArgumentTable& args, const platform::gpu::ComputeRows& rows) {
  platform::gpu::Texture* t = args.texture(0);
  if (!t) return args.fail("no destination");
  if (rows.slice >= t->sliceCount()) return;
  // Rounded-up groups reach past the texture: 45 texels in groups of 32 take two groups, which
  // span 64 columns. Without the clamps on rows and columns the loop would write outside the
  // texture's memory.
  for (uint32_t y = rows.firstRow; y < std::min(rows.endRow, t->height()); ++y) {
    auto* row = reinterpret_cast<float*>(t->row(y, rows.slice));
    for (uint32_t x = 0; x < std::min(rows.width, t->width()); ++x) row[x] += 1;
  }
}

// A namespace-scope object registers the function during static initialization, so the library can
// be found by name when a test asks for it. The string must match the default function name in
// CountingKernel::encode.
const platform::gpu::ShaderLibraryRegistry::Registration kFunctions(
    kLibrary, {platform::gpu::Function::kernel("countVisits", countVisits)});

// A wrapper as the renderer's kernels are written: one pipeline built on first use, one encode.
class CountingKernel : public ZVRenderKernel {
 public:
  using ZVRenderKernel::ZVRenderKernel;
  // The pipeline member is handed over as the slot to fill, which lets a second encode reuse what
  // the first one built.
  void encode(const platform::gpu::CommandBufferPtr& buffer, const platform::gpu::TexturePtr& destination,
              const char* function = "countVisits") {
    const auto& state = pipeline(pipeline_, function, "Error occurred when compiling CountingPipeline %@");
    // Cubes pass their edge length and flat textures pass 0, which is how the encode step learns
    // that six faces have to be covered.
    const uint64_t cube = destination->textureType() == platform::gpu::TextureType::TypeCube ? destination->width() : 0;
    const uint8_t flag = 1;
    encodeCompute(buffer, "countVisits Encoder", state, {destination}, {Argument::value(flag)}, nullptr,
                  destination->width(), destination->height(), cube);
  }
  // Public so that the tests can compare the pointer between encodes and see it empty after a
  // failed build.
  platform::gpu::ComputePipelineStatePtr pipeline_;
};

// Through the renderer's own dispatch rule, with and without exact grids: every texel of the
// destination once, the six faces of a cube included.
TEST(ZVRenderKernelUtilities, EveryDestinationTexelIsVisitedOnce) {
  auto device = platform::gpu::Device::createSystemDefault();
  auto queue = device->newCommandQueue();
  struct Case {
    bool cube;
    uint32_t width, height;
  };
  for (bool support : {true, false}) {
    CountingKernel kernel(device, device->newDefaultLibrary(kLibrary), support);
    // Height 20 and height 1 fall below a 32-high group, so they take whole groups even when exact
    // grids are supported. Widths 37 and 45 are not multiples of 32 and exercise the overhang at
    // the right edge.
    for (const Case& c : {Case{false, 1920, 1080}, Case{false, 1920, 20}, Case{false, 37, 1}, Case{true, 45, 45}}) {
      SCOPED_TRACE(testing::Message() << (c.cube ? "cube " : "") << c.width << "x" << c.height
                                      << (support ? " exact" : " groups"));
      auto descriptor = c.cube ? platform::gpu::TextureDescriptor::textureCube(platform::gpu::PixelFormat::R32Float, c.width)
                               : platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::R32Float,
                                                                             c.width, c.height);
      auto destination = device->newTexture(descriptor);
      auto buffer = queue->commandBuffer();
      kernel.encode(buffer, destination);
      buffer->commit();
      buffer->waitUntilCompleted();
      // The texels mean nothing until the work has completed, so a failed buffer ends the test
      // before any row is read.
      ASSERT_EQ(buffer->status(), platform::gpu::CommandBufferStatus::Completed);
      for (uint32_t s = 0; s < destination->sliceCount(); ++s) {
        for (uint32_t y = 0; y < c.height; ++y) {
          const auto* row = reinterpret_cast<const float*>(destination->row(y, s));
          ASSERT_TRUE(std::all_of(row, row + c.width, [](float v) { return v == 1.0f; })) << "row " << y << " face " << s;
        }
      }
    }
  }
}

TEST(ZVRenderKernel, EncodesItsBindingsInOrderAndSkipsAnEmptyDestination) {
  auto device = platform::gpu::Device::createRecording();
  CountingKernel kernel(device, device->newDefaultLibrary(kLibrary), true);
  auto destination = platform::gpu::Texture::create(
      platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::R32Float, 1920, 1080));
  destination->setLabel("destination");
  auto buffer = device->newCommandQueue()->commandBuffer();
  kernel.encode(buffer, destination);
  // Taken between the two encodes, so a rebuild by the second one would show as a different
  // pointer.
  const auto pipeline = kernel.pipeline_;
  kernel.encode(buffer, destination);
  EXPECT_EQ(kernel.pipeline_, pipeline) << "built once";
  const auto passes = device->recording()->passes();
  ASSERT_EQ(passes.size(), 2u);
  EXPECT_EQ(passes[0].label, "countVisits Encoder");
  EXPECT_EQ(passes[0].pipeline, "countVisits");
  EXPECT_EQ(passes[0].textures.at(0), "destination");
  // The one-byte flag has to arrive as exactly one byte at index 0, with no widening or padding.
  EXPECT_EQ(passes[0].bytes.at(0), std::vector<uint8_t>{1});
  EXPECT_EQ(passes[0].work, std::vector<std::string>{"dispatchThreads 1920x1080x1 32x32x1"});

  // Dropping the two earlier passes makes the final emptiness check speak for the zero-width
  // encode alone.
  device->recording()->clear();
  // A destination of zero width: nothing encoded at all.
  struct ZeroKernel : CountingKernel {
    using CountingKernel::CountingKernel;
    void encodeZero(const platform::gpu::CommandBufferPtr& b) {
      encodeCompute(b, "zero", pipeline_, {}, {}, nullptr, 0, 1080);
    }
  } zeroKernel(device, device->newDefaultLibrary(kLibrary), true);
  zeroKernel.encodeZero(device->newCommandQueue()->commandBuffer());
  EXPECT_TRUE(device->recording()->passes().empty());
}

TEST(ZVRenderKernel, AMissingFunctionLeavesThePipelineEmptyAndTheBufferFails) {
  auto device = platform::gpu::Device::createSystemDefault();
  CountingKernel kernel(device, device->newDefaultLibrary(kLibrary), true);
  auto destination =
      device->newTexture(platform::gpu::TextureDescriptor::texture2D(platform::gpu::PixelFormat::R32Float, 8, 8));
  auto buffer = device->newCommandQueue()->commandBuffer();
  // An unknown name does not stop the encode call. The failure surfaces later as the Error status,
  // after commit and wait, so callers have to look at the buffer.
  kernel.encode(buffer, destination, "noSuchFunction");
  EXPECT_FALSE(kernel.pipeline_);
  buffer->commit();
  buffer->waitUntilCompleted();
  EXPECT_EQ(buffer->status(), platform::gpu::CommandBufferStatus::Error);
}

}  // namespace
