/*
 * Checks what the renderer's state manager hands to the stitch steps: the mask generator, the
 * shared kernels and the fisheye calibration. The tests keep a returned pointer, change one input
 * and compare it with the next call's pointer, so equality proves reuse and inequality proves a
 * rebuild. updateWithStitchLevel has to supply a working size before a mask generator exists, and
 * the multiband option then decides which kind is made. The calibration comes from the provider in
 * the input bundle the manager was created with.
 */
#include <gtest/gtest.h>

#include "OmniraKit/AssetProviders/Calibration/ZVSphericalGeometryCalibrationProvider.h"
#include "OmniraKit/Renderer/RendererTestBed.h"
#include "OmniraKit/Renderer/Kernels/ZVCreateMaskKernel.h"
#include "OmniraKit/Renderer/Kernels/ZVFishEyeToEquirectangularKernel.h"
#include "OmniraKit/Renderer/ZVRendererFisheyeCalibration.h"
#include "OmniraKit/Renderer/ZVRendererKernels.h"
#include "OmniraKit/Renderer/ZVRendererOptionKeys.h"
#include "OmniraKit/Renderer/ZVSphericalMaskGenerator.h"

namespace {

platform::Value multiband(bool on) {
  return platform::Value::dictionary({{std::string(kZVRendererMultibandKey), platform::Value(on)}});
}

TEST(ZVRendererStateManagerStitch, AMaskGeneratorIsKeptUntilTheBlendModeOrTheSizeChanges) {
  RendererTestBed bed(true);
  auto& manager = *bed.stateManager;
  EXPECT_FALSE(manager.maskGenerator()) << "no working size yet";
  manager.updateWithStitchLevel(1, platform::Size{256, 128}, platform::Size{256, 128}, 0, false, multiband(false));
  const auto maskOnly = manager.maskGenerator();
  ASSERT_TRUE(maskOnly);
  EXPECT_FALSE(maskOnly->useMultiband());
  // Nothing changes between the two requests, so the same pointer shows that the generator is
  // cached and not made per call.
  EXPECT_EQ(manager.maskGenerator(), maskOnly);

  // Multiband switched on with no size change: the old mask lacks the blurred levels.
  manager.optionsState()->setOptions(multiband(true));
  // setOptions changes the options state without another updateWithStitchLevel, so maskGenerator
  // itself has to notice on its next call that the cached generator was made for the other blend
  // mode.
  ASSERT_TRUE(manager.optionsState()->useMultiband());
  const auto full = manager.maskGenerator();
  ASSERT_TRUE(full);
  EXPECT_NE(full, maskOnly);
  EXPECT_TRUE(full->useMultiband());
  EXPECT_EQ(manager.maskGenerator(), full);

  // The first size doubles from 256x128 to 512x256 while the second size and multiband stay as
  // they were, which leaves the size as the reason for a new generator.
  manager.updateWithStitchLevel(1, platform::Size{512, 256}, platform::Size{256, 128}, 0, false, multiband(true));
  EXPECT_NE(manager.maskGenerator(), full);
}

TEST(ZVRendererStateManagerStitch, EveryMaskGeneratorAndTheFisheyeStepShareTheKernelSetsKernels) {
  RendererTestBed bed(true);
  auto& manager = *bed.stateManager;
  const auto& kernels = manager.kernels();
  ASSERT_TRUE(kernels->createMaskKernel());
  EXPECT_EQ(kernels->createMaskKernel(), kernels->createMaskKernel());
  EXPECT_EQ(kernels->fishEyeToEquirectangularKernel(), kernels->fishEyeToEquirectangularKernel());
  manager.updateWithStitchLevel(1, platform::Size{256, 128}, platform::Size{256, 128}, 0, false, multiband(false));
  const auto first = manager.maskGenerator();
  manager.optionsState()->setOptions(multiband(true));
  const auto second = manager.maskGenerator();
  ASSERT_TRUE(first && second);
  // The two generators must differ, or comparing their kernels below would show nothing about
  // sharing.
  ASSERT_NE(first, second);
  EXPECT_EQ(first->createMaskKernel(), kernels->createMaskKernel());
  EXPECT_EQ(second->createMaskKernel(), kernels->createMaskKernel());
}

TEST(ZVRendererStateManagerStitch, FisheyeCalibrationComesFromTheInputsProviderOnFirstUse) {
  RendererTestBed without(true);
  EXPECT_FALSE(without.stateManager->fisheyeCalibration()) << "no provider";

  auto provider = ZVSphericalGeometryCalibrationProvider::initWithDummyData();
  ASSERT_TRUE(provider);
  auto bundle = std::make_shared<ZVRendererInputBundle>(std::weak_ptr<ZVPixelBufferProvider>(), provider,
                                                        platform::Value(), nullptr, std::nullopt, true,
                                                        std::weak_ptr<platform::media::PixelBuffer>());
  const auto manager = ZVRendererStateManager::create(without.metalState, without.textureManager, bundle,
                                                      std::make_shared<ZVRendererDestination>(
                                                          ZVRendererDestinationTypePixelBuffer));
  const auto calibration = manager->fisheyeCalibration();
  ASSERT_TRUE(calibration);
  EXPECT_TRUE(calibration->hasLensBuffers());
  EXPECT_EQ(calibration->frontCalibrationDataBuffer()->length(), 68u);
  // A second call must return the calibration built by the first, lens buffers included.
  EXPECT_EQ(manager->fisheyeCalibration(), calibration);
}

}  // namespace
