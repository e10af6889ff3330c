#pragma once
// What a stitcher export run needs of a renderer that is not the one it makes itself: the older
// exporter drives the same run through its older renderer with one of these. The run makes the
// renderer after its writer, hands it each view, starts reading once the renderer can take frames,
// and drops it at the end. Called on the run's threads (the caller's, the reader's, the writer's
// and the renderer's own); an adapter guards what it keeps.

#include <functional>

#include "OmniraKit/Renderer/ZVRendererPunch.h"
#include "platform/foundation/Error.h"

class ZVStitcherExportRendererAdapter {
 public:
  virtual ~ZVStitcherExportRendererAdapter() = default;
  // Makes the renderer of the run; an error ends the run with it.
  virtual platform::ErrorPtr createRenderer() = 0;
  // One pass for the view; an error ends the run with it (no buffer will come back).
  virtual platform::ErrorPtr render(const ZVRendererPunch& punch) = 0;
  // Runs `start` once, when the renderer can take frames.
  virtual void whenReady(std::function<void()> start) = 0;
  // The run has ended: the renderer goes.
  virtual void releaseRenderer() = 0;
};
