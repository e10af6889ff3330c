#pragma once
// The renderer's feature flags, from its options dictionary (keys in ZVRendererOptionKeys.h), its
// stitch level, its destination type and whether sharpening is allowed for its source. Updated in
// place on the caller's thread and read by the steps while they encode passes on other threads,
// so every flag is atomic; the stored dictionary is only read by the updates themselves.

#include <atomic>
#include <cstdint>

#include "platform/foundation/Value.h"

class ZVRendererOptionsState {
 public:
  // Stores the type and the permission, then the stitch level, then updateOptions(options).
  ZVRendererOptionsState(const platform::Value& options, uint64_t stitchLevel, int64_t destinationType,
                         bool allowSharpening);

  // Reads every switch from `options` (null: none). Warp can only be lowered by its key, never
  // raised; the orientation-change key is read with no effect.
  void setOptions(const platform::Value& options);
  // setOptions, then warp on for a warp-file destination or nadir correction on for a nadir-file
  // one, then sharpening limited to the permission.
  void updateOptions(const platform::Value& options);
  // Warp is possible exactly at stitch level 2.
  void setStitchLevel(uint64_t stitchLevel);
  // setStitchLevel, then updateOptions with the current dictionary or the given one.
  void updateStitchLevel(uint64_t stitchLevel);
  void updateStitchLevelAndOptions(uint64_t stitchLevel, const platform::Value& options);
  void updateFullScreen(bool fullScreen) { useScreenSize_ = fullScreen; }

  bool useIQA() const { return useIQA_; }
  bool useMultiband() const { return useMultiband_; }
  bool useGtm() const { return useGtm_; }
  bool useIQB() const { return useIQB_; }
  bool useSharpening() const { return useSharpening_; }
  bool useStabilization() const { return useStabilization_; }
  bool useScreenSize() const { return useScreenSize_; }
  bool warpEnabled() const { return warpEnabled_; }
  bool nadirEnabled() const { return nadirEnabled_; }
  void setNadirEnabled(bool v) { nadirEnabled_ = v; }
  bool warpPossible() const { return warpPossible_; }
  bool sharpeningAllowed() const { return sharpeningAllowed_; }
  uint64_t stitchLevel() const { return stitchLevel_; }
  int64_t destinationType() const { return destinationType_; }
  // The last dictionary given; an empty dictionary for none.
  const platform::Value& options() const { return options_; }

 private:
  std::atomic<bool> useIQA_{false}, useMultiband_{false}, useGtm_{false}, useIQB_{false}, useSharpening_{false},
      useStabilization_{false}, useScreenSize_{false}, warpEnabled_{false}, nadirEnabled_{false},
      warpPossible_{false}, sharpeningAllowed_{false};
  std::atomic<uint64_t> stitchLevel_{0};
  std::atomic<int64_t> destinationType_{0};
  platform::Value options_;
};
