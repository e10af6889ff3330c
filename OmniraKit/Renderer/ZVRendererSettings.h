#pragma once
// How a renderer is set up: working and punch texture sizes, output projection, full-screen flag,
// stitch level and the options dictionary (keys in ZVRendererOptionKeys.h). A plain value that
// stores what it is given and checks nothing; the renderer keeps its own copy. One thread at a time.

#include <cstdint>

#include "platform/foundation/Value.h"
#include "platform/ui/Geometry.h"

// What the renderer produces.
enum ZVRendererOutputProjection : uint64_t {
  ZVRendererOutputProjectionPunch = 0,
  ZVRendererOutputProjectionEquirectangular = 1,
  ZVRendererOutputProjectionEAC = 2,
};

// How far the renderer stitches: not at all, without seam warp, or with seam warp possible.
enum ZVRendererStitchLevel : uint64_t {
  ZVRendererStitchLevelNone = 0,
  ZVRendererStitchLevelNoWarp = 1,
  ZVRendererStitchLevelWarp = 2,
};

class ZVRendererSettings {
 public:
  ZVRendererSettings() = default;
  // `options` is a dictionary, or null for none.
  ZVRendererSettings(platform::Size workingTextureSize, platform::Size punchTextureSize, uint64_t outputProjection,
                     bool fullScreen, uint64_t stitchLevel, platform::Value options)
      : workingTextureSize_(workingTextureSize),
        punchTextureSize_(punchTextureSize),
        outputProjection_(outputProjection),
        fullScreen_(fullScreen),
        stitchLevel_(stitchLevel),
        options_(std::move(options)) {}

  platform::Size workingTextureSize() const { return workingTextureSize_; }
  void setWorkingTextureSize(platform::Size v) { workingTextureSize_ = v; }
  platform::Size punchTextureSize() const { return punchTextureSize_; }
  void setPunchTextureSize(platform::Size v) { punchTextureSize_ = v; }
  uint64_t outputProjection() const { return outputProjection_; }
  void setOutputProjection(uint64_t v) { outputProjection_ = v; }
  bool fullScreen() const { return fullScreen_; }
  void setFullScreen(bool v) { fullScreen_ = v; }
  uint64_t stitchLevel() const { return stitchLevel_; }
  void setStitchLevel(uint64_t v) { stitchLevel_ = v; }
  const platform::Value& options() const { return options_; }
  void setOptions(platform::Value v) { options_ = std::move(v); }

  bool operator==(const ZVRendererSettings&) const = default;

 private:
  platform::Size workingTextureSize_;
  platform::Size punchTextureSize_;
  uint64_t outputProjection_ = ZVRendererOutputProjectionPunch;
  bool fullScreen_ = false;
  uint64_t stitchLevel_ = ZVRendererStitchLevelNone;
  platform::Value options_;
};
