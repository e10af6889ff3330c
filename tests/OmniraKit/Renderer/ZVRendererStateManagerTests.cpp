/*
 * Tests the renderer's option switches, its kernel set and its state manager, using
 * RendererTestBed or managers created with null parts. The switches are resolved from the
 * dictionary's keys together with the destination type, the stitch level and the sharpening
 * permission. Kernels and pipeline states are made on first request and kept, so the tests ask
 * twice and compare pointers. The last test follows one GPU texture from the pool into a render
 * texture and back, which depends on who still holds the handle.
 */
#include "OmniraKit/Renderer/ZVRendererStateManager.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include "OmniraKit/Renderer/Kernels/ZVAdditionKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVConvertPixelFormat.h"
#include "OmniraKit/Renderer/Kernels/ZVGaussianBlurKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQLut3DKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVIQSharpenKernel.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVRendererOptionsState.h"
#include "RendererTestBed.h"
#include "ShaderDoubles.h"
#include "platform/foundation/TestFolder.h"

namespace {

platform::Value dictionary(std::initializer_list<std::pair<std::string_view, bool>> entries) {
  platform::Dictionary d;
  for (const auto& [key, value] : entries) d[key] = platform::Value(value);
  return platform::Value(d);
}

TEST(ZVRendererOptionsState, NoDictionaryTurnsTheDefaultSwitchesOnAndNadirOff) {
  // The arguments after the options are the stitch level, the destination type and the permission
  // to sharpen; a null Value stands for no options at all.
  const ZVRendererOptionsState state(platform::Value(), 2, ZVRendererDestinationTypePixelBuffer, false);
  EXPECT_TRUE(state.useIQA());
  EXPECT_TRUE(state.useMultiband());
  EXPECT_TRUE(state.useGtm());
  EXPECT_TRUE(state.useIQB());
  EXPECT_TRUE(state.useStabilization());
  EXPECT_FALSE(state.useSharpening()) << "not allowed for this source";
  EXPECT_FALSE(state.nadirEnabled());
  EXPECT_FALSE(state.warpEnabled());
  EXPECT_FALSE(state.useScreenSize());
  EXPECT_TRUE(state.warpPossible());
  // A null input is stored as an empty dictionary, so code that reads options() finds a dictionary
  // here too.
  ASSERT_TRUE(state.options().isDictionary());
  EXPECT_TRUE(state.options().dictionaryPtr()->empty());
}

TEST(ZVRendererOptionsState, DestinationDecidesWarpAndNadirWhateverTheKeysSay) {
  struct Case {
    const char* name;
    int64_t destination;
    platform::Value options;
    bool warp, nadir;
  };
  // In the first three rows the key contradicts the expected result, so the destination must have
  // won; in the last row the nadir key and the result agree.
  const Case cases[] = {
      {"warp YES, pixel buffer", ZVRendererDestinationTypePixelBuffer, dictionary({{kZVRendererWarpKey, true}}), false,
       false},
      {"warp NO, warp file", ZVRendererDestinationTypeWarpFile, dictionary({{kZVRendererWarpKey, false}}), true, false},
      {"nadir NO, nadir file", ZVRendererDestinationTypeNadirFile, dictionary({{kZVRendererNadirFixKey, false}}), false,
       true},
      {"nadir YES, layer", ZVRendererDestinationTypeLayer, dictionary({{kZVRendererNadirFixKey, true}}), false, true},
  };
  for (const Case& c : cases) {
    ZVRendererOptionsState state(c.options, 2, c.destination, true);
    EXPECT_EQ(state.warpEnabled(), c.warp) << c.name;
    EXPECT_EQ(state.nadirEnabled(), c.nadir) << c.name;
    // Updating reads the keys again, and the destination's decision has to survive that.
    state.updateOptions(c.options);
    EXPECT_EQ(state.warpEnabled(), c.warp) << c.name << ", updated again";
  }
}

TEST(ZVRendererOptionsState, SharpeningNeedsThePermissionAndWarpIsPossibleOnlyAtLevelTwo) {
  ZVRendererOptionsState denied(dictionary({{kZVRendererIQSharpeningKey, true}}), 1, 1, false);
  EXPECT_FALSE(denied.useSharpening());
  EXPECT_FALSE(denied.warpPossible());
  ZVRendererOptionsState allowed(platform::Value(), 2, 1, true);
  EXPECT_TRUE(allowed.useSharpening());
  allowed.updateOptions(dictionary({{kZVRendererIQSharpeningKey, false}, {kZVRendererMultibandKey, false}}));
  EXPECT_FALSE(allowed.useSharpening());
  EXPECT_FALSE(allowed.useMultiband());
  allowed.setStitchLevel(1);
  EXPECT_FALSE(allowed.warpPossible());
  allowed.updateFullScreen(true);
  EXPECT_TRUE(allowed.useScreenSize());
}

TEST(ZVRendererKernels, EachKernelIsMadeOnceWithTheRenderersDeviceAndLibrary) {
  const RendererTestBed bed(false);
  EXPECT_FALSE(ZVRendererKernels::initWithMetalDevice(nullptr, nullptr));
  const auto& kernels = bed.stateManager->kernels();
  ASSERT_TRUE(kernels);
  EXPECT_TRUE(kernels->dispatchThreadsSupport());
  std::shared_ptr<ZVGaussianBlurKernel> fromThreads[4];
  {
    std::vector<std::thread> threads;
    // Each thread writes its own array element, so what they contend for is the lazy creation
    // inside the getter. slot is itself a reference into fromThreads, so the capture by reference
    // stays valid after the loop step ends. The joins must come before the elements are compared.
    for (auto& slot : fromThreads) threads.emplace_back([&] { slot = kernels->gaussianBlurKernel(); });
    for (auto& t : threads) t.join();
  }
  for (const auto& k : fromThreads) EXPECT_EQ(k, fromThreads[0]);
  EXPECT_EQ(fromThreads[0]->device(), bed.device);
  EXPECT_EQ(fromThreads[0]->library(), bed.metalState->defaultLibrary());
  EXPECT_EQ(kernels->convertPixelFormatKernel(), kernels->convertPixelFormatKernel());
  EXPECT_EQ(kernels->additionKernalCompress(), kernels->additionKernalCompress());
  EXPECT_EQ(kernels->iqLut3DKernel(), kernels->iqLut3DKernel());
  auto sharpen = std::make_shared<ZVIQSharpenKernel>(bed.device, nullptr, false);
  kernels->setIqSharpenKernel(sharpen);
  EXPECT_EQ(kernels->iqSharpenKernel(), sharpen);
}

TEST(ZVRendererStateManager, BuildsEachPipelineStateOnceFromItsFunctionPair) {
  RendererTestBed bed(true);
  using Getter = platform::gpu::RenderPipelineStatePtr (ZVRendererStateManager::*)();
  struct Row {
    // A pointer to member lets one loop put all eight getters through the same checks.
    Getter getter;
    const char *label, *vertex, *fragment;
    platform::gpu::PixelFormat format;
    size_t attachments;
  };
  using F = platform::gpu::PixelFormat;
  const Row rows[] = {
      {&ZVRendererStateManager::erpYCbCrToCubePipelineState, "erpYCbCrToCubePipeline", "vertexTransformCubeFace",
       "fragmentShaderErp_yuv_to_rgba_cube", F::RGBA8Unorm, 6},
      {&ZVRendererStateManager::normalYCbCrToRGBPipelineState, "normalYCbCrToRGBPipeline", "vertexPassthrough",
       "fragmentShader_yuv_to_rgba_normal", F::RGBA8Unorm, 1},
      {&ZVRendererStateManager::sharpenRGB2LumaPipelineState, "sharpenRGB2LumaPipeline", "vertexTransformCubeFace",
       "fragmentShaderRgb2LumaCube", F::RG16Float, 6},
      {&ZVRendererStateManager::sharpenEdgePipelineState, "sharpenEdgePipeline", "vertexTransformCubeFace",
       "fragmentShaderSharpenEdgeCube", F::RG16Float, 6},
      {&ZVRendererStateManager::sharpenDilatePipelineState, "sharpenDilatePipeline", "vertexTransformCubeFace",
       "fragmentShaderSharpenDilateCube", F::RG16Float, 6},
      {&ZVRendererStateManager::sharpenCombinePipelineState, "sharpenCombinePipeline", "vertexTransformCubeFace",
       "fragmentShaderSharpenWithLumaDilatedEdgeCube", F::RGBA8Unorm, 6},
      {&ZVRendererStateManager::eacOverlapYCbCrToCubePipelineState, "eacOverlapYCbCrToCubePipeline",
       "vertexPassthrough", "fragmentCubeDualTrackOverlapEACYCbCr", F::RGBA8Unorm, 6},
      {&ZVRendererStateManager::eacOverlapRgbToCubePipelineState, "eacOverlapRgbToCubePipeline", "vertexPassthrough",
       "fragmentCubeDualTrackOverlapEACRgb", F::RGBA8Unorm, 6},
  };
  ZVRendererStateManager& manager = *bed.stateManager;
  // This runs for all rows before the first getter is called, because a getter builds its state on
  // the first call and keeps it, so the functions have to be there by then.
  for (const Row& row : rows) ensureFragmentFunction(row.fragment);
  for (const Row& row : rows) {
    const platform::gpu::RenderPipelineStatePtr state = (manager.*row.getter)();
    ASSERT_TRUE(state) << row.label;
    EXPECT_EQ(state->label(), row.label);
    EXPECT_EQ(state->vertexFunction()->name(), row.vertex) << row.label;
    EXPECT_EQ(state->fragmentFunction()->name(), row.fragment) << row.label;
    // Goes through all eight colour slots, so a format left in an unused slot fails too: for
    // normalYCbCrToRGBPipeline slot 0 must be RGBA8Unorm and slots 1 to 7 Invalid.
    for (size_t i = 0; i < 8; ++i)
      EXPECT_EQ(state->colorAttachmentPixelFormat(i), i < row.attachments ? row.format : F::Invalid) << row.label << i;
    EXPECT_EQ((manager.*row.getter)(), state) << row.label << " is kept";
  }
}

TEST(ZVRendererStateManager, WithoutAGPUStateNoPipelineIsBuilt) {
  // Even with nothing passed in, the manager supplies a layer destination and an input bundle, so
  // both can be dereferenced below, while what needs a device comes back null.
  auto manager = ZVRendererStateManager::create(nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(manager->kernels());
  EXPECT_FALSE(manager->erpYCbCrToCubePipelineState());
  EXPECT_EQ(manager->destination()->type(), ZVRendererDestinationTypeLayer);
  EXPECT_TRUE(manager->inputBundle()->eacOverlapScales().isNull());
}

TEST(ZVRendererStateManager, DebugDirectoryIsNamedAfterTheLocalDateInDocuments) {
  platform::testing::TestFolder folder;
  // The test makes neither deep nor Docs itself, so createNewDebugDirectory has to create the
  // parent folders as well.
  platform::testing::ScopedEnv docs("XDG_DOCUMENTS_DIR", (folder / "deep/Docs").c_str());
  auto manager = ZVRendererStateManager::create(nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(manager->debugOutputDirectory().empty());
  std::tm date{};
  date.tm_year = 2026 - 1900;
  // tm_mon counts from 0, so a month of 2 appears as 03 in the folder's name.
  date.tm_mon = 2;
  date.tm_mday = 7;
  date.tm_hour = 9;
  date.tm_min = 5;
  date.tm_sec = 3;
  // -1 lets mktime work out whether daylight saving applies, so the hour comes back as 09 in the
  // folder name whatever the machine's time zone.
  date.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&date));
  EXPECT_FALSE(manager->createNewDebugDirectory(when));
  EXPECT_EQ(manager->debugOutputDirectory(), folder / "deep/Docs/DebugOutput_03-07-2026_09:05:03");
  EXPECT_TRUE(std::filesystem::is_directory(manager->debugOutputDirectory()));
  // Again in the same second: the folder is there already, which is no error.
  EXPECT_FALSE(manager->createNewDebugDirectory(when));
  // A file where Documents should be: the error comes back, the path is still remembered.
  folder.write("file", "x");
  // The manager already exists when the variable changes, so this also shows that the documents
  // folder is looked up on each createNewDebugDirectory call. No directory can be made below a
  // regular file, which forces the error.
  platform::testing::ScopedEnv blocked("XDG_DOCUMENTS_DIR", (folder / "file").c_str());
  EXPECT_TRUE(manager->createNewDebugDirectory(when));
  EXPECT_EQ(manager->debugOutputDirectory(), folder / "file/DebugOutput_03-07-2026_09:05:03");
}

TEST(ZVRendererStateManager, ARenderTextureTakesOverThePooledTextureAndGivesItBack) {
  const RendererTestBed bed(false);
  EXPECT_FALSE(bed.stateManager->prepareRenderTextureForInputTexture(nullptr));
  ZVTexturePtr pooled = bed.textureManager->getTextureWithUsage(ZVTextureUsageStitched, 16, 16);
  ASSERT_TRUE(pooled);
  // Taken before the call, because the wrapper gives up its texture and could not be asked for it
  // afterwards.
  const platform::gpu::TexturePtr gpu = pooled->texture();
  {
    auto handle = bed.stateManager->prepareRenderTextureForInputTexture(pooled);
    ASSERT_TRUE(handle);
    EXPECT_NE(handle->zvTexture(), pooled);
    EXPECT_EQ(handle->zvTexture()->texture(), gpu);
    EXPECT_FALSE(pooled->texture()) << "the given wrapper is emptied";
    EXPECT_EQ(bed.textureManager->totalNumberOfTexturesFree(true), 0u);
    EXPECT_EQ(bed.stateManager->inProcessRenderTexture(), handle);
  }
  // The state manager keeps the newest one as its in-process texture; once a newer frame takes
  // its place and no one else holds it, it goes back to the pool.
  EXPECT_EQ(bed.textureManager->totalNumberOfTexturesFree(true), 0u);
  ZVTexturePtr next = bed.textureManager->getTextureWithUsage(ZVTextureUsageStitched, 32, 32);
  // The returned handle is a temporary, so after this line the manager alone keeps the 32x32
  // texture. Storing it drops the manager's hold on the 16x16 one, whose other handle ended with
  // the block above, and that texture becomes the one free entry.
  ASSERT_TRUE(bed.stateManager->prepareRenderTextureForInputTexture(next));
  EXPECT_EQ(bed.textureManager->totalNumberOfTexturesFree(true), 1u);
}

}  // namespace
