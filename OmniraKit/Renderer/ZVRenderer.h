#pragma once
// The spherical renderer as its clients see it: made from a device, an input bundle, settings and
// a destination, it renders one tick per renderWithPunchState() call, stitching a new source frame
// when there is one (in the background for an on-screen destination, so the screen keeps the
// previous frame with the current view) and otherwise rendering the last stitched frame again.
// Each client calls it from one thread of its own; the facade takes no lock.
#include <memory>
#include "OmniraKit/Renderer/ZVRendererDestination.h"
#include "OmniraKit/Renderer/ZVRendererInputBundle.h"
#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "OmniraKit/Renderer/ZVRendererSettings.h"
#include "OmniraKit/Renderer/ZVRendererStateManager.h"
#include "platform/foundation/Error.h"
#include "platform/gpu/Device.h"

class ZVRenderer : public std::enable_shared_from_this<ZVRenderer> {
 public:
  // The state manager is none on a device it refuses; every tick then fails.
  static std::shared_ptr<ZVRenderer> initWithMetalDevice(platform::gpu::DevicePtr device,
                                                         std::shared_ptr<ZVRendererInputBundle> inputBundle,
                                                         ZVRendererSettings renderSettings,
                                                         std::shared_ptr<ZVRendererDestination> destination);

  // Null when the work was committed to the GPU (not that it finished).
  platform::ErrorPtr renderWithPunchState(const ZVRendererPunch* punch);
  bool needToGenerateNewSourceFrame() const;
  platform::ErrorPtr executePipelineOfType(int64_t type, const ZVRendererPunch* punch);

  void updateWithRendererSettings(const ZVRendererSettings& settings);
  void updateOptions(const platform::Value& options);
  void updateFullScreen(bool fullScreen);

  const std::shared_ptr<ZVRendererInputBundle>& inputBundle() const { return inputBundle_; }
  const ZVRendererSettings& settings() const { return settings_; }
  const std::shared_ptr<ZVRendererDestination>& destination() const { return destination_; }
  std::shared_ptr<ZVRendererStateManager> stateManager() const { return std::atomic_load(&stateManager_); }
  void setStateManager(std::shared_ptr<ZVRendererStateManager> manager) { std::atomic_store(&stateManager_, std::move(manager)); }

 private:
  ZVRenderer() = default;

  std::shared_ptr<ZVRendererInputBundle> inputBundle_;
  ZVRendererSettings settings_;
  std::shared_ptr<ZVRendererDestination> destination_;
  std::shared_ptr<ZVRendererStateManager> stateManager_;
};
