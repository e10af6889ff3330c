#pragma once
// One reusable unit of GPU work, lent by the state manager's pools: it encodes a tick's stitch
// and/or render into one command buffer of the right queue, commits it, and returns itself to its
// pool when the GPU has finished, with the command buffer's error when the work failed. Every
// failure while encoding returns it at once with the error and leaves the buffer uncommitted.
// Its steps are made on first use and kept across passes. Encoded on one thread at a time; the
// completion runs on a GPU completion thread and holds the pipeline only weakly.
#include <cstdint>
#include <memory>
#include "platform/foundation/Error.h"

class ZVRendererStateManager;
class ZVRendererInputPrepGenerate;
class ZVRendererStepRender;
class ZVRendererPunch;
class ZVRenderTexture;

inline constexpr std::string_view kZVRendererPipelineErrorDomain = "ZVRendererPipeline";

class ZVRendererPipeline : public std::enable_shared_from_this<ZVRendererPipeline> {
 public:
  ZVRendererPipeline();
  ~ZVRendererPipeline();

  // Makes the render step on first use and hands it the punch (none: an all-zero punch).
  void updatePunchState(const ZVRendererPunch* punch);
  void setupGenerateStep();
  // Null when the work was committed. Errors: code 1 "No command queue", code 2 "Invalid
  // destination for render", or the steps' own.
  platform::ErrorPtr execute();
  // The GPU has finished a committed pass: null error when it completed.
  void pipelineFinished(const platform::ErrorPtr& error);
  void successfulPipelineFinish() { pipelineFinished(nullptr); }
  // Drops the render texture and the steps' per-pass resources.
  void free();

  int64_t type() const { return type_; }
  void setType(int64_t type) { type_ = type; }
  std::shared_ptr<ZVRendererStateManager> stateManager() const { return stateManager_.lock(); }
  void setStateManager(std::weak_ptr<ZVRendererStateManager> manager) { stateManager_ = std::move(manager); }
  const std::shared_ptr<ZVRendererInputPrepGenerate>& inputPrep() const { return inputPrep_; }
  const std::shared_ptr<ZVRendererStepRender>& renderStep() const { return renderStep_; }
  const std::shared_ptr<ZVRenderTexture>& renderTexture() const { return renderTexture_; }

 private:
  platform::ErrorPtr fail(const std::shared_ptr<ZVRendererStateManager>& manager, platform::ErrorPtr error);

  int64_t type_ = 1;
  std::weak_ptr<ZVRendererStateManager> stateManager_;
  std::shared_ptr<ZVRendererInputPrepGenerate> inputPrep_;
  std::shared_ptr<ZVRendererStepRender> renderStep_;
  std::shared_ptr<ZVRenderTexture> renderTexture_;
};
