#pragma once
// What the older renderer's tests share: every shader function its pipelines name (stand-ins where
// the library lacks one), a GPU state over a copy of the library in which chosen functions are
// missing or fail their pass, and a scripted frame source that records what the renderer told it.

#include <atomic>
#include <future>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "OmniraKit/Legacy/ZVPixelBufferProviderOld.h"
#include "OmniraKit/Legacy/ZVRendererStateManagerOld.h"
#include "OmniraKit/Legacy/ZVSphericalComputeRenderDestinationProvider.h"
#include "OmniraKit/Legacy/ZVWriterProvider.h"
#include "OmniraKit/Renderer/ShaderDoubles.h"
#include "OmniraKit/Renderer/ZVShaderLibrary.h"
#include "platform/gpu/ShaderLibraryRegistry.h"

namespace legacytest {

inline const std::vector<std::string>& vertexFunctions() {
  static const std::vector<std::string> names = {"vertexPassthrough", "vertexTransformCubeEAC",
                                                 "vertexTransformCubeDualTrackEAC", "vertexTransformCubeFace"};
  return names;
}

inline const std::vector<std::string>& fragmentFunctions() {
  static const std::vector<std::string> names = {
      "postRenderFromCube", "postRenderFromCubeMotionBlur", "postExportFromCube", "postExportFromCubeMotionBlur",
      "postExportEACFromCube", "postExportEACFromCubeMotionBlur", "fragmentShaderCubeEACYCbCr",
      "fragmentShaderCubeEACRgb", "fragmentShaderCubeDualTrackEACYCbCr", "fragmentShaderCubeDualTrackEACRgb",
      "fragmentCubeDualTrackOverlapEACYCbCr", "fragmentCubeDualTrackOverlapEACRgb", "fragmentShaderGaussian3x3Cube",
      "fragmentShaderGaussian5x5Cube", "fragmentShaderGaussian5x5HalfCube", "fragmentShaderLaplacianCubeFirstLevel",
      "fragmentShaderLaplacianCube", "fragmentShaderNadirCorrectionCube", "fragmentShaderApplyStabilizationCube",
      "fragmentShaderApplyStabilizationERSCube", "fragmentShaderErp_yuv_to_rgba_cube",
      "fragmentShaderErp_rgb_to_cube_withStab", "fragmentShaderSideBySideFisheyeYUVFunctionV2CubeMap",
      "fragmentShaderSideBySideFisheyeRGBFunctionV2CubeMap", "fragmentShaderFisheyeYUVFunctionV2CubeMap",
      "fragmentShaderFisheyeRGBFunctionV2CubeMap", "fragmentShaderFishEyeToCubeIQ8GTM",
      "fragmentShaderFishEyeToCubeIQ8GTMWarp", "fragmentShaderFishEyeToCubeIQ8", "fragmentShaderFishEyeToCubeIQ8Warp",
      "fragmentShaderRgb2LumaCube", "fragmentShaderSharpenEdgeCube", "fragmentShaderSharpenDilateCube",
      "fragmentShaderSharpenWithLumaDilatedEdgeCube", "fragmentShaderCreateMaskCube"};
  return names;
}

// Every function the older renderer's pipelines name exists in the bundle's library.
inline void ensureShaders() {
  auto& registry = platform::gpu::ShaderLibraryRegistry::shared();
  for (const std::string& name : vertexFunctions())
    if (!registry.function(kZVShaderLibraryBundle, name))
      registry.registerFunction(kZVShaderLibraryBundle, platform::gpu::Function::vertex(name));
  for (const std::string& name : fragmentFunctions()) ensureFragmentFunction(name);
}

// A library named `name` holding the bundle's functions, less `missing`, with `failing` replaced by
// fragment functions that fail their pass.
inline platform::gpu::LibraryPtr libraryCopy(const std::string& name, const std::set<std::string>& missing,
                                             const std::set<std::string>& failing = {}) {
  ensureShaders();
  auto& registry = platform::gpu::ShaderLibraryRegistry::shared();
  registry.registerLibrary(name);
  std::vector<std::string> all = vertexFunctions();
  all.insert(all.end(), fragmentFunctions().begin(), fragmentFunctions().end());
  for (const std::string& f : all) {
    if (missing.count(f)) continue;
    if (failing.count(f))
      registry.registerFunction(name, platform::gpu::Function::fragment(f, [](const platform::gpu::ArgumentTable& a,
                                                                              const platform::gpu::FragmentRows&) {
                                  a.fail("the mask shader failed");
                                }));
    else
      registry.registerFunction(name, registry.function(kZVShaderLibraryBundle, f));
  }
  return std::make_shared<platform::gpu::Library>(name);
}

// A GPU state on the CPU device (or a recording one) whose library is `library` when given.
inline std::shared_ptr<ZVRendererMetalState> metalState(bool recording = false,
                                                        platform::gpu::LibraryPtr library = nullptr) {
  ensureShaders();
  auto device = recording ? platform::gpu::Device::createRecording() : platform::gpu::Device::createSystemDefault();
  auto state = ZVRendererMetalState::initWithDevice(device);
  if (library) state->setDefaultLibrary(std::move(library));
  return state;
}

// A frame source whose answers the test sets and which counts what the renderer told it.
class ScriptedSource : public ZVPixelBufferProviderOld {
 public:
  bool hasNewPixelBuffer() override { return newPixels.load(); }
  bool mediaNeedsToBeStitched() override { return needsStitching; }
  int64_t sourceProjection() override { return projection; }
  std::shared_ptr<ZVFrameData> getCurrentFrameData() override {
    ++framesTaken;
    newPixels = false;
    return frame;
  }
  void clearCurrentPixelBuffer() override {}
  platform::Value getEACOverlapScales() override {
    ++overlapScalesAsked;
    return overlapScales;
  }
  std::shared_ptr<ZVERSStabilizationParser> getERSStabilizationParser() override { return nullptr; }
  std::shared_ptr<ZVWarpSerializer> getWarpSerializer() override { return warp; }
  std::shared_ptr<ZVNadirSerializer> getNadirSerializer() override { return nadir; }
  void readyForPixelBuffers() override { ++readyCalls; }
  void rendererFailed(const platform::ErrorPtr& error) override {
    std::lock_guard lock(mutex);
    failures.push_back(error);
  }
  std::vector<platform::ErrorPtr> failuresSeen() {
    std::lock_guard lock(mutex);
    return failures;
  }

  std::atomic<bool> newPixels{false};
  bool needsStitching = true;
  int64_t projection = 1;
  platform::Value overlapScales;
  std::shared_ptr<ZVFrameData> frame;
  std::shared_ptr<ZVWarpSerializer> warp;
  std::shared_ptr<ZVNadirSerializer> nadir;
  std::atomic<int> framesTaken{0}, overlapScalesAsked{0}, readyCalls{0};
  std::mutex mutex;
  std::vector<platform::ErrorPtr> failures;
};

class NullWriter : public ZVWriterProvider {
 public:
  platform::Size pixelBufferSize() override { return {64, 32}; }
  platform::media::PixelBufferPtr createPixelBuffer() override { return nullptr; }
  void doneWithPixelBuffer(const platform::media::PixelBufferPtr&, const platform::ErrorPtr&) override {}
};

class NullDestination : public ZVSphericalComputeRenderDestinationProvider {
 public:
  std::shared_ptr<ZVRendererDrawable> currentDrawable() override { return nullptr; }
};

// A manager on `state` for a working cube of 32 (unless given) and a punch of 64 × 36.
inline std::shared_ptr<ZVRendererStateManagerOld> manager(
    std::shared_ptr<ZVRendererMetalState> state, const std::shared_ptr<ZVPixelBufferProviderOld>& source,
    uint64_t stitchLevel = 1, const platform::Value& options = {}, uint64_t outputProjection = 0,
    const std::shared_ptr<ZVWriterProvider>& writer = nullptr,
    const std::shared_ptr<ZVSphericalComputeRenderDestinationProvider>& destination = nullptr,
    std::shared_ptr<ZVSphericalGeometryCalibrationProvider> calibration = nullptr,
    platform::Size workingTextureSize = {32, 32}) {
  ZVRendererStateManagerOld::Configuration configuration;
  configuration.stitchLevel = stitchLevel;
  configuration.renderDestinationProvider = destination;
  configuration.pixelBufferProvider = source;
  configuration.writerProvider = writer;
  configuration.geoCalProvider = std::move(calibration);
  configuration.workingTextureSize = workingTextureSize;
  configuration.punchTextureSize = {64, 36};
  configuration.outputProjection = outputProjection;
  configuration.options = options;
  return ZVRendererStateManagerOld::initWithMetalState(std::move(state), configuration);
}

// Waits until the stitch queue has run what was committed before now.
inline void drainStitchQueue(const ZVRendererMetalState& state) {
  auto cb = state.stitchCommandQueue()->commandBuffer();
  cb->commit();
  cb->waitUntilCompleted();
}

// Holds the stitch queue: work committed after it runs only once the gate opens (at the latest
// when the gate goes).
class StitchQueueGate {
 public:
  explicit StitchQueueGate(const ZVRendererMetalState& state) {
    auto cb = state.stitchCommandQueue()->commandBuffer();
    auto opened = opened_;
    cb->addStep([opened] {
      opened->wait();
      return std::string();
    });
    cb->commit();
  }
  ~StitchQueueGate() { open(); }
  void open() {
    if (!released_.exchange(true)) promise_.set_value();
  }

 private:
  std::promise<void> promise_;
  std::shared_ptr<std::shared_future<void>> opened_ = std::make_shared<std::shared_future<void>>(promise_.get_future().share());
  std::atomic<bool> released_{false};
};

}  // namespace legacytest
